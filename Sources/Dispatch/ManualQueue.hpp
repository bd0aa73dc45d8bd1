#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Dispatch/WorkQueue.hpp"

namespace dispatch {

/// A serial queue for tests: work only waits in line until the test runs it, step by step, on the
/// test's own thread.
class ManualQueue final : public WorkQueue {
public:
    explicit ManualQueue(std::string label = "manual");

    const std::string& label() const override { return label_; }
    void async(Work work) override;
    /// Runs everything queued before it, then the work, as a serial queue would.
    void sync(const Work& work) override;
    bool isCurrent() const override;

    /// Runs the oldest queued work; false when nothing is queued.
    bool runNext();
    /// Runs queued work, including work queued meanwhile, until none is left; returns how many ran.
    std::size_t runAll();
    std::size_t pendingCount() const;

private:
    std::optional<Work> takeNext();
    void runHere(const Work& work);

    std::string label_;
    mutable std::mutex mutex_;
    std::deque<Work> queued_;
    std::atomic<std::thread::id> runner_{};
};

} // namespace dispatch
