/*
 * Drives the real, clock-based run loop on the test thread. Each test makes an AsioRunLoop and
 * arms a Watchdog. It then sets up timers, posted work or a signal handler, calls run(), and
 * checks what happened after run() returns. The tests check that timers never fire before their
 * due time and that they run on the thread that made the loop. They also check that work and stops
 * sent from other threads arrive, that a nested runFor keeps events flowing, how often the system
 * timer moves, and that SIGTERM comes in as an event.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Dispatch/AsioRunLoop.hpp"

namespace {

using dispatch::AsioRunLoop;
using dispatch::Date;
using dispatch::Timer;

// Real time, generous limits: every test stops its loop itself long before this watchdog would.
constexpr double watchdogSeconds = 20;

// Backstop for a test whose own stop never comes: after watchdogSeconds its one-shot timer marks
// expired and stops the loop, so run() still returns and the test fails on its expired check
// instead of hanging.
struct Watchdog {
    explicit Watchdog(AsioRunLoop& loop)
        : timer(loop.scheduleOnce(watchdogSeconds, [this, &loop] {
              expired = true;
              loop.stop();
          })) {}

    bool expired = false;
    // The handle keeps the watchdog timer alive, and it goes away with the Watchdog at the end of
    // each test.
    Timer timer;
};

TEST(AsioRunLoop, OneShotTimerFiresOnTheLoopThreadNotBeforeItsTime) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    double due = 0;
    double firedAt = 0;
    bool onMainThread = false;
    Timer timer = loop.scheduleOnce(0.05, [&] {
        firedAt = loop.now();
        onMainThread = loop.isMainThread();
        loop.stop();
    });
    // Read before run(), while the timer is still pending; once a one-shot timer has fired, its
    // handle is no longer valid, as the last check shows.
    due = *timer.fireTime();

    loop.run();

    EXPECT_FALSE(watchdog.expired);
    EXPECT_GE(firedAt, due);
    EXPECT_TRUE(onMainThread);
    EXPECT_FALSE(timer.isValid());
}

TEST(AsioRunLoop, RepeatingTimerFiresUntilItStopsItself) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    int firings = 0;
    Timer timer;
    // The handle is declared first and assigned here so the action can capture it by reference and
    // invalidate its own timer.
    timer = loop.scheduleRepeating(0.01, [&] {
        if (++firings == 3) {
            timer.invalidate();
            // The stop waits 0.05 s, room for several more 0.01 s intervals, so any firing after
            // invalidate() would push firings past 3.
            loop.postAfter(0.05, [&] { loop.stop(); });
        }
    });

    loop.run();

    EXPECT_FALSE(watchdog.expired);
    EXPECT_EQ(firings, 3);
}

TEST(AsioRunLoop, WallDateTimerFires) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    // The due time is a wall-clock Date, so the firing is compared with wallNow() rather than the
    // monotonic now().
    Date due = loop.wallNow().addingSeconds(0.05);
    Date firedAt;
    Timer timer = loop.scheduleAt(due, [&] {
        firedAt = loop.wallNow();
        loop.stop();
    });

    loop.run();

    EXPECT_FALSE(watchdog.expired);
    EXPECT_GE(firedAt, due);
}

TEST(AsioRunLoop, ReusableTimerRearmedFromItsActionFiresNotBeforeEachDueTime) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    std::vector<double> due;
    std::vector<double> fired;
    Timer timer;
    // A reusable timer starts unarmed; each reschedule arms the same handle again, and the action
    // rearms it after each of its first four firings.
    timer = loop.makeReusableTimer([&] {
        fired.push_back(loop.now());
        if (fired.size() == 5) {
            loop.stop();
            return;
        }
        // Inside the action a failing ASSERT_TRUE returns only from the action; the watchdog then
        // ends the run and the checks below fail.
        ASSERT_TRUE(loop.reschedule(timer, 0.01, 0.001));
        // Pushed after each rearm, so due[i] is the fire time armed for firing i: one entry from
        // the first arm below and one for each of firings 1 to 4, five in all.
        due.push_back(*timer.fireTime());
    });
    ASSERT_TRUE(loop.reschedule(timer, 0.01));
    due.push_back(*timer.fireTime());

    loop.run();

    EXPECT_FALSE(watchdog.expired);
    // Stops the test before the loop below indexes past a short fired vector.
    ASSERT_EQ(fired.size(), 5u);
    for (std::size_t index = 0; index < fired.size(); ++index)
        EXPECT_GE(fired[index], due[index]) << "firing " << index;
    EXPECT_FALSE(timer.isValid());
}

TEST(AsioRunLoop, TheSystemTimerMovesOnlyWhenTheNextWakeUpChanges) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    // first holds the earliest wake-up, at 0.5 s, and its action ends the run.
    Timer first = loop.scheduleOnce(0.5, [&] { loop.stop(); });
    Timer later = loop.makeReusableTimer([] {});
    std::uint64_t setsBefore = 0;
    std::uint64_t setsAfterLaterMoves = 0;
    std::uint64_t setsAfterEarlierMove = 0;
    loop.post([&] {
        // The ten moves below go to 1 s through 1.9 s, all behind first at 0.5 s.
        setsBefore = loop.systemTimerSets();
        // Behind the first timer: the wake-up stays where it is.
        for (int step = 0; step < 10; ++step)
            loop.reschedule(later, 1 + step * 0.1, 0.02);
    });
    loop.post([&] {
        setsAfterLaterMoves = loop.systemTimerSets();
        // Ahead of it: the system timer moves, once.
        loop.reschedule(later, 0.2);
        // 0.25 s is also ahead of first; the two moves made in one piece of work are expected to
        // add only one set.
        loop.reschedule(later, 0.25);
    });
    loop.post([&] { setsAfterEarlierMove = loop.systemTimerSets(); });

    loop.run();

    EXPECT_FALSE(watchdog.expired);
    // One set for the wake-up in place before any timer is moved.
    EXPECT_EQ(setsBefore, 1u);
    EXPECT_EQ(setsAfterLaterMoves, setsBefore);
    EXPECT_EQ(setsAfterEarlierMove, setsBefore + 1);
}

TEST(AsioRunLoop, TimersWhoseTolerancesOverlapFireInOneWakeUp) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    double firstFiredAt = 0;
    double secondFiredAt = 0;
    // first may fire as late as 0.05 + 0.05 = 0.10 s, which covers second at 0.08 s, so both are
    // expected to fire in the same wake-up at second's time.
    Timer first = loop.scheduleOnce(
        0.05, [&] { firstFiredAt = loop.now(); }, 0.05);
    Timer second = loop.scheduleOnce(0.08, [&] {
        secondFiredAt = loop.now();
        loop.stop();
    });
    double secondDue = *second.fireTime();

    loop.run();

    EXPECT_FALSE(watchdog.expired);
    // The first timer waited within its tolerance for the second one's time, and neither fired early.
    EXPECT_GE(firstFiredAt, secondDue);
    EXPECT_GE(secondFiredAt, firstFiredAt);
    EXPECT_EQ(loop.systemTimerSets(), 1u); // one wake-up for both
}

TEST(AsioRunLoop, WorkPostedFromAnotherThreadRunsInOrderOnTheLoopThread) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    std::vector<int> order;
    bool allOnMainThread = true;
    // The poster's stop is posted after all 1000 items, so first-in-first-out order runs them all
    // before the loop ends; the jthread joins when the test body ends.
    std::jthread poster([&] {
        for (int index = 0; index < 1000; ++index) {
            loop.post([&, index] {
                order.push_back(index);
                allOnMainThread = allOnMainThread && loop.isMainThread();
            });
        }
        loop.post([&] { loop.stop(); });
    });

    loop.run();

    EXPECT_FALSE(watchdog.expired);
    ASSERT_EQ(order.size(), 1000u);
    for (int index = 0; index < 1000; ++index) {
        EXPECT_EQ(order[index], index);
    }
    EXPECT_TRUE(allOnMainThread);
}

TEST(AsioRunLoop, StopFromAnotherThreadEndsTheRun) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    std::jthread stopper;
    // The stopping thread is started from inside the run, so its stop lands while run() is active;
    // stopper joins it when the test ends.
    loop.post([&] { stopper = std::jthread([&] { loop.stop(); }); });

    loop.run();

    EXPECT_FALSE(watchdog.expired);
}

TEST(AsioRunLoop, TimerMadeOnAnotherThreadFires) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    Timer timer;
    // join() returns before run(), so the timer is made wholly off the loop's thread and is
    // already pending when the loop starts.
    std::jthread([&] { timer = loop.scheduleOnce(0.02, [&] { loop.stop(); }); }).join();

    loop.run();

    EXPECT_FALSE(watchdog.expired);
}

TEST(AsioRunLoop, RunForInsideWorkKeepsEventsFlowing) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    bool timerFired = false;
    bool postedRan = false;
    bool sawBothWhileWaiting = false;
    loop.post([&] {
        // The handle lives in this work's scope, so the timer stays armed through the nested
        // runFor below.
        Timer timer = loop.scheduleOnce(0.01, [&] { timerFired = true; });
        loop.post([&] { postedRan = true; });
        // Runs the loop nested inside this posted work for 0.2 s; the 0.01 s timer and the work
        // posted just above must both run during it for the flag to be set.
        loop.runFor(0.2);
        sawBothWhileWaiting = timerFired && postedRan;
        loop.stop();
    });

    loop.run();

    EXPECT_FALSE(watchdog.expired);
    EXPECT_TRUE(sawBothWhileWaiting);
}

TEST(AsioRunLoop, RunForReturnsWhenItsTimeIsUp) {
    AsioRunLoop loop;
    // No watchdog here: runFor ends the run by itself once its time is up.
    double start = loop.now();

    loop.runFor(0.05);

    EXPECT_GE(loop.now() - start, 0.05);
}

TEST(AsioRunLoop, SigtermArrivesAsAnEventOnTheLoopThread) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    int received = 0;
    bool onMainThread = false;
    // onSignal reports whether the handler could be installed; the test stops here if it could
    // not.
    ASSERT_TRUE(loop.onSignal(SIGTERM, [&] {
        ++received;
        onMainThread = loop.isMainThread();
        loop.stop();
    }));
    // Sent before the loop runs and from another thread: it waits as an event all the same.
    std::jthread([] { kill(getpid(), SIGTERM); }).join();

    loop.run();

    EXPECT_FALSE(watchdog.expired);
    EXPECT_EQ(received, 1);
    EXPECT_TRUE(onMainThread);

    // And again while the loop runs.
    loop.post([] { kill(getpid(), SIGTERM); });
    // The same loop runs again after a stop: a stop ends the run in progress and does not keep a
    // later run from starting.
    loop.run();
    // The handler counted exactly once for each SIGTERM sent.
    EXPECT_EQ(received, 2);
}

} // namespace
