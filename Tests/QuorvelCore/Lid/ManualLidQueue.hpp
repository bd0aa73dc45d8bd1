#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include "Dispatch/ManualQueue.hpp"
#include "QuorvelCore/Lid/LidQueue.hpp"

namespace quorvel {

/// A lid queue whose lid work and main-thread hand-backs wait until the test runs them, step by
/// step, on the test's own thread.
class ManualLidQueue : public LidQueue {
public:
    dispatch::ManualQueue lid{"lid"};
    dispatch::ManualQueue mainSide{"main"};

    void async(std::function<void()> work) override { lid.async(std::move(work)); }
    void sync(const std::function<void()>& work) override { lid.sync(work); }
    void main(std::function<void()> work) override { mainSide.async(std::move(work)); }

    /// Runs lid work and hand-backs until neither has anything left.
    void settle() {
        while (lid.runAll() + mainSide.runAll() > 0) {
        }
    }
};

} // namespace quorvel
