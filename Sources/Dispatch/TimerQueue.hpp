#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "Dispatch/Timer.hpp"

namespace dispatch {

/// The one ordered table of a run loop's pending timers, by fire time on the loop's monotonic clock
/// and then by creation. Wall-date timers keep their date and move whenever the loop sees the wall
/// clock shift against the monotonic one. Safe from any thread; no action runs or is destroyed under
/// its lock, so an action may schedule or stop timers freely.
class TimerQueue {
public:
    using Action = std::shared_ptr<const std::function<void()>>;

    /// Adds a timer and returns its id (never 0). The info's fire time must be finite.
    std::uint64_t add(const TimerInfo& info, Action action);
    void cancel(std::uint64_t id);

    std::optional<TimerInfo> info(std::uint64_t id) const;
    std::vector<TimerInfo> pending() const;
    std::size_t count() const;
    std::optional<double> nextFireTime() const;
    bool hasWallTimers() const;

    /// Moves every wall-date timer to the monotonic time at which the wall clock reaches its date,
    /// given the wall clock's lead over the monotonic clock in seconds.
    void rebaseWall(double wallLead);
    /// Takes the earliest timer due at monotonicNow, if any, and hands out its action. A one-shot timer
    /// leaves the table first; a repeating one moves to its next fire time after monotonicNow,
    /// skipping firings it missed.
    Action takeDue(double monotonicNow);

private:
    struct Record {
        TimerInfo info;
        Action action;
    };

    mutable std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Record> records_;
    std::set<std::pair<double, std::uint64_t>> order_;
    std::set<std::uint64_t> wallTimers_;
};

} // namespace dispatch
