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

struct Watchdog {
    explicit Watchdog(AsioRunLoop& loop)
        : timer(loop.scheduleOnce(watchdogSeconds, [this, &loop] {
              expired = true;
              loop.stop();
          })) {}

    bool expired = false;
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
    timer = loop.scheduleRepeating(0.01, [&] {
        if (++firings == 3) {
            timer.invalidate();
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

TEST(AsioRunLoop, WorkPostedFromAnotherThreadRunsInOrderOnTheLoopThread) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    std::vector<int> order;
    bool allOnMainThread = true;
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
    loop.post([&] { stopper = std::jthread([&] { loop.stop(); }); });

    loop.run();

    EXPECT_FALSE(watchdog.expired);
}

TEST(AsioRunLoop, TimerMadeOnAnotherThreadFires) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    Timer timer;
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
        Timer timer = loop.scheduleOnce(0.01, [&] { timerFired = true; });
        loop.post([&] { postedRan = true; });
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
    double start = loop.now();

    loop.runFor(0.05);

    EXPECT_GE(loop.now() - start, 0.05);
}

TEST(AsioRunLoop, SigtermArrivesAsAnEventOnTheLoopThread) {
    AsioRunLoop loop;
    Watchdog watchdog(loop);
    int received = 0;
    bool onMainThread = false;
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
    loop.run();
    EXPECT_EQ(received, 2);
}

} // namespace
