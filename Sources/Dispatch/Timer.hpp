#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Dispatch/Date.hpp"

namespace dispatch {

class TimerQueue;

/// What a pending timer is set to. Times are on its run loop's monotonic clock.
struct TimerInfo {
    double fireTime = 0;
    /// Present for a timer that fires at a wall-clock date.
    std::optional<Date> fireDate;
    /// Zero for a one-shot timer.
    double interval = 0;
    double tolerance = 0;

    bool operator==(const TimerInfo&) const = default;
};

/// The handle of a timer on a run loop. The handle owns its timer: destroying or replacing it
/// invalidates the timer, so an object that keeps its timers as members never leaves one behind.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    /// Stops the timer. Harmless when it has stopped already, also from inside its own action.
    void invalidate();
    /// Takes the timer off the schedule. A reusable timer (RunLoop::makeReusableTimer) stays for the
    /// next RunLoop::reschedule; any other stops as invalidate() stops it.
    void disarm();
    /// True while the timer is pending. A one-shot timer stops before its action runs.
    bool isValid() const;
    /// When the timer fires next on the loop's monotonic clock; none once it has stopped.
    std::optional<double> fireTime() const;
    /// The wall-clock date of a timer made for one; none for other timers and once it has stopped.
    std::optional<Date> fireDate() const;
    /// Zero for a one-shot timer.
    double interval() const { return interval_; }
    double tolerance() const { return tolerance_; }

private:
    friend class RunLoop;
    Timer(std::weak_ptr<TimerQueue> queue, std::uint64_t id, double interval, double tolerance);

    std::weak_ptr<TimerQueue> queue_;
    std::uint64_t id_ = 0;
    double interval_ = 0;
    double tolerance_ = 0;
};

} // namespace dispatch
