/*
 * Tests drive a LidController over a real LidMode and LidWorker on a scripted FakeLidSystem, while
 * ManualLidQueue lets each test run the lid-side and main-side queues one job at a time.
 * Controller requests (start, stop, pause, settings, tick, quit) become lid-side jobs. Each job
 * hands back main-side work, such as a snapshot followed by a completion, and the tests check the
 * starting and stopping flags and the mirrored state between those hand-backs. Notice rules are
 * tested separately by passing built snapshots straight to apply(). Rig::events keeps the "change"
 * calls and the notices in one list, so their relative order can be checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "QuorvelCore/Lid/LidController.hpp"
#include "QuorvelCore/Lid/LidMode.hpp"
#include "QuorvelCore/Lid/LidNotice.hpp"
#include "QuorvelCore/Lid/LidWorker.hpp"
#include "Tests/QuorvelCore/Lid/FakeLidSystem.hpp"
#include "Tests/QuorvelCore/Lid/LidTestSupport.hpp"
#include "Tests/QuorvelCore/Lid/ManualLidQueue.hpp"

namespace quorvel {

// Gives each notice the short text used in Rig::events and in gtest failure output. For example, a
// timer end that put sleep back on reads "endedByItself timer (sleep on)". The trailing "?" is
// returned only for a `which` value that no case handles.
std::string describe(const LidNotice& notice) {
    switch (notice.which) {
    case LidNotice::Case::refused:
        return "refused " + notice.refusal.kind();
    case LidNotice::Case::endedByItself:
        return "endedByItself " + std::string(toText(notice.end.reason)) +
               (notice.end.sleepBackOn ? " (sleep on)" : " (sleep off)");
    case LidNotice::Case::ended:
        return "ended " + std::string(toText(notice.reason));
    case LidNotice::Case::guardMissing:
        return "guardMissing";
    case LidNotice::Case::restoreOver:
        return "restoreOver";
    }
    return "?";
}

// gtest finds this overload by argument-dependent lookup in the notice's namespace, so a failed
// comparison of notices prints the describe text instead of raw bytes.
void PrintTo(const LidNotice& notice, std::ostream* out) {
    *out << describe(notice);
}

} // namespace quorvel

namespace {

using namespace quorvel;
using Events = std::vector<std::string>;

// 2024-03-05 14:07:09 UTC
const Date startTime = Date::fromUnix(1709647629);
// Seconds in one hour, used with Date::addingSeconds to build timer ends and expected `until`
// values.
constexpr double hour = 3600;

/// A controller over a real lid mode on a scripted Mac, with a lid queue the test runs by hand.
/// `events` records the controller's onChange calls ("change") and notices in order.
struct Rig {
    // Members are initialized in declaration order, so system, log, mode and queue all exist
    // before the worker and controller are built from them.
    std::shared_ptr<FakeLidSystem> system = std::make_shared<FakeLidSystem>();
    TestLog log;
    std::shared_ptr<LidMode> mode = std::make_shared<LidMode>(system, log.shared(), Calendar("UTC", "en_US"));
    std::shared_ptr<ManualLidQueue> queue = std::make_shared<ManualLidQueue>();
    // The value the controller's flag reader returns. Tests set it to decide what offByOther sees.
    std::optional<bool> flag = false;
    // Counts calls to the flag reader, so a test can prove the flag was not read at all.
    int flagReads = 0;
    std::shared_ptr<LidWorker> worker = LidWorker::create(mode, queue);
    // The reader lambda captures `this`, which is why Rig forbids copying below: a copy would keep
    // reading the original's fields.
    std::shared_ptr<LidController> controller = LidController::create(worker, [this] {
        ++flagReads;
        return flag;
    });
    Events events;
    std::vector<LidNotice> notices;

    Rig() {
        // Pins the mode's clock 90 seconds past startTime, so time-based decisions come out the
        // same on every run.
        mode->now = [] { return startTime.addingSeconds(90); };
        queue->lid.runAll(); // the worker takes the mode over
        // Hooks are installed after the takeover run, so events start empty and hold only what the
        // test itself causes.
        controller->onChange = [this] { events.push_back("change"); };
        controller->onNotice = [this](const LidNotice& notice) {
            notices.push_back(notice);
            events.push_back(describe(notice));
        };
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // The third start argument turns dimming on. No end date is passed, so `hours` alone sets the
    // timer: turnOn(1) gives a timer ending one hour after startTime.
    void start(
        std::function<bool()> stillWanted = [] { return true; }, std::int64_t hours = 0) {
        controller->start(hours, 20, true, startTime, std::nullopt, std::move(stillWanted));
    }
    // Starts, drains both queues, requires the mode to be on, and then forgets the resulting calls
    // and events, so checks see only what follows.
    void turnOn(std::int64_t hours = 0) {
        start([] { return true; }, hours);
        queue->settle();
        ASSERT_TRUE(controller->isOn());
        forget();
    }
    void forget() {
        events.clear();
        notices.clear();
        system->clearCalls();
    }
    // Lid-side jobs not yet run; used to show whether a request was queued or skipped.
    std::size_t lidPending() const { return queue->lid.pendingCount(); }
    std::size_t mainPending() const { return queue->mainSide.pendingCount(); }
};

// --- start -----------------------------------------------------------------------------------------

TEST(LidController, StartCompletionRunsAfterTheSnapshotOfTheSameStart) {
    Rig rig;
    std::optional<bool> onWhenAsked;
    rig.start([&] {
        onWhenAsked = rig.controller->isOn();
        return true;
    });
    // Before any queue has run, the pending request alone makes the switch show on.
    EXPECT_TRUE(rig.controller->starting());
    EXPECT_TRUE(rig.controller->switchShowsOn());

    rig.queue->lid.runAll();
    // The single lid job hands back exactly two main-side jobs, in this order.
    ASSERT_EQ(rig.mainPending(), 2u); // the snapshot, then the completion

    // The snapshot makes the controller on, but the start stays `starting` and stillWanted has not
    // been asked yet.
    rig.queue->mainSide.runNext();
    EXPECT_TRUE(rig.controller->isOn());
    EXPECT_TRUE(rig.controller->starting());
    EXPECT_EQ(onWhenAsked, std::nullopt);

    // The completion asks stillWanted, which now sees isOn true, and only then clears `starting`.
    rig.queue->mainSide.runNext();
    EXPECT_FALSE(rig.controller->starting());
    EXPECT_EQ(onWhenAsked, true);
    EXPECT_EQ(rig.events, (Events{"change", "change", "change"})); // start, snapshot, completion
    // The fake writes the flag on a successful setSleepDisabled(true), so this shows the disable
    // command ran.
    EXPECT_EQ(rig.system->sleepFlag, true);
}

// With the lid closed but dimming passed as false, no darkening call is made and the mode keeps
// dimming off.
TEST(LidController, StartSetsDimmingBeforeTheStartChecks) {
    Rig rig;
    rig.system->closed = true;
    rig.controller->start(0, 20, false, startTime, std::nullopt, [] { return true; });
    rig.queue->settle();

    EXPECT_TRUE(rig.controller->isOn());
    EXPECT_EQ(rig.system->count("setInternalDisplayDark(true)"), 0);
    EXPECT_FALSE(rig.mode->dimDisplay());
}

// A second start while one is pending adds no lid job. A start while already on queues nothing and
// raises no change.
TEST(LidController, StartIsIgnoredWhileStartingAndWhileOn) {
    Rig rig;
    rig.start();
    rig.start();
    EXPECT_EQ(rig.lidPending(), 1u);

    rig.queue->settle();
    ASSERT_TRUE(rig.controller->isOn());
    rig.forget();
    rig.start();
    EXPECT_EQ(rig.lidPending(), 0u);
    EXPECT_TRUE(rig.events.empty());
}

TEST(LidController, StartWithAnEndGivenPassesItOn) {
    Rig rig;
    Date end = startTime.addingSeconds(2 * hour);
    // Five hours would give startTime plus 5 h, yet `until` is the given end at plus 2 h, so an
    // explicit end wins over the hour count.
    rig.controller->start(5, 20, true, startTime, std::optional<Date>(end), [] { return true; });
    rig.queue->settle();

    EXPECT_EQ(rig.controller->until(), end);
    rig.controller->stop(LidStopReason::owner);
    rig.queue->settle();
    // An empty end clears the previous `until` instead of keeping it.
    rig.controller->start(5, 20, true, startTime, std::optional<Date>(), [] { return true; });
    rig.queue->settle();
    EXPECT_TRUE(rig.controller->isOn());
    EXPECT_EQ(rig.controller->until(), std::nullopt);
}

// Critical heat refuses the start. The one notice follows the changes and both request flags end
// cleared.
TEST(LidController, RefusedStartRaisesExactlyOneRefusedNotice) {
    Rig rig;
    rig.system->thermalLevel = ThermalLevel::critical;
    rig.start();
    rig.queue->settle();

    EXPECT_FALSE(rig.controller->starting());
    EXPECT_FALSE(rig.controller->isOn());
    EXPECT_EQ(rig.notices, std::vector<LidNotice>{LidNotice::refused(LidStartRefusal::tooHot())});
    EXPECT_EQ(rig.events, (Events{"change", "change", "refused tooHot"}));
}

// stillWanted answers false, so the completion queues an owner stop. The mode is still on, but the
// switch already shows off.
TEST(LidController, StartNoLongerWantedWhenItSucceedsIsStoppedForTheOwner) {
    Rig rig;
    rig.start([] { return false; });
    rig.queue->lid.runAll();
    rig.queue->mainSide.runAll();

    EXPECT_TRUE(rig.controller->isOn());
    EXPECT_TRUE(rig.controller->stopping());
    EXPECT_FALSE(rig.controller->switchShowsOn());
    EXPECT_EQ(rig.lidPending(), 1u);

    rig.queue->settle();
    EXPECT_FALSE(rig.controller->isOn());
    EXPECT_FALSE(rig.controller->stopping());
    // The owner stop put sleep back on, leaves no lastStop in the mode and raises no notice.
    EXPECT_EQ(rig.system->sleepFlag, false);
    EXPECT_EQ(rig.mode->lastStop(), std::nullopt);
    EXPECT_TRUE(rig.notices.empty());
}

// An owner stop while a start is in flight, then a new start: the first start's completion (here a
// refusal) and the owner stop's completion have both been overtaken.
TEST(LidController, StaleStartAndStopCompletionsChangeNothing) {
    Rig rig;
    rig.system->thermalLevel = ThermalLevel::critical;
    rig.start();
    rig.controller->stop(LidStopReason::owner);
    EXPECT_TRUE(rig.controller->stopping());
    rig.start();
    EXPECT_TRUE(rig.controller->starting());
    EXPECT_FALSE(rig.controller->stopping());
    // One lid job each for the first start, the owner stop and the second start.
    ASSERT_EQ(rig.lidPending(), 3u);

    rig.queue->lid.runNext(); // the first start: refused
    rig.system->thermalLevel = ThermalLevel::nominal;
    rig.queue->lid.runAll(); // the stop (lid mode is off: ignored), the second start: on
    // One hand-back each for the refused start and the ignored stop, and two (snapshot,
    // completion) for the successful start.
    ASSERT_EQ(rig.mainPending(), 4u);
    rig.events.clear();

    rig.queue->mainSide.runNext(); // the first start's refusal
    rig.queue->mainSide.runNext(); // the owner stop's completion
    // Both overtaken completions leave the second start's flag alone and raise neither a change
    // nor the refusal notice.
    EXPECT_TRUE(rig.controller->starting());
    EXPECT_FALSE(rig.controller->stopping());
    EXPECT_TRUE(rig.events.empty());

    rig.queue->mainSide.runAll(); // the second start's snapshot and completion
    EXPECT_TRUE(rig.controller->isOn());
    EXPECT_FALSE(rig.controller->starting());
    EXPECT_EQ(rig.events, (Events{"change", "change"}));
}

// --- stop ------------------------------------------------------------------------------------------

TEST(LidController, OlderOwnerStopCompletionDoesNotClearANewerStop) {
    Rig rig;
    rig.turnOn();
    rig.controller->stop(LidStopReason::owner);
    rig.start();
    rig.controller->stop(LidStopReason::owner);
    EXPECT_TRUE(rig.controller->stopping());
    rig.queue->lid.runAll();
    // Snapshot and completion of the first stop, of the start, of the second stop.
    ASSERT_EQ(rig.mainPending(), 6u);

    // The first five hand-backs belong to older requests or are snapshots. Only the second stop's
    // completion, the sixth, may clear `stopping`.
    for (int step = 1; step <= 5; ++step) {
        rig.queue->mainSide.runNext();
        EXPECT_TRUE(rig.controller->stopping()) << "after hand-back " << step;
    }
    rig.queue->mainSide.runNext();
    EXPECT_FALSE(rig.controller->stopping());
    EXPECT_FALSE(rig.controller->isOn());
}

// `stopping` is set only for an owner stop while on or starting. Every other stop still queues a
// job and still puts sleep back on when the mode was on.
TEST(LidController, OnlyAnOwnerStopOfARunningOrStartingModeIsTracked) {
    struct Case {
        const char* name;
        bool on;
        LidStopReason reason;
        bool stopping;
    };
    const Case cases[] = {
        {"owner while on", true, LidStopReason::owner, true},
        {"timer", true, LidStopReason::timer, false},
        {"auto turn-off", true, LidStopReason::autoOff, false},
        {"battery", true, LidStopReason::battery, false},
        {"quit", true, LidStopReason::quit, false},
        {"owner while off", false, LidStopReason::owner, false},
    };
    for (const auto& c : cases) {
        Rig rig;
        if (c.on)
            rig.turnOn();
        rig.controller->stop(c.reason);
        EXPECT_EQ(rig.controller->stopping(), c.stopping) << c.name;
        // Only a tracked stop raises a change immediately, because only it alters a request flag.
        EXPECT_EQ(rig.events, c.stopping ? Events{"change"} : Events{}) << c.name;
        // Every stop reaches the mode, which ignores one while off.
        EXPECT_EQ(rig.lidPending(), 1u) << c.name;
        rig.queue->settle();
        EXPECT_FALSE(rig.controller->isOn()) << c.name;
        EXPECT_FALSE(rig.controller->stopping()) << c.name;
        // Sleep is put back on exactly once when the mode was on, and never when it was off.
        EXPECT_EQ(rig.system->count("setSleepDisabled(false)"), c.on ? 1 : 0) << c.name;
    }
}

// Repeated owner stops and a pause each queue a job, but only the first raises a change, since
// `stopping` is already set for the rest.
TEST(LidController, OwnerStopWhileOneIsInFlightStillReachesTheMode) {
    Rig rig;
    rig.turnOn();
    rig.controller->stop(LidStopReason::owner);
    rig.controller->stop(LidStopReason::owner);
    rig.controller->pause();
    EXPECT_EQ(rig.lidPending(), 3u);
    EXPECT_EQ(rig.events, Events{"change"});

    rig.queue->settle();
    EXPECT_FALSE(rig.controller->stopping());
    EXPECT_FALSE(rig.controller->isOn());
}

// While off, pause queues nothing. While starting, it acts as an owner stop.
TEST(LidController, PauseStopsForTheOwnerOnlyWhenOnOrStarting) {
    Rig rig;
    rig.controller->pause();
    EXPECT_EQ(rig.lidPending(), 0u);

    rig.start();
    rig.controller->pause();
    EXPECT_TRUE(rig.controller->stopping());
    rig.queue->settle();
    EXPECT_FALSE(rig.controller->isOn());
    EXPECT_FALSE(rig.controller->stopping());
}

// With a stale session and the flag set, recovery puts sleep back on before its completion runs,
// so the completion sees false.
TEST(LidController, CompletionsOfRecoveryAndOwnerStopRunAfterTheirWork) {
    Rig rig;
    rig.system->stale = true;
    rig.system->sleepFlag = true;
    std::vector<std::optional<bool>> flagAtCompletion;
    rig.controller->recoverAtLaunch([&] { flagAtCompletion.push_back(rig.system->sleepFlag); });
    rig.queue->settle();
    ASSERT_EQ(flagAtCompletion, std::vector<std::optional<bool>>{false});

    rig.turnOn();
    // This stop overload takes a completion and does not set the stopping flag.
    rig.controller->stop([&] { flagAtCompletion.push_back(rig.system->sleepFlag); });
    EXPECT_FALSE(rig.controller->stopping());
    rig.queue->lid.runAll();
    // After only the lid side has run, the completion has not been called: it waits for the main
    // side.
    EXPECT_EQ(flagAtCompletion.size(), 1u);
    rig.queue->mainSide.runAll();
    EXPECT_EQ(flagAtCompletion, (std::vector<std::optional<bool>>{false, false}));
    EXPECT_FALSE(rig.controller->isOn());
}

// --- other operations ------------------------------------------------------------------------------

TEST(LidController, SettingsReachTheModeOnTheLidQueue) {
    Rig rig;
    rig.system->closed = true;
    rig.turnOn();
    ASSERT_TRUE(rig.system->displayDark);

    // Settings are queued rather than applied at once, so the system sees no call until the queue
    // runs.
    rig.controller->setDim(false);
    rig.controller->setTimer(2, startTime);
    rig.controller->setBatteryFloor(5);
    EXPECT_TRUE(rig.system->calls.empty());
    rig.queue->settle();
    EXPECT_FALSE(rig.system->displayDark);
    // The two-hour timer is counted from the startTime passed to setTimer.
    EXPECT_EQ(rig.controller->until(), startTime.addingSeconds(2 * hour));

    // The floor of 5 became 10: at 11 % lid mode stays on, at 10 % it ends.
    rig.system->batteryReading = BatteryReading{11, true};
    rig.controller->tick(startTime);
    rig.queue->settle();
    EXPECT_TRUE(rig.controller->isOn());
    rig.system->batteryReading = BatteryReading{10, true};
    rig.controller->tick(startTime);
    rig.queue->settle();
    EXPECT_FALSE(rig.controller->isOn());
    ASSERT_TRUE(rig.controller->lastEnd());
    // The end records the battery level that triggered it.
    EXPECT_EQ(rig.controller->lastEnd()->batteryLevel, 10);
}

// Five ticks while one is queued make a single job and a single flag read.
TEST(LidController, TickIsSkippedWhileThePreviousOneIsQueued) {
    Rig rig;
    rig.turnOn();
    for (int second = 1; second <= 5; ++second)
        rig.controller->tick(startTime.addingSeconds(second));
    EXPECT_EQ(rig.lidPending(), 1u);

    rig.queue->lid.runAll();
    EXPECT_EQ(rig.system->count("sleepDisabled"), 1);
    // Once the queued tick has run, the next tick queues again.
    rig.controller->tick(startTime.addingSeconds(6));
    EXPECT_EQ(rig.lidPending(), 1u);
}

TEST(LidController, QuitRunsBehindQueuedWorkWithoutTheMainSide) {
    Rig rig;
    rig.turnOn();
    rig.controller->setTimer(3, startTime);
    rig.controller->quit();

    EXPECT_EQ(rig.lidPending(), 0u);
    // The queued setTimer runs first and begins the guard with its new end. Quit's stop then puts
    // sleep back on and removes the guard.
    EXPECT_EQ(rig.system->actions(),
              (std::vector<std::string>{"beginGuard", "setSleepDisabled(false)", "endGuard"}));
    EXPECT_FALSE(rig.mode->isOn());
    // Nothing on the main side has run yet: the controller still mirrors the last applied snapshot.
    EXPECT_EQ(rig.mainPending(), 2u);
    EXPECT_TRUE(rig.controller->isOn());
}

// Quit while off still runs the queued floor change, which touches the system not at all and logs
// nothing.
TEST(LidController, QuitWhileOffRunsEarlierWorkAndStopsNothing) {
    Rig rig;
    rig.controller->setBatteryFloor(30);
    rig.controller->quit();

    EXPECT_EQ(rig.lidPending(), 0u);
    EXPECT_TRUE(rig.system->calls.empty());
    EXPECT_EQ(rig.log.lines(), std::vector<std::string>{});
}

// The flag is read only when nothing is on, starting or restoring. An unreadable flag counts as
// not turned off by another.
TEST(LidController, OffByOtherReadsTheFlagOnlyWhileLidModeIsIdle) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> setUp;
        std::optional<bool> flag;
        bool expected;
        int reads;
    };
    auto off = [](Rig&) {};
    const Case cases[] = {
        {"off, flag set", off, true, true, 1},
        {"off, flag clear", off, false, false, 1},
        {"off, flag unreadable", off, std::nullopt, false, 1},
        {"on", [](Rig& rig) { rig.turnOn(); }, true, false, 0},
        {"starting", [](Rig& rig) { rig.start(); }, true, false, 0},
        {"restoring",
         [](Rig& rig) {
             rig.turnOn();
             // Making the switch back fail leaves a restore pending, which keeps lid mode from
             // counting as idle.
             rig.system->sleepOnError = "sudo: a password is required";
             rig.controller->stop(LidStopReason::owner);
             rig.queue->settle();
         },
         true, false, 0},
    };
    for (const auto& c : cases) {
        Rig rig;
        c.setUp(rig);
        rig.flag = c.flag;
        EXPECT_EQ(rig.controller->offByOther(), c.expected) << c.name;
        EXPECT_EQ(rig.flagReads, c.reads) << c.name;
    }
}

// --- snapshots and notices -------------------------------------------------------------------------

LidEnd timerEnd(bool sleepBackOn) {
    // Fields in order: reason, time, whether sleep was put back on, and battery level.
    return LidEnd{LidEnd::Reason::timer, startTime.addingSeconds(hour), sleepBackOn, std::nullopt};
}

LidWorker::Snapshot offSnapshot() {
    return LidWorker::Snapshot{LidMode::State::off(), std::nullopt, false, false, std::nullopt};
}

LidWorker::Snapshot onSnapshot(bool guardMissing = false) {
    return LidWorker::Snapshot{LidMode::State::on(std::nullopt), std::nullopt, false, guardMissing,
                               std::nullopt};
}

TEST(LidController, SnapshotsRaiseNoticesAfterTheChangeInTheirOrder) {
    struct Case {
        const char* name;
        LidWorker::Snapshot before;
        LidWorker::Snapshot after;
        Events events;
    };
    // Returns an edited copy, so each case is built from a plain off or on snapshot.
    auto with = [](LidWorker::Snapshot snapshot, auto change) {
        change(snapshot);
        return snapshot;
    };
    auto ended = [](std::optional<LidEnd> end) { return [end](LidWorker::Snapshot& s) { s.lastEnd = end; }; };
    auto failedWith = [](std::optional<LidEnd> end) {
        return [end](LidWorker::Snapshot& s) {
            s.lastStop = LidStopReason::failed;
            s.restorePending = true;
            s.lastEnd = end;
        };
    };
    auto restoring = [](LidWorker::Snapshot& s) {
        s.lastStop = LidStopReason::failed;
        s.restorePending = true;
    };
    // A new end raises endedByItself, and an unchanged end raises nothing. A failed stop raises
    // "ended failed" unless it brings a new end with sleep still off. restoreOver follows when a
    // pending restore clears.
    const Case cases[] = {
        {"a new end",
         offSnapshot(),
         with(offSnapshot(), ended(timerEnd(true))),
         {"change", "endedByItself timer (sleep on)"}},
        {"the same end again",
         with(offSnapshot(), ended(timerEnd(true))),
         with(offSnapshot(), ended(timerEnd(true))),
         {"change"}},
        {"a failed restore whose new end says sleep is off",
         onSnapshot(),
         with(offSnapshot(), failedWith(timerEnd(false))),
         {"change", "endedByItself timer (sleep off)"}},
        {"a failed restore without a new end",
         onSnapshot(),
         with(offSnapshot(), failedWith(std::nullopt)),
         {"change", "ended failed"}},
        {"a failed restore keeping an end that said sleep is off",
         with(offSnapshot(), ended(timerEnd(false))),
         with(offSnapshot(), failedWith(timerEnd(false))),
         {"change", "ended failed"}},
        {"the retry that puts sleep back on",
         with(offSnapshot(), failedWith(timerEnd(false))),
         with(offSnapshot(), ended(timerEnd(true))),
         {"change", "endedByItself timer (sleep on)", "restoreOver"}},
        {"a restore over without an end",
         with(offSnapshot(), restoring),
         offSnapshot(),
         {"change", "restoreOver"}},
        {"the guard goes missing while on", onSnapshot(), onSnapshot(true), {"change", "guardMissing"}},
        {"the guard is still missing", onSnapshot(true), onSnapshot(true), {"change"}},
        {"a missing guard while off",
         offSnapshot(),
         with(offSnapshot(), [](auto& s) { s.guardMissing = true; }),
         {"change"}},
        // At most one of failure, missing guard and restore over, in that order.
        {"failure outranks a missing guard",
         onSnapshot(),
         with(onSnapshot(true), [](auto& s) { s.lastStop = LidStopReason::failed; }),
         {"change", "ended failed"}},
        {"a missing guard outranks restore over",
         with(offSnapshot(), restoring),
         onSnapshot(true),
         {"change", "guardMissing"}},
    };
    // The before snapshot's events are forgotten, so only the transition to the after snapshot is
    // checked.
    for (const auto& c : cases) {
        Rig rig;
        rig.controller->apply(c.before);
        rig.forget();
        rig.controller->apply(c.after);
        EXPECT_EQ(rig.events, c.events) << c.name;
    }
}

// Snapshots set on, until, restorePending, guardMissing and lastEnd, but `starting` survives both
// applies.
TEST(LidController, SnapshotsAreMirroredButNeverTouchTheRequestFlags) {
    Rig rig;
    Date end = startTime.addingSeconds(hour);
    rig.start();
    rig.controller->apply(
        LidWorker::Snapshot{LidMode::State::on(end), std::nullopt, true, true, timerEnd(true)});
    EXPECT_TRUE(rig.controller->isOn());
    EXPECT_EQ(rig.controller->until(), end);
    EXPECT_TRUE(rig.controller->restorePending());
    EXPECT_TRUE(rig.controller->guardMissing());
    EXPECT_EQ(rig.controller->lastEnd(), timerEnd(true));
    EXPECT_TRUE(rig.controller->starting());

    rig.controller->apply(offSnapshot());
    EXPECT_FALSE(rig.controller->isOn());
    EXPECT_EQ(rig.controller->until(), std::nullopt);
    EXPECT_EQ(rig.controller->lastEnd(), std::nullopt);
    EXPECT_TRUE(rig.controller->starting());
}

// The same notices, produced by the real lid mode: a timer end whose switch back fails, then the
// retry that succeeds.
TEST(LidController, FailedSwitchBackAtATimerEndAndItsRetry) {
    Rig rig;
    // One-hour timer, so the tick at startTime plus one hour ends it.
    rig.turnOn(1);
    rig.system->sleepOnError = "sudo: a password is required";
    rig.controller->tick(startTime.addingSeconds(hour));
    rig.queue->settle();
    EXPECT_EQ(rig.events, (Events{"change", "endedByItself timer (sleep off)"}));
    EXPECT_TRUE(rig.controller->restorePending());

    rig.forget();
    rig.controller->tick(startTime.addingSeconds(hour + 1));
    rig.queue->settle();
    // The retry fails and the snapshot does not change, so not even a "change" is raised.
    EXPECT_TRUE(rig.events.empty()); // a failed retry changes nothing

    rig.system->sleepOnError.reset();
    rig.controller->tick(startTime.addingSeconds(hour + 2));
    rig.queue->settle();
    // The successful retry reports the end again with sleep on, followed by restoreOver.
    EXPECT_EQ(rig.events, (Events{"change", "endedByItself timer (sleep on)", "restoreOver"}));
    EXPECT_FALSE(rig.controller->restorePending());
}

TEST(LidController, FailedSwitchBackAfterAnOwnerStopReportsTheFailure) {
    Rig rig;
    rig.turnOn();
    rig.system->sleepOnError = "sudo: a password is required";
    rig.controller->stop(LidStopReason::owner);
    rig.queue->settle();

    // The owner stop's failed switch back is reported as a failed end, and the stop is no longer
    // tracked.
    EXPECT_EQ(rig.notices, std::vector<LidNotice>{LidNotice::ended(LidStopReason::failed)});
    EXPECT_TRUE(rig.controller->restorePending());
    EXPECT_FALSE(rig.controller->stopping());
}

// turnOn forgets the first start's notice, so the count of one belongs to the second start alone.
TEST(LidController, MissingGuardIsReportedOncePerStart) {
    Rig rig;
    rig.system->guardSucceeds = false;
    rig.turnOn();
    rig.controller->stop(LidStopReason::owner);
    rig.queue->settle();
    rig.start();
    rig.queue->settle();
    EXPECT_EQ(std::count(rig.notices.begin(), rig.notices.end(), LidNotice::guardMissing()), 1);

    rig.forget();
    rig.controller->setTimer(2, startTime); // the guard still cannot be written
    rig.queue->settle();
    // Renewing the guard for a new timer raises no repeat notice while lid mode stays on.
    EXPECT_TRUE(rig.notices.empty());
}

// Pins the exact owner-facing sentence, including its typographic apostrophe.
TEST(LidNotice, GuardMissingTextIsTheOwnersSentence) {
    EXPECT_EQ(std::string(LidNotice::guardMissingText),
              "Lid mode is on, but its safety guard couldn’t be set up: if Quorvel quits unexpectedly, sleep "
              "comes back only when it starts again.");
}

} // namespace
