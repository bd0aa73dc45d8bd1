#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Dispatch/Timer.hpp"

namespace dispatch {

/// The one ordered table of a run loop's pending timers, by fire time on the loop's monotonic clock
/// and then by creation. Wall-date timers keep their date and move whenever the loop sees the wall
/// clock shift against the monotonic one. Safe from any thread; no action runs or is destroyed under
/// its lock, so an action may schedule or stop timers freely.
///
/// A timer added as re-armable stays in the table, disarmed, when it fires or is disarmed, with its
/// action and its place in the order kept for the next arm: moving such a timer allocates nothing.
class TimerQueue {
public:
    using Action = std::shared_ptr<const std::function<void()>>;

    /// Adds a timer and returns its id (never 0). The info's fire time must be finite. A re-armable
    /// timer made unarmed waits for `arm`.
    std::uint64_t add(const TimerInfo& info, Action action, bool rearmable = false, bool armed = true);
    /// Sets a timer's fire time, tolerance and interval and puts it on the schedule, pending or not.
    /// False when the table holds no such timer (cancelled, or a plain one-shot timer that fired).
    bool arm(std::uint64_t id, const TimerInfo& info);
    /// Takes a timer off the schedule; a re-armable one stays for the next arm, any other goes.
    void disarm(std::uint64_t id);
    void cancel(std::uint64_t id);

    /// A pending timer's info; none for a disarmed or unknown timer.
    std::optional<TimerInfo> info(std::uint64_t id) const;
    std::vector<TimerInfo> pending() const;
    std::size_t count() const;
    std::optional<double> nextFireTime() const;
    /// When to wake so that the most timers fire together and none later than its fire time plus its
    /// tolerance: the latest fire time that is not later than any earlier timer's allowance. The
    /// earliest fire time when no other timer falls within its allowance.
    std::optional<double> wakeTime() const;
    bool hasWallTimers() const;

    /// Moves every wall-date timer to the monotonic time at which the wall clock reaches its date,
    /// given the wall clock's lead over the monotonic clock in seconds.
    void rebaseWall(double wallLead);
    /// Takes the earliest timer due at monotonicNow, if any, and hands out its action. A one-shot timer
    /// leaves the schedule first; a repeating one moves to its next fire time after monotonicNow,
    /// skipping firings it missed.
    Action takeDue(double monotonicNow);

private:
    using Order = std::set<std::pair<double, std::uint64_t>>;

    struct Record {
        TimerInfo info;
        Action action;
        bool rearmable = false;
        bool armed = true;
        /// A disarmed re-armable timer's entry of the order, reused when it is armed again.
        Order::node_type parked;
    };

    void park(Record& record, std::uint64_t id);

    mutable std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Record> records_;
    Order order_;
    std::set<std::uint64_t> wallTimers_;
};

} // namespace dispatch
