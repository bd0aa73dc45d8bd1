#pragma once

#include <functional>
#include <string>

namespace dispatch {

/// A serial queue of work: one piece at a time, in the order it was queued. SerialQueue runs it on a
/// thread of its own; ManualQueue runs it when a test says so.
class WorkQueue {
public:
    using Work = std::function<void()>;

    virtual ~WorkQueue() = default;

    virtual const std::string& label() const = 0;
    /// Queues work behind everything queued before it. Safe from any thread.
    virtual void async(Work work) = 0;
    /// Runs work on the queue behind everything queued before it and returns once it has finished.
    /// Called from the queue's own work, it runs the work at once instead of waiting for itself.
    virtual void sync(const Work& work) = 0;
    /// True while the calling thread runs this queue's work.
    virtual bool isCurrent() const = 0;
};

} // namespace dispatch
