#pragma once

#include <functional>

namespace quorvel {

/// The serial queue on which all lid work runs, with a hand-back to the main thread.
class LidQueue {
public:
    virtual ~LidQueue() = default;

    /// Runs the work later on the lid queue; works run one at a time in submission order.
    virtual void async(std::function<void()> work) = 0;
    /// Runs the work on the lid queue and returns once it has finished.
    virtual void sync(const std::function<void()>& work) = 0;
    /// Runs the work later on the main thread, in submission order.
    virtual void main(std::function<void()> work) = 0;
};

} // namespace quorvel
