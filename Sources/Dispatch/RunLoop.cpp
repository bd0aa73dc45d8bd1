/*
 * Turns the loop's scheduling calls into TimerInfo entries on its shared TimerQueue, clamping
 * delays, intervals and tolerances first so the table never holds a NaN or an infinity. Each Timer
 * handle holds the queue weakly together with the id the queue returned. After each addition
 * timersChanged lets the concrete loop re-aim its wait. Wall-date timers are placed using the wall
 * clock's current lead over the monotonic clock. Thread checks compare against the thread that
 * built the loop.
 */
#include "Dispatch/RunLoop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Dispatch/TimerQueue.hpp"

namespace dispatch {

namespace {

// Bad times stop where they enter: the timer table never holds a NaN or an infinity.
constexpr double longestDelay = 1e9; // about 32 years
// The shortest repeat interval, so that a repeating timer can never pin the loop to one instant.
constexpr double shortestInterval = 0.0001;

// NaN and negative delays fail seconds > 0 and become 0; +infinity becomes longestDelay. For
// example, -5 gives 0 and 2e9 gives 1e9.
double sanitizedDelay(double seconds) {
    return seconds > 0 ? std::min(seconds, longestDelay) : 0;
}

// NaN fails the comparison and gets shortestInterval, as does 0.00005, which becomes 0.0001.
double sanitizedInterval(double seconds) {
    return seconds >= shortestInterval ? std::min(seconds, longestDelay) : shortestInterval;
}

double sanitizedTolerance(double seconds) {
    // There is no upper bound: any finite positive tolerance passes, while NaN, infinities and
    // negatives become 0.
    return seconds > 0 && std::isfinite(seconds) ? seconds : 0;
}

} // namespace

RunLoop::RunLoop() : timers_(std::make_shared<TimerQueue>()) {}

RunLoop::~RunLoop() = default;

void RunLoop::postAfter(double delay, Work work) {
    TimerInfo info;
    info.fireTime = now() + sanitizedDelay(delay);
    timers_->add(info, std::make_shared<const Work>(std::move(work)));
    timersChanged();
}

Timer RunLoop::scheduleOnce(double delay, Work action, double tolerance) {
    TimerInfo info;
    info.fireTime = now() + sanitizedDelay(delay);
    info.tolerance = tolerance;
    return schedule(info, std::move(action));
}

Timer RunLoop::scheduleAt(Date date, Work action, double tolerance) {
    Date wall = wallNow();
    // A non-finite date becomes a finite one: +infinity lands longestDelay after now, while
    // -infinity and NaN give a delay of 0 and fire at once.
    if (!std::isfinite(date.secondsSinceReference)) {
        date = wall.addingSeconds(sanitizedDelay(date.secondsSince(wall)));
    }
    // The same arithmetic as TimerQueue::rebaseWall, so that a later rebase leaves the timer in place.
    double wallLead = wall.secondsSinceReference - now();
    TimerInfo info;
    // Example: the wall clock reads 1000 at monotonic 40, so the lead is 960; a date of 1100 fires
    // at monotonic 140.
    info.fireTime = date.secondsSinceReference - wallLead;
    info.fireDate = date;
    info.tolerance = tolerance;
    return schedule(info, std::move(action));
}

Timer RunLoop::scheduleRepeating(double interval, Work action, double tolerance) {
    TimerInfo info;
    info.interval = sanitizedInterval(interval);
    info.fireTime = now() + info.interval;
    info.tolerance = tolerance;
    return schedule(info, std::move(action));
}

Timer RunLoop::makeReusableTimer(Work action) {
    // Made re-armable and unarmed, with a zeroed info, so it sits off the schedule; timersChanged
    // is skipped because nothing new can fire.
    std::uint64_t id =
        timers_->add(TimerInfo{}, std::make_shared<const Work>(std::move(action)), true, false);
    return Timer(timers_, id, 0, 0);
}

bool RunLoop::reschedule(Timer& timer, double delay, double tolerance) {
    // Only handles onto this loop's own table pass; a default or invalidated handle locks to null
    // and fails here.
    if (timer.queue_.lock() != timers_) {
        return false;
    }
    TimerInfo info;
    info.fireTime = now() + sanitizedDelay(delay);
    // The handle's interval carries over, so a repeating timer keeps its period. No date is set,
    // so a wall-date timer becomes a plain monotonic one.
    info.interval = timer.interval_;
    info.tolerance = sanitizedTolerance(tolerance);
    if (!timers_->arm(timer.id_, info)) {
        return false;
    }
    // The handle's tolerance changes only after arm succeeds.
    timer.tolerance_ = info.tolerance;
    timersChanged();
    return true;
}

Timer RunLoop::schedule(TimerInfo info, Work action) {
    info.tolerance = sanitizedTolerance(info.tolerance);
    std::uint64_t id = timers_->add(info, std::make_shared<const Work>(std::move(action)));
    timersChanged();
    return Timer(timers_, id, info.interval, info.tolerance);
}

void RunLoop::runUntil(Date date) {
    // The date becomes a duration once, measured from the current wall reading.
    runFor(date.secondsSince(wallNow()));
}

bool RunLoop::isMainThread() const {
    return std::this_thread::get_id() == owner_;
}

void RunLoop::assertMainThread(std::source_location where) const {
#ifndef NDEBUG
    // The check exists only in debug builds; with NDEBUG it does nothing.
    if (!isMainThread()) {
        std::fprintf(stderr, "%s:%u: %s must run on the main thread.\n", where.file_name(),
                     static_cast<unsigned>(where.line()), where.function_name());
        std::abort();
    }
#else
    (void)where;
#endif
}

} // namespace dispatch
