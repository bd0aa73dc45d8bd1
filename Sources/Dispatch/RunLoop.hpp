#pragma once

#include <functional>
#include <memory>
#include <source_location>
#include <thread>

#include "Dispatch/Date.hpp"
#include "Dispatch/Timer.hpp"

namespace dispatch {

class TimerQueue;

/// The main run loop: the thread the interface, the application model and the engine live on. Work
/// posted from any thread runs there in the order it was posted, and timers fire there. The loop's
/// thread is the thread that made it, and only that thread may run it. Implementations: AsioRunLoop
/// for the application, VirtualRunLoop for tests.
class RunLoop {
public:
    using Work = std::function<void()>;

    RunLoop();
    virtual ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    /// Queues work for the loop's thread behind all work posted before it. Safe from any thread.
    virtual void post(Work work) = 0;
    /// Runs work on the loop's thread once delay seconds have passed; nothing can stop it.
    void postAfter(double delay, Work work);

    /// A one-shot timer that fires after delay seconds.
    Timer scheduleOnce(double delay, Work action, double tolerance = 0);
    /// A one-shot timer that fires when the wall clock reaches date, even when the wall clock is set
    /// or the machine sleeps meanwhile; at once when the date has passed.
    Timer scheduleAt(Date date, Work action, double tolerance = 0);
    /// A timer that fires every interval seconds, the first time one interval from now.
    Timer scheduleRepeating(double interval, Work action, double tolerance = 0);
    /// A one-shot timer that waits, unarmed, for reschedule() and stays when it fires, so that a timer
    /// armed again after every firing costs nothing new. Its action lives as long as the handle.
    Timer makeReusableTimer(Work action);
    /// Arms the timer to fire delay seconds from now with the tolerance given, in place: a pending
    /// timer moves (a repeating one then goes on at its interval), a reusable one is armed whether it
    /// is pending or not. False when the handle holds no such timer of this loop: invalidated, never
    /// made, or a one-shot timer that has fired.
    bool reschedule(Timer& timer, double delay, double tolerance = 0);

    /// Monotonic seconds, the clock of timers and of engine time. It stops while the machine sleeps.
    virtual double now() const = 0;
    /// The wall clock, which may jump.
    virtual Date wallNow() const = 0;

    /// Runs posted work and timers until stop().
    virtual void run() = 0;
    /// Runs posted work and timers for the given seconds, or until stop(). It may be called from work
    /// the loop runs, to keep events flowing while the caller waits.
    virtual void runFor(double seconds) = 0;
    /// Runs the loop until the wall clock reads date, or until stop().
    void runUntil(Date date);
    /// Ends every run of the loop that is under way once the work in hand has finished. Asked while
    /// the loop does not run, it ends the next run at once. Safe from any thread.
    virtual void stop() = 0;

    bool isMainThread() const;
    /// Aborts with a message naming the caller when called off the loop's thread (debug builds).
    void assertMainThread(std::source_location where = std::source_location::current()) const;

protected:
    TimerQueue& timers() const { return *timers_; }
    /// Called after a timer was added, from the thread that added it, so the implementation can wait
    /// for a new earliest timer.
    virtual void timersChanged() {}

private:
    Timer schedule(TimerInfo info, Work action);

    std::thread::id owner_ = std::this_thread::get_id();
    std::shared_ptr<TimerQueue> timers_;
};

} // namespace dispatch
