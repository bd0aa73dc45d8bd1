/*
 * Simulates a run loop whose clocks move only when the test says. now_ is the monotonic time and
 * wallLead_ the offset that gives the wall clock; both sit under mutex_ with the posted deque.
 * Each advance settles the current instant, jumps to each due timer's fire time in turn and
 * settles there, then moves to the target. runFor and run honour stop, while advance and
 * runUntilIdle ignore it. runDepth_ counts nested runs so the stop request is cleared only when
 * the outermost run ends.
 */
#include "Dispatch/VirtualRunLoop.hpp"

#include <cmath>

#include "Dispatch/TimerQueue.hpp"

namespace dispatch {

// A non-finite start becomes 0. A non-finite wall start sets the lead to -now, so the wall clock
// reads 0 at the start: start 5 with NaN gives lead -5.
VirtualRunLoop::VirtualRunLoop(double start, Date wallStart)
    : now_(std::isfinite(start) ? start : 0),
      wallLead_(std::isfinite(wallStart.secondsSinceReference) ? wallStart.secondsSinceReference - now_
                                                               : -now_) {}

void VirtualRunLoop::post(Work work) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
}

double VirtualRunLoop::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

Date VirtualRunLoop::wallNow() const {
    std::lock_guard lock(mutex_);
    return Date{now_ + wallLead_};
}

void VirtualRunLoop::run() {
    assertMainThread();
    ++runDepth_;
    if (settle(true)) {
        // The run ends once no timer is left and nothing is posted, so a repeating timer keeps it
        // going until stop.
        while (auto next = timers().nextFireTime()) {
            moveTo(*next);
            if (!settle(true)) {
                break;
            }
        }
    }
    endRun();
}

void VirtualRunLoop::runFor(double seconds) {
    assertMainThread();
    ++runDepth_;
    // NaN and negative durations fail seconds > 0 and become 0.
    advanceTo(now() + (seconds > 0 ? seconds : 0), true);
    endRun();
}

void VirtualRunLoop::stop() {
    // Cleared only in endRun; a stop asked outside any run makes the next run's first settle
    // return at once.
    stopRequested_ = true;
}

void VirtualRunLoop::advance(double seconds) {
    advanceTo(now() + (seconds > 0 ? seconds : 0), false);
}

void VirtualRunLoop::advanceTo(double time) {
    advanceTo(time, false);
}

void VirtualRunLoop::runUntilIdle() {
    settle(false);
}

void VirtualRunLoop::setWallNow(Date date) {
    if (!std::isfinite(date.secondsSinceReference)) {
        return;
    }
    double lead = 0;
    {
        std::lock_guard lock(mutex_);
        // The monotonic time stays put; the mutex is released before the timers are rebased.
        wallLead_ = date.secondsSinceReference - now_;
        lead = wallLead_;
    }
    timers().rebaseWall(lead);
}

void VirtualRunLoop::simulateSleep(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        return;
    }
    // Only the wall clock moves, because the monotonic clock stops during sleep. A wall-date timer
    // 100 s away is then 40 s away after a 60 s sleep, while other timers stay where they were.
    setWallNow(wallNow().addingSeconds(seconds));
}

std::size_t VirtualRunLoop::pendingTimerCount() const {
    return timers().count();
}

std::vector<TimerInfo> VirtualRunLoop::pendingTimers() const {
    return timers().pending();
}

std::size_t VirtualRunLoop::pendingWorkCount() const {
    std::lock_guard lock(mutex_);
    return posted_.size();
}

// Runs everything due at the current instant: due timers, then posted work, again and again until
// neither is left. False when a stop request cut it short.
bool VirtualRunLoop::settle(bool honourStop) {
    bool ran = true;
    while (ran) {
        ran = false;
        if (honourStop && stopRequested_) {
            return false;
        }
        // Due timers run before posted work, and the outer loop repeats because either may create
        // more of the other.
        while (auto action = timers().takeDue(now())) {
            if (*action) {
                (*action)();
            }
            ran = true;
            if (honourStop && stopRequested_) {
                return false;
            }
        }
        while (auto work = takePosted()) {
            if (*work) {
                (*work)();
            }
            ran = true;
            if (honourStop && stopRequested_) {
                return false;
            }
        }
    }
    return true;
}

bool VirtualRunLoop::advanceTo(double time, bool honourStop) {
    if (!settle(honourStop)) {
        return false;
    }
    while (auto next = timers().nextFireTime()) {
        // The negated test also stops on a NaN target, which moveTo then ignores.
        if (!(*next <= time)) {
            break;
        }
        moveTo(*next);
        if (!settle(honourStop)) {
            return false;
        }
    }
    // The clock reaches the target even when no timer falls there.
    moveTo(time);
    return settle(honourStop);
}

// Time never runs backwards, also when work run by an advance advanced the loop itself.
void VirtualRunLoop::moveTo(double time) {
    std::lock_guard lock(mutex_);
    // NaN fails both tests and leaves the clock where it was.
    if (time > now_ && std::isfinite(time)) {
        now_ = time;
    }
}

std::optional<RunLoop::Work> VirtualRunLoop::takePosted() {
    std::lock_guard lock(mutex_);
    if (posted_.empty()) {
        return std::nullopt;
    }
    Work work = std::move(posted_.front());
    posted_.pop_front();
    return work;
}

void VirtualRunLoop::endRun() {
    // Only the outermost run clears the request, so a stop asked inside a nested runFor also ends
    // the enclosing run.
    if (--runDepth_ == 0) {
        stopRequested_ = false;
    }
}

} // namespace dispatch
