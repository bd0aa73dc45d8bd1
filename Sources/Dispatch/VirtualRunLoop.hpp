#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "Dispatch/RunLoop.hpp"

namespace dispatch {

/// A run loop on virtual time for tests. Time moves only when the test says so. At each instant the
/// due timers fire first, by fire time and then in the order they were made, then the posted work
/// runs first in, first out; work and timers that these add and that are due run at the same instant.
/// The wall clock runs with the monotonic clock unless the test sets it or simulates a sleep.
/// Only posting is meant for other threads.
class VirtualRunLoop final : public RunLoop {
public:
    explicit VirtualRunLoop(double start = 0, Date wallStart = Date{});

    void post(Work work) override;
    double now() const override;
    Date wallNow() const override;
    /// Runs from instant to instant until stop() or until no work and no timer is left.
    void run() override;
    /// Like advance(seconds), but returns early when stop() is called.
    void runFor(double seconds) override;
    void stop() override;

    /// Moves time forward by seconds, running everything that falls due on the way.
    void advance(double seconds);
    /// Moves time forward to the monotonic time given, running everything that falls due on the way.
    void advanceTo(double time);
    /// Runs what is due now without moving time.
    void runUntilIdle();
    /// Sets the wall clock, as the owner or the network might; the monotonic clock stays. Nothing runs
    /// until the test runs the loop again.
    void setWallNow(Date date);
    /// A sleep of the machine: the wall clock moves on by seconds while the monotonic clock stands
    /// still. Nothing runs meanwhile; wall-date timers that fell due fire when the loop runs again.
    void simulateSleep(double seconds);

    std::size_t pendingTimerCount() const;
    /// The pending timers in the order they will fire.
    std::vector<TimerInfo> pendingTimers() const;
    std::size_t pendingWorkCount() const;

private:
    bool settle(bool honourStop);
    bool advanceTo(double time, bool honourStop);
    void moveTo(double time);
    std::optional<Work> takePosted();
    void endRun();

    mutable std::mutex mutex_;
    double now_ = 0;
    double wallLead_ = 0;
    std::deque<Work> posted_;
    std::atomic<bool> stopRequested_ = false;
    int runDepth_ = 0;
};

} // namespace dispatch
