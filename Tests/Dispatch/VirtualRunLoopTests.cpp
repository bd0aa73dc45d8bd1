/*
 * Checks VirtualRunLoop, a run loop whose monotonic and wall clocks move only when the test drives
 * them, so timers and posted work can be checked at exact instants on the test thread. Tests
 * schedule one-shot, repeating, wall-date and reusable timers or post work. They then advance
 * time, drain with runUntilIdle, nest runFor, or run until a stop, and read back order, clock
 * readings and pending timers. Other tests cover handle ownership, rearming, sleep and wall-clock
 * jumps, clamping of bad times, posting from other threads and the main-thread check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"

namespace {

using dispatch::Date;
using dispatch::Timer;
using dispatch::TimerInfo;
using dispatch::VirtualRunLoop;

// Records what ran, with the loop's clocks at that moment.
struct Trace {
    // Names of actions in the order they ran.
    std::vector<std::string> names;
    // now() at each recorded action; lambdas that push only a name leave no entry here, so times
    // can be shorter than names.
    std::vector<double> times;

    // The closure holds this and loop by reference and keeps its own copy of name, so the Trace
    // and the loop must outlive any timer or post that uses it.
    auto record(VirtualRunLoop& loop, std::string name) {
        return [this, &loop, name = std::move(name)] {
            names.push_back(name);
            times.push_back(loop.now());
        };
    }
};

TEST(VirtualRunLoop, TimersFireByFireTimeThenInCreationOrder) {
    VirtualRunLoop loop;
    Trace trace;
    Timer late = loop.scheduleOnce(2, trace.record(loop, "late"));
    Timer firstTie = loop.scheduleOnce(1, trace.record(loop, "first tie"));
    Timer secondTie = loop.scheduleOnce(1, trace.record(loop, "second tie"));
    Timer beyond = loop.scheduleOnce(3, trace.record(loop, "beyond"));

    // Fires everything due up to 2.5 and leaves the clock at exactly 2.5; the ties at 1 fire in
    // creation order, and beyond at 3 stays pending.
    loop.advance(2.5);

    EXPECT_EQ(trace.names, (std::vector<std::string>{"first tie", "second tie", "late"}));
    EXPECT_EQ(trace.times, (std::vector<double>{1, 1, 2}));
    EXPECT_EQ(loop.now(), 2.5);
    EXPECT_TRUE(beyond.isValid());
    EXPECT_EQ(loop.pendingTimerCount(), 1u);
}

TEST(VirtualRunLoop, DueTimersFireBeforePostedWorkWhichRunsFirstInFirstOut) {
    VirtualRunLoop loop;
    Trace trace;
    loop.post(trace.record(loop, "posted 1"));
    // Due at once, since now() is 0, so it runs ahead of the three posts made around it.
    Timer timer = loop.scheduleOnce(0, trace.record(loop, "timer"));
    loop.post([&] {
        trace.names.push_back("posted 2");
        // Posted while posts 1 to 3 are still queued, so it runs after post 3.
        loop.post(trace.record(loop, "posted by posted 2"));
    });
    loop.post(trace.record(loop, "posted 3"));

    loop.runUntilIdle();

    EXPECT_EQ(trace.names,
              (std::vector<std::string>{"timer", "posted 1", "posted 2", "posted 3", "posted by posted 2"}));
    // runUntilIdle only drains what is due; it does not move the clock.
    EXPECT_EQ(loop.now(), 0);
    EXPECT_EQ(loop.pendingWorkCount(), 0u);
}

TEST(VirtualRunLoop, WorkPostedByATimerRunsAtItsInstantBeforeTheNextTimer) {
    VirtualRunLoop loop;
    Trace trace;
    Timer first = loop.scheduleOnce(1, [&] {
        trace.names.push_back("timer 1");
        // Runs at instant 1, before the clock moves on to timer 2 at 2.
        loop.post(trace.record(loop, "posted by timer 1"));
    });
    Timer second = loop.scheduleOnce(2, trace.record(loop, "timer 2"));

    loop.advance(3);

    EXPECT_EQ(trace.names, (std::vector<std::string>{"timer 1", "posted by timer 1", "timer 2"}));
    EXPECT_EQ(trace.times, (std::vector<double>{1, 2}));
}

TEST(VirtualRunLoop, TimersMadeDuringAnAdvanceFireWithinItWhenDue) {
    VirtualRunLoop loop;
    Trace trace;
    Timer chained;
    Timer outside;
    Timer first = loop.scheduleOnce(1, [&] {
        trace.names.push_back("first");
        // Made at time 1 with a delay of 0.5, so due at 1.5, inside the advance to 2; outside, due
        // at 6, is left pending.
        chained = loop.scheduleOnce(0.5, trace.record(loop, "chained"));
        outside = loop.scheduleOnce(5, trace.record(loop, "outside"));
    });

    loop.advance(2);

    EXPECT_EQ(trace.names, (std::vector<std::string>{"first", "chained"}));
    EXPECT_EQ(trace.times, (std::vector<double>{1.5}));
    EXPECT_TRUE(outside.isValid());
}

TEST(VirtualRunLoop, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
    // The monotonic clock starts at 10, so the first firing is due at 11.
    VirtualRunLoop loop(10);
    Trace trace;
    Timer repeating = loop.scheduleRepeating(1, trace.record(loop, "tick"), 0.1);

    EXPECT_EQ(repeating.fireTime(), 11);
    EXPECT_EQ(repeating.interval(), 1);
    EXPECT_EQ(repeating.tolerance(), 0.1);

    // Advances to 13.5: firings at 11, 12 and 13, each interval counted from the previous fire
    // time, with the next due at 14.
    loop.advance(3.5);
    EXPECT_EQ(trace.times, (std::vector<double>{11, 12, 13}));
    EXPECT_EQ(repeating.fireTime(), 14);

    repeating.invalidate();
    loop.advance(10);
    EXPECT_EQ(trace.times.size(), 3u);
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST(VirtualRunLoop, OneShotTimerCountsAsStoppedBeforeItsActionRuns) {
    VirtualRunLoop loop;
    Timer timer;
    bool validInside = true;
    std::size_t pendingInside = 99;
    timer = loop.scheduleOnce(1, [&] {
        validInside = timer.isValid();
        // The firing one-shot timer is already out of the pending set while its action runs.
        pendingInside = loop.pendingTimerCount();
        timer.invalidate(); // harmless: it has stopped already
    });

    loop.advance(1);

    EXPECT_FALSE(validInside);
    EXPECT_EQ(pendingInside, 0u);
    EXPECT_FALSE(timer.isValid());
    EXPECT_EQ(timer.fireTime(), std::nullopt);
}

TEST(VirtualRunLoop, RepeatingTimerMayInvalidateItselfFromItsAction) {
    VirtualRunLoop loop;
    int firings = 0;
    Timer timer;
    timer = loop.scheduleRepeating(1, [&] {
        if (++firings == 3) {
            timer.invalidate();
            // A second invalidate on a stopped timer does nothing.
            timer.invalidate();
        }
    });

    loop.advance(10);

    EXPECT_EQ(firings, 3);
    EXPECT_FALSE(timer.isValid());
}

TEST(VirtualRunLoop, ActionMayDropTheHandleThatOwnsItsTimer) {
    // The owner clears its timer member inside the action, which destroys the handle and with it the
    // loop's record while the action still runs; the action's captures must stay alive until it returns.
    struct Owner {
        Timer timer;
        int frames = 0;
    };
    VirtualRunLoop loop;
    auto owner = std::make_shared<Owner>();
    auto label = std::make_shared<std::string>("frame");
    std::string seen;
    // The action holds the owner only weakly, so the owner's own timer does not keep it alive, and
    // it holds label by value so the string outlives the handle.
    owner->timer = loop.scheduleRepeating(0.25, [weak = std::weak_ptr(owner), label, &seen] {
        auto strong = weak.lock();
        if (!strong) {
            return;
        }
        if (++strong->frames == 2) {
            // On the second firing, at 0.5 s, the action drops the handle that owns its own timer;
            // reading label after this checks that the action's captures are still alive.
            strong->timer = Timer{};
            seen = *label;
        }
    });
    // From here on, the action's capture holds the only reference to the string.
    label.reset();

    loop.advance(2);

    EXPECT_EQ(owner->frames, 2);
    EXPECT_EQ(seen, "frame");
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST(VirtualRunLoop, ActionMayStopAnotherTimerDueAtTheSameInstant) {
    VirtualRunLoop loop;
    Trace trace;
    Timer second;
    Timer first = loop.scheduleOnce(1, [&] {
        trace.names.push_back("first");
        // Both are due at 1 and first was made first, so second is stopped before its turn.
        second.invalidate();
    });
    second = loop.scheduleOnce(1, trace.record(loop, "second"));

    loop.advance(2);

    EXPECT_EQ(trace.names, (std::vector<std::string>{"first"}));
}

TEST(VirtualRunLoop, HandleOwnsItsTimer) {
    VirtualRunLoop loop;
    int fired = 0;
    {
        // Destroying the handle cancels its timer.
        Timer dropped = loop.scheduleOnce(1, [&] { ++fired; });
    }
    Timer replaced = loop.scheduleOnce(1, [&] { fired += 10; });
    // Assigning a new timer cancels the one the handle held.
    replaced = loop.scheduleOnce(1, [&] { fired += 100; });
    // Moving the handle moves the timer with it and leaves the moved-from handle invalid.
    Timer moved = std::move(replaced);

    EXPECT_FALSE(replaced.isValid());
    EXPECT_EQ(loop.pendingTimerCount(), 1u);
    loop.advance(1);
    EXPECT_EQ(fired, 100);
}

TEST(VirtualRunLoop, TenRearmsLeaveExactlyOnePendingTimer) {
    VirtualRunLoop loop;
    int fired = 0;
    Timer timer;
    for (int rearm = 0; rearm < 10; ++rearm) {
        // Each turn stops the previous timer before a new one replaces it, so only the last of the
        // ten remains and it fires once at 0.5.
        timer.invalidate();
        timer = loop.scheduleOnce(
            0.5, [&] { ++fired; }, 0.05);
    }

    EXPECT_EQ(loop.pendingTimerCount(), 1u);
    loop.advance(1);
    EXPECT_EQ(fired, 1);
}

TEST(VirtualRunLoop, ReusableTimerIsArmedAgainAfterEachFiringWithoutANewTimer) {
    VirtualRunLoop loop;
    Trace trace;
    Timer timer = loop.makeReusableTimer(trace.record(loop, "tick"));
    EXPECT_FALSE(timer.isValid()); // made unarmed
    EXPECT_EQ(loop.pendingTimerCount(), 0u);

    ASSERT_TRUE(loop.reschedule(timer, 1, 0.1));
    EXPECT_EQ(timer.fireTime(), 1);
    EXPECT_EQ(timer.tolerance(), 0.1);
    // Moving a pending timer, later and then earlier, leaves it pending once at the last time asked.
    ASSERT_TRUE(loop.reschedule(timer, 3, 0.02));
    ASSERT_TRUE(loop.reschedule(timer, 0.5, 0.02));
    // After the moves to 3 and then 0.5, one entry remains at 0.5 with the tolerance given in the
    // last call.
    EXPECT_EQ(loop.pendingTimers(),
              (std::vector<TimerInfo>{{.fireTime = 0.5, .fireDate = {}, .interval = 0, .tolerance = 0.02}}));

    loop.advance(1);
    EXPECT_EQ(trace.times, (std::vector<double>{0.5}));
    EXPECT_FALSE(timer.isValid()); // stopped before its action, as every one-shot timer

    // Fired, it is armed again through the same handle.
    ASSERT_TRUE(loop.reschedule(timer, 2));
    loop.advance(3);
    EXPECT_EQ(trace.times, (std::vector<double>{0.5, 3}));

    // Disarmed, it stays for the next arm; invalidated, it is gone.
    ASSERT_TRUE(loop.reschedule(timer, 1));
    // disarm takes the timer out of the pending set but keeps it for reschedule, which succeeds
    // again below.
    timer.disarm();
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
    loop.advance(2);
    EXPECT_EQ(trace.times.size(), 2u);
    ASSERT_TRUE(loop.reschedule(timer, 1));
    timer.invalidate();
    // After invalidate the handle no longer refers to a timer the loop can move.
    EXPECT_FALSE(loop.reschedule(timer, 1));
    loop.advance(2);
    EXPECT_EQ(trace.times.size(), 2u);
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST(VirtualRunLoop, ReusableTimerRearmedFromItsOwnActionKeepsItsPace) {
    // The engine host's way: each firing runs a step and arms the same timer for the next.
    VirtualRunLoop loop;
    std::vector<double> times;
    Timer timer;
    timer = loop.makeReusableTimer([&] {
        times.push_back(loop.now());
        // Rearms for 1/60 s after the first two firings and for 1 s after later ones. That gives
        // firings at 0.25, 0.25 + 1/60, 0.25 + 2/60, 1.25 + 2/60 and 2.25 + 2/60, five before 2.5.
        EXPECT_TRUE(loop.reschedule(timer, times.size() < 3 ? 1.0 / 60 : 1, 0.0016));
        // The same timer is pending again: rearming from the action adds no second timer.
        EXPECT_EQ(loop.pendingTimerCount(), 1u);
    });
    ASSERT_TRUE(loop.reschedule(timer, 0.25));

    loop.advance(2.5);

    ASSERT_EQ(times.size(), 5u);
    EXPECT_EQ(times[0], 0.25);
    // Sums of 1/60 are not exact in binary floating point, so these compare within a few units in
    // the last place.
    EXPECT_DOUBLE_EQ(times[1], 0.25 + 1.0 / 60);
    EXPECT_DOUBLE_EQ(times[2], 0.25 + 2.0 / 60);
    EXPECT_DOUBLE_EQ(times[3], 1.25 + 2.0 / 60);
    EXPECT_EQ(loop.pendingTimerCount(), 1u);
}

TEST(VirtualRunLoop, RescheduleMovesOnlyTimersThatArePending) {
    VirtualRunLoop loop;
    Trace trace;
    Timer once = loop.scheduleOnce(5, trace.record(loop, "once"));
    Timer repeating = loop.scheduleRepeating(10, trace.record(loop, "repeating"));
    Timer date = loop.scheduleAt(Date{100}, trace.record(loop, "date"));

    // A pending timer moves in place; a repeating one keeps its interval from there on; a wall-date
    // timer becomes one of monotonic time.
    EXPECT_TRUE(loop.reschedule(once, 1));
    // Moved to 2, the repeating timer keeps its interval of 10, so it fires next at 12.
    EXPECT_TRUE(loop.reschedule(repeating, 2));
    EXPECT_TRUE(loop.reschedule(date, 3));
    EXPECT_EQ(date.fireDate(), std::nullopt);
    // Setting the wall clock after the move does not affect the former wall-date timer, which now
    // fires at monotonic 3.
    loop.setWallNow(Date{50});

    loop.advance(12.5);
    EXPECT_EQ(trace.names, (std::vector<std::string>{"once", "repeating", "date", "repeating"}));
    EXPECT_EQ(trace.times, (std::vector<double>{1, 2, 3, 12}));

    // A plain one-shot timer that fired, a dropped handle and another loop's timer are not moved.
    EXPECT_FALSE(loop.reschedule(once, 1));
    Timer empty;
    EXPECT_FALSE(loop.reschedule(empty, 1));
    VirtualRunLoop other;
    Timer foreign = other.scheduleOnce(1, [] {});
    // A timer from another loop is refused and left at its own time in that loop.
    EXPECT_FALSE(loop.reschedule(foreign, 1));
    EXPECT_EQ(other.pendingTimers().front().fireTime, 1);
}

TEST(VirtualRunLoop, ReusableTimerReleasesItsActionWithItsHandle) {
    VirtualRunLoop loop;
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    {
        Timer timer = loop.makeReusableTimer([captured] { ++*captured; });
        // From here on, the action's capture is the only owner of the int.
        captured.reset();
        ASSERT_TRUE(loop.reschedule(timer, 1));
        loop.advance(1);
        // watch.lock() is usable here only because the timer still holds its action after firing.
        EXPECT_EQ(*watch.lock(), 1); // kept after firing, for the next arm
    }
    // Destroying the handle at the closing brace released the action and, with it, the int.
    EXPECT_TRUE(watch.expired());
}

TEST(VirtualRunLoop, PendingTimersReadBackInFiringOrder) {
    // The monotonic clock starts at 100 and the wall clock at Date{5000}.
    VirtualRunLoop loop(100, Date{5000});
    auto nothing = [] {};
    Timer engine = loop.scheduleOnce(0.25, nothing, 0.015);
    Timer lidTick = loop.scheduleRepeating(1, nothing);
    // Due 0.5 s of wall time ahead, so its fire time is 100.5, between engine at 100.25 and
    // lidTick at 101.
    Timer deadline = loop.scheduleAt(Date{5000.5}, nothing, 0.25);

    EXPECT_EQ(loop.pendingTimers(),
              (std::vector<TimerInfo>{
                  {.fireTime = 100.25, .fireDate = {}, .interval = 0, .tolerance = 0.015},
                  {.fireTime = 100.5, .fireDate = Date{5000.5}, .interval = 0, .tolerance = 0.25},
                  {.fireTime = 101, .fireDate = {}, .interval = 1, .tolerance = 0},
              }));
    EXPECT_EQ(deadline.fireDate(), Date{5000.5});
    EXPECT_EQ(engine.fireDate(), std::nullopt);
}

TEST(VirtualRunLoop, WallDateTimerDueDuringASleepFiresOnceTimeResumes) {
    VirtualRunLoop loop(100, Date{1000});
    Trace trace;
    Timer deadline = loop.scheduleAt(Date{1000 + 3600}, trace.record(loop, "deadline"));
    Timer engine = loop.scheduleOnce(60, trace.record(loop, "engine"));

    // The wall clock moves 7200 s, from 1000 to 8200, while now() stays at 100.
    loop.simulateSleep(7200);
    EXPECT_TRUE(trace.names.empty()); // nothing runs while the machine sleeps
    EXPECT_EQ(loop.now(), 100);
    EXPECT_EQ(loop.wallNow(), Date{8200});

    // The deadline at wall 4600 is now past, so it fires without the clock moving; engine, due at
    // monotonic 160, does not.
    loop.runUntilIdle();
    EXPECT_EQ(trace.names, (std::vector<std::string>{"deadline"}));

    // Monotonic timers wait out the sleep: the engine's timer is still 60 s away.
    loop.advance(59);
    EXPECT_EQ(trace.names.size(), 1u);
    loop.advance(1);
    EXPECT_EQ(trace.names, (std::vector<std::string>{"deadline", "engine"}));
}

TEST(VirtualRunLoop, WallDateTimerFollowsWallClockJumps) {
    struct Case {
        const char* name;
        double jump;       // how far the wall clock is set, seconds
        double firesAfter; // monotonic seconds after the jump until the timer fires
    };
    // The timer is due 600 s of wall time after the start.
    const Case cases[] = {
        {"forward past the date: at once", 3600, 0},
        {"forward short of the date", 400, 200},
        {"backward: the wait grows", -3600, 4200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRunLoop loop(0, Date{10000});
        std::optional<Date> firedAt;
        double firedAtTime = -1;
        Timer timer = loop.scheduleAt(Date{10600}, [&] {
            firedAt = loop.wallNow();
            firedAtTime = loop.now();
        });

        // Starting at 10000 with the timer due at 10600: +3600 reaches 13600, past the date, so it
        // fires at once; +400 leaves 200 s; -3600 gives 6400, 4200 s away.
        loop.setWallNow(Date{10000 + c.jump});
        if (c.firesAfter > 0) {
            // Stops half a second short, where the timer must not have fired yet.
            loop.advance(c.firesAfter - 0.5);
            EXPECT_FALSE(firedAt.has_value());
        }
        loop.advance(0.5);

        ASSERT_TRUE(firedAt.has_value());
        // Monotonic time started at 0, so the firing instant equals the wait after the jump.
        EXPECT_EQ(firedAtTime, c.firesAfter);
        EXPECT_GE(firedAt->secondsSinceReference, 10600);
    }
}

TEST(VirtualRunLoop, WallDateInThePastFiresAtOnce) {
    VirtualRunLoop loop(0, Date{500});
    bool fired = false;
    Timer timer = loop.scheduleAt(Date{499}, [&] { fired = true; });

    // The date is already due, so it fires without the clock moving.
    loop.runUntilIdle();

    EXPECT_TRUE(fired);
}

TEST(VirtualRunLoop, BadTimesAreTamedWhereTheyEnter) {
    VirtualRunLoop loop;
    int nanFired = 0;
    int farFired = 0;
    int repeats = 0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // A NaN delay is expected to fire within the first millisecond, and a NaN tolerance to read
    // back as 0.
    Timer nanDelay = loop.scheduleOnce(
        nan, [&] { ++nanFired; }, nan);
    // An infinite delay is kept finite but far off, and a negative tolerance reads back as 0.
    Timer farDelay = loop.scheduleOnce(
        infinity, [&] { ++farFired; }, -1);
    Timer farDate = loop.scheduleAt(Date{infinity}, [&] { ++farFired; });
    // A zero interval must not pin the loop to one instant.
    Timer zeroInterval = loop.scheduleRepeating(0, [&] { ++repeats; });

    // A zero interval is raised to some positive one, so this advance ends with repeats above zero
    // instead of looping at one instant.
    loop.advance(0.001);

    EXPECT_EQ(nanFired, 1);
    EXPECT_EQ(nanDelay.tolerance(), 0);
    EXPECT_EQ(farDelay.tolerance(), 0);
    EXPECT_EQ(farFired, 0);
    EXPECT_TRUE(std::isfinite(*farDelay.fireTime()));
    EXPECT_TRUE(std::isfinite(farDate.fireDate()->secondsSinceReference));
    EXPECT_GT(repeats, 0);
    EXPECT_GT(zeroInterval.interval(), 0);
}

TEST(VirtualRunLoop, PostAfterRunsOnceItsDelayHasPassed) {
    VirtualRunLoop loop;
    Trace trace;
    // Due at 2: not yet run at 1.5, then run at 2 during the advance to 2.5.
    loop.postAfter(2, trace.record(loop, "later"));

    loop.advance(1.5);
    EXPECT_TRUE(trace.names.empty());
    loop.advance(1);
    EXPECT_EQ(trace.times, (std::vector<double>{2}));
}

TEST(VirtualRunLoop, RunForInsideWorkKeepsTimersFiring) {
    VirtualRunLoop loop;
    Trace trace;
    Timer inner = loop.scheduleOnce(2, trace.record(loop, "inner"));
    Timer after = loop.scheduleOnce(4, trace.record(loop, "after"));
    Timer outer = loop.scheduleOnce(1, [&] {
        trace.names.push_back("waiting");
        // Nested inside the timer at 1, this moves the clock to 3 and fires inner at 2 on the way;
        // after, at 4, fires once the outer advance resumes.
        loop.runFor(2);
        trace.names.push_back("waited");
        trace.times.push_back(loop.now());
    });

    loop.advance(5);

    EXPECT_EQ(trace.names, (std::vector<std::string>{"waiting", "inner", "waited", "after"}));
    EXPECT_EQ(trace.times, (std::vector<double>{2, 3, 4}));
    // The outer advance still ends at 5 after the nested run moved the clock.
    EXPECT_EQ(loop.now(), 5);
}

TEST(VirtualRunLoop, RunJumpsFromTimerToTimerUntilStopped) {
    VirtualRunLoop loop;
    int ticks = 0;
    Timer ticker = loop.scheduleRepeating(1, [&] {
        if (++ticks == 3) {
            loop.stop();
        }
    });

    // run moves the clock straight to each next timer: ticks at 1, 2 and 3, with the third
    // stopping the run.
    loop.run();

    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(loop.now(), 3);
    // Stopping the run leaves the repeating timer in place.
    EXPECT_TRUE(ticker.isValid());
}

TEST(VirtualRunLoop, RunReturnsWhenNothingIsLeft) {
    VirtualRunLoop loop;
    Trace trace;
    loop.post(trace.record(loop, "posted"));
    Timer timer = loop.scheduleOnce(7, trace.record(loop, "timer"));

    // With nothing stopping it, run ends once the post and the timer at 7 have run and nothing is
    // pending.
    loop.run();

    EXPECT_EQ(trace.names, (std::vector<std::string>{"posted", "timer"}));
    EXPECT_EQ(loop.now(), 7);
}

TEST(VirtualRunLoop, StopEndsNestedAndOuterRuns) {
    VirtualRunLoop loop;
    Trace trace;
    // The stop comes at 2 while the nested runFor(5) below is active; it ends that run and the
    // outer run, so never, due at 10, does not fire.
    Timer stopper = loop.scheduleOnce(2, [&] { loop.stop(); });
    Timer never = loop.scheduleOnce(10, trace.record(loop, "never"));
    loop.post([&] {
        loop.runFor(5);
        // The work that called runFor still finishes after the nested run ends.
        trace.names.push_back("nested run ended");
        trace.times.push_back(loop.now());
    });

    loop.run();

    EXPECT_EQ(trace.names, (std::vector<std::string>{"nested run ended"}));
    EXPECT_EQ(trace.times, (std::vector<double>{2}));
}

TEST(VirtualRunLoop, StopAskedWhileIdleEndsTheNextRunAtOnce) {
    VirtualRunLoop loop;
    bool ran = false;
    // A stop asked while no run is active is kept, and it ends the next run before any work.
    loop.stop();
    loop.post([&] { ran = true; });

    loop.run();
    EXPECT_FALSE(ran);

    loop.run(); // the request was used up by the first run
    EXPECT_TRUE(ran);
}

TEST(VirtualRunLoop, RunUntilWallDate) {
    VirtualRunLoop loop(0, Date{100});
    int ticks = 0;
    Timer ticker = loop.scheduleRepeating(1, [&] { ++ticks; });

    // Ticks come at monotonic 1, 2 and 3, and the run ends when the wall clock, starting at 100,
    // reaches 103.5.
    loop.runUntil(Date{103.5});

    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(loop.wallNow(), Date{103.5});
}

TEST(VirtualRunLoop, PostingFromOtherThreadsKeepsEachThreadsOrder) {
    VirtualRunLoop loop;
    constexpr int threadCount = 4;
    constexpr int postsPerThread = 500;
    std::vector<std::vector<int>> seen(threadCount);
    {
        std::vector<std::jthread> posters;
        for (int thread = 0; thread < threadCount; ++thread) {
            posters.emplace_back([&, thread] {
                for (int index = 0; index < postsPerThread; ++index) {
                    // Posts from the four threads interleave, so only each thread's own order is
                    // checked.
                    loop.post([&, thread, index] { seen[thread].push_back(index); });
                }
            });
        }
        // The loop drains on the test thread while the posters may still be posting.
        for (int turn = 0; turn < 50; ++turn) {
            loop.runUntilIdle();
        }
    }
    // The end of the scope joined the posters, so this drains whatever is left.
    loop.runUntilIdle();

    for (int thread = 0; thread < threadCount; ++thread) {
        ASSERT_EQ(seen[thread].size(), static_cast<std::size_t>(postsPerThread));
        for (int index = 0; index < postsPerThread; ++index) {
            EXPECT_EQ(seen[thread][index], index);
        }
    }
}

TEST(VirtualRunLoop, HandleOutlivingItsLoopIsHarmless) {
    Timer timer;
    {
        VirtualRunLoop loop;
        timer = loop.scheduleOnce(1, [] {});
        EXPECT_TRUE(timer.isValid());
    }
    // Once the loop is gone the handle reports invalid, and invalidate on it does nothing.
    EXPECT_FALSE(timer.isValid());
    timer.invalidate();
}

TEST(RunLoop, MainThreadIsTheThreadThatMadeTheLoop) {
    VirtualRunLoop loop;
    bool onOtherThread = true;
    // The loop was made on the test thread, so any other thread is not its main thread.
    std::thread([&] { onOtherThread = loop.isMainThread(); }).join();

    EXPECT_TRUE(loop.isMainThread());
    EXPECT_FALSE(onOtherThread);
    // Returns normally on the thread that made the loop.
    loop.assertMainThread();
}

TEST(RunLoopDeathTest, MainThreadAssertionAbortsOffTheLoopsThread) {
    // The threadsafe style runs the death test in a fresh process, which suits a statement that
    // starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VirtualRunLoop loop;
    // EXPECT_DEBUG_DEATH expects the abort only in debug builds; in other builds the assertion
    // runs without dying.
    EXPECT_DEBUG_DEATH(std::thread([&] { loop.assertMainThread(); }).join(), "must run on the main thread");
}

} // namespace
