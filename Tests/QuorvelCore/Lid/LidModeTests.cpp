/*
 * Drives LidMode through FakeLidSystem and checks three things: the ordered list of system calls
 * it makes, the log lines it writes, and the state it reports. Each test builds a Rig, which wires
 * the mode to the system, a UTC calendar, a change counter and a movable wall clock. Tests then
 * call start, stop, tick, recoverAtLaunch or setTimer. Rig::forget() clears the recorded calls,
 * changes and log position between phases, so expectations cover only the step under test. The
 * sections follow the mode's life: availability, start checks, stop and switch back, periodic
 * ticks, retrying a failed restore, recovery at launch, and timer changes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuorvelCore/Lid/LidMode.hpp"
#include "Tests/QuorvelCore/Lid/FakeLidSystem.hpp"
#include "Tests/QuorvelCore/Lid/LidTestSupport.hpp"

namespace {

using namespace quorvel;
using Calls = std::vector<std::string>;
using Lines = std::vector<std::string>;

// 2024-03-05 14:07:09 UTC
const Date startTime = Date::fromUnix(1709647629);
// Seconds in an hour, for use with addingSeconds.
constexpr double hour = 3600;

/// A lid mode over a scripted Mac, logging in UTC.
struct Rig {
    // Shared with the mode, so a test can change readings or errors after the mode exists.
    std::shared_ptr<FakeLidSystem> system = std::make_shared<FakeLidSystem>();
    TestLog log;
    std::shared_ptr<LidMode> mode = std::make_shared<LidMode>(system, log.shared(), Calendar("UTC", "en_US"));
    // Counts onChange calls; tests expect exactly one for each start, stop or restore that changes
    // state.
    int changes = 0;
    // Returned by mode->now; ends recorded by stop carry this time, not the Date passed to start
    // or tick.
    Date wallClock = startTime.addingSeconds(90);
    // Index into the log where newLines() begins.
    std::size_t logMark = 0;

    Rig() {
        // Both lambdas capture this, which is why the copy operations below are deleted: a copy
        // would still call back into the original Rig.
        mode->onChange = [this] { ++changes; };
        mode->now = [this] { return wallClock; };
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    /// Starts lid mode with a battery floor of 20 and forgets what the start did.
    void turnOn(std::int64_t hours = 0) {
        // ASSERT in this void helper returns only from turnOn, but still marks the test failed.
        ASSERT_EQ(mode->start(hours, 20, startTime), std::nullopt);
        forget();
    }
    void forget() {
        system->clearCalls();
        changes = 0;
        logMark = log.lines().size();
    }
    /// Log lines since the last forget().
    Lines newLines() const {
        Lines lines = log.lines();
        // The cast avoids mixing unsigned size_t with signed iterator arithmetic.
        return Lines(lines.begin() + static_cast<std::ptrdiff_t>(logMark), lines.end());
    }
    /// Lid mode stopped with sleep still off: the switch back is retried from now on.
    void makeRestorePending() {
        turnOn();
        // Makes the switch back fail, so stop leaves sleep off and the restore pending.
        system->sleepOnError = "sudo: a password is required";
        mode->stop(LidStopReason::owner);
        ASSERT_TRUE(mode->restorePending());
        forget();
    }
};

TEST(LidMode, UnavailableAsksForAnAdministratorOnlyOnAMacWithALid) {
    struct Case {
        bool lid;
        bool admin;
        std::optional<LidUnavailable> expected;
        Calls calls;
    };
    const Case cases[] = {
        {false, true, LidUnavailable::noLid, {"hasLid"}},
        {true, false, LidUnavailable::notAdmin, {"hasLid", "isAdmin"}},
        {true, true, std::nullopt, {"hasLid", "isAdmin"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.system->lid = c.lid;
        rig.system->admin = c.admin;
        EXPECT_EQ(rig.mode->unavailable(), c.expected);
        EXPECT_EQ(rig.system->calls, c.calls);
    }
}

// --- start ---------------------------------------------------------------------------------------

TEST(LidMode, StartRunsItsChecksInOrderAndStopsAtTheFirstRefusal) {
    // The reads every start makes before any sleep command.
    const Calls checks = {"battery", "thermal", "ruleAllowsCommands"};
    // head is taken by value, so each call builds a fresh list without touching checks.
    auto with = [](Calls head, const Calls& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        const char* name;
        std::function<void(FakeLidSystem&)> setUp;
        std::optional<LidStartRefusal> expected;
        Calls calls;
        Lines log;
    };
    const LidStartRefusal unconfirmed = LidStartRefusal::commandFailed("macOS did not confirm the change.");
    const Case cases[] = {
        // A floor of 5 is stored as 10.
        {"at the floor on battery",
         [](auto& s) {
             // A reading equal to the stored floor of 10 on battery is refused, so the floor
             // itself counts as too low.
             s.batteryReading = BatteryReading{10, true};
         },
         LidStartRefusal::lowBattery(10),
         {"battery"},
         {}},
        {"too hot",
         [](auto& s) { s.thermalLevel = ThermalLevel::critical; },
         LidStartRefusal::tooHot(),
         {"battery", "thermal"},
         {}},
        {"no rule file",
         [](auto& s) {
             // The file check is asked only after the rule refuses; no file means missing, and a
             // file present means rejected.
             s.ruleAllows = false;
             s.ruleFile = false;
         },
         LidStartRefusal::ruleMissing(),
         with(checks, {"ruleFileExists"}),
         {}},
        {"rule not accepted",
         [](auto& s) { s.ruleAllows = false; },
         LidStartRefusal::ruleRejected(),
         with(checks, {"ruleFileExists"}),
         {}},
        {"sleep-off command failed",
         [](auto& s) { s.sleepOffError = "sudo exited with 1"; },
         LidStartRefusal::commandFailed("sudo exited with 1"),
         with(checks, {"sleepDisabled", "beginGuard", "setSleepDisabled(true)", "endGuard"}),
         {"ERROR Could not turn off sleep with the lid closed: sudo exited with 1"}},
        {"flag still reads false",
         [](auto& s) { s.commandsSetFlag = false; },
         unconfirmed,
         with(checks, {"sleepDisabled", "beginGuard", "setSleepDisabled(true)", "sleepDisabled",
                       "setSleepDisabled(false)", "endGuard"}),
         {"ERROR pmset ran, but macOS still reports sleep enabled."}},
        {"flag unreadable after the command",
         [](auto& s) {
             // Successive sleepDisabled reads: off before the command, unreadable after it, which
             // start treats as unconfirmed and so switches sleep back on.
             s.flagReads = {false, std::nullopt};
         },
         unconfirmed,
         with(checks, {"sleepDisabled", "beginGuard", "setSleepDisabled(true)", "sleepDisabled",
                       "setSleepDisabled(false)", "endGuard"}),
         {"ERROR pmset ran, but macOS still reports sleep enabled."}},
        // Sleep was off before the start, so the failed start leaves it off.
        {"unconfirmed while already off",
         [](auto& s) {
             // Sleep was already off at the first read, so after the failure no
             // setSleepDisabled(false) is sent, though the guard still ends.
             s.flagReads = {true, std::nullopt};
         },
         unconfirmed,
         with(checks, {"sleepDisabled", "beginGuard", "setSleepDisabled(true)", "sleepDisabled", "endGuard"}),
         {"ERROR pmset ran, but macOS still reports sleep enabled."}},
        // Mains power and serious heat are no reasons to refuse.
        {"passes",
         [](auto& s) {
             // 5% on mains passes a floor of 10, and only critical heat refuses, not serious.
             s.batteryReading = BatteryReading{5, false};
             s.thermalLevel = ThermalLevel::serious;
         },
         std::nullopt,
         with(checks,
              {"sleepDisabled", "beginGuard", "setSleepDisabled(true)", "sleepDisabled", "lidClosed"}),
         {"INFO Lid mode on with no timer; sleeps at 10% battery."}},
        {"passes without a guard",
         [](auto& s) { s.guardSucceeds = false; },
         std::nullopt,
         with(checks,
              {"sleepDisabled", "beginGuard", "setSleepDisabled(true)", "sleepDisabled", "lidClosed"}),
         {"WARN Could not set up the lid-mode guard; the mode still works, but a crash would leave sleep off "
          "until "
          "Quorvel starts again.",
          "INFO Lid mode on with no timer; sleeps at 10% battery."}},
    };
    // Each case gets a fresh Rig. A refusal must leave the mode off with no change notice, and a
    // pass turns it on with exactly one notice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.setUp(*rig.system);
        EXPECT_EQ(rig.mode->start(0, 5, startTime), c.expected);
        EXPECT_EQ(rig.system->calls, c.calls);
        EXPECT_EQ(rig.log.lines(), c.log);
        EXPECT_EQ(rig.mode->isOn(), !c.expected);
        EXPECT_EQ(rig.changes, c.expected ? 0 : 1);
    }
}

TEST(LidMode, StartReportsWhetherItRunsWithoutAGuard) {
    Rig rig;
    // A guard that cannot be installed does not refuse the start; it only sets guardMissing, which
    // the stop clears.
    rig.system->guardSucceeds = false;
    rig.turnOn();
    EXPECT_TRUE(rig.mode->guardMissing());
    rig.mode->stop(LidStopReason::owner);
    EXPECT_FALSE(rig.mode->guardMissing());
}

TEST(LidMode, StartStoresAFloorOfAtLeastTen) {
    Rig rig;
    rig.system->batteryReading = BatteryReading{10, true};
    // The refused start has already stored the raised floor of 10.
    EXPECT_EQ(rig.mode->start(0, 5, startTime), LidStartRefusal::lowBattery(10));
    // The floor stored by the refused start stays: 11 % is above it.
    rig.system->batteryReading = BatteryReading{11, true};
    ASSERT_EQ(rig.mode->start(0, 5, startTime), std::nullopt);
    EXPECT_EQ(rig.log.lines(), Lines{"INFO Lid mode on with no timer; sleeps at 10% battery."});
}

TEST(LidMode, StartWhileOnChangesNothing) {
    Rig rig;
    rig.turnOn(2);
    // A second start neither reads nor writes anything, and the timer set two hours in by
    // turnOn(2) stays in place.
    EXPECT_EQ(rig.mode->start(5, 50, startTime.addingSeconds(hour)), std::nullopt);
    EXPECT_EQ(rig.system->calls, Calls{});
    EXPECT_EQ(rig.newLines(), Lines{});
    EXPECT_EQ(rig.changes, 0);
    EXPECT_EQ(rig.mode->state(), LidMode::State::on(startTime.addingSeconds(2 * hour)));
}

TEST(LidMode, StartEndsByTheGivenEndOrTheClampedHours) {
    const Date given = startTime.addingSeconds(1234.5);
    struct Case {
        const char* name;
        std::int64_t hours;
        // The outer nullopt means "use hours". An inner nullopt means "no timer", and it overrides
        // the hours.
        std::optional<std::optional<Date>> endsAt;
        std::optional<Date> until;
        const char* line;
    };
    // Hours are capped at eight and values of zero or less give no timer. Clock times are in UTC:
    // 14:07:09 plus 1234.5 s is 14:27:43.5, logged as 14:27.
    const Case cases[] = {
        {"twelve hours are eight", 12, std::nullopt, startTime.addingSeconds(8 * hour),
         "INFO Lid mode on until 22:07; sleeps at 20% battery."},
        {"three hours", 3, std::nullopt, startTime.addingSeconds(3 * hour),
         "INFO Lid mode on until 17:07; sleeps at 20% battery."},
        {"zero hours", 0, std::nullopt, std::nullopt,
         "INFO Lid mode on with no timer; sleeps at 20% battery."},
        {"negative hours", -2, std::nullopt, std::nullopt,
         "INFO Lid mode on with no timer; sleeps at 20% battery."},
        {"a given end wins", 3, std::optional<Date>(given), given,
         "INFO Lid mode on until 14:27; sleeps at 20% battery."},
        {"a given no-timer wins", 3, std::optional<Date>(), std::nullopt,
         "INFO Lid mode on with no timer; sleeps at 20% battery."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_EQ(rig.mode->start(c.hours, 20, startTime, c.endsAt), std::nullopt);
        EXPECT_EQ(rig.mode->state(), LidMode::State::on(c.until));
        // With no end, the guard is given LidSystem::distantFuture instead.
        EXPECT_EQ(rig.system->guardEnds, std::vector<Date>{c.until.value_or(LidSystem::distantFuture)});
        EXPECT_EQ(rig.log.lines(), Lines{c.line});
    }
}

TEST(LidMode, StartTakesOverSleepThatWasAlreadyOff) {
    Rig rig;
    // Sleep already off before the start is taken over: the start logs that, and the stop log adds
    // the takeover note.
    rig.system->sleepFlag = true;
    rig.turnOn();
    rig.mode->stop(LidStopReason::owner);
    EXPECT_EQ(
        rig.log.lines(),
        (Lines{
            "INFO Sleep with the lid closed was already off (another app or a manual pmset); lid mode takes "
            "it over and turns sleep back on when it ends.",
            "INFO Lid mode on with no timer; sleeps at 20% battery.",
            "INFO Lid mode off (owner). It had taken over lid sleep from another app or setting; that is "
            "off now too."}));
}

TEST(LidMode, StartWithTheLidClosedDarkensTheDisplayWhenDimming) {
    struct Case {
        bool dim;
        bool darkens;
        Calls actions;
    };
    // The third case asks to darken and the command runs but fails; the stop below must then skip
    // restoring.
    const Case cases[] = {
        {true, true, {"beginGuard", "setSleepDisabled(true)", "setInternalDisplayDark(true)"}},
        {false, true, {"beginGuard", "setSleepDisabled(true)"}},
        {true, false, {"beginGuard", "setSleepDisabled(true)", "setInternalDisplayDark(true)"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.system->closed = true;
        rig.system->darkenSucceeds = c.darkens;
        rig.mode->setDimDisplay(c.dim);
        ASSERT_EQ(rig.mode->start(0, 20, startTime), std::nullopt);
        EXPECT_EQ(rig.system->actions(), c.actions);
        // The stop restores only a display that was darkened.
        rig.system->clearCalls();
        rig.system->closed = false;
        rig.mode->stop(LidStopReason::owner);
        // Only a display that was both asked to darken and did darken is lit again at stop.
        EXPECT_EQ(rig.system->count("setInternalDisplayDark(false)"), c.dim && c.darkens ? 1 : 0);
    }
}

TEST(LidMode, StartWhileARestoreIsPendingNamesTheStateOfTheRule) {
    struct Case {
        bool ruleAllows;
        bool ruleFile;
        LidRuleState state;
        Calls calls;
    };
    const Case cases[] = {
        {true, true, LidRuleState::works, {"ruleAllowsCommands"}},
        {false, true, LidRuleState::rejected, {"ruleAllowsCommands", "ruleFileExists"}},
        {false, false, LidRuleState::missing, {"ruleAllowsCommands", "ruleFileExists"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.makeRestorePending();
        rig.system->ruleAllows = c.ruleAllows;
        rig.system->ruleFile = c.ruleFile;
        // 5% on battery would be refused, but the pending restore refuses first, so only the rule
        // checks run and the refusal names the rule's state.
        rig.system->batteryReading = BatteryReading{5, true};
        EXPECT_EQ(rig.mode->start(1, 20, startTime), LidStartRefusal::restoring(c.state));
        EXPECT_EQ(rig.system->calls, c.calls);
        EXPECT_EQ(rig.changes, 0);
        EXPECT_EQ(rig.newLines(), Lines{});
    }
}

// --- stop ----------------------------------------------------------------------------------------

TEST(LidMode, StopSwitchesSleepBackOnAndRecordsTheEndsLidModeMadeItself) {
    struct Case {
        LidStopReason reason;
        std::optional<LidStopReason> lastStop;
        Calls actions;
        std::optional<LidEnd::Reason> end;
    };
    // A normal stop switches sleep back on and then removes the guard.
    const Calls switchBack = {"setSleepDisabled(false)", "endGuard"};
    const Case cases[] = {
        {LidStopReason::owner, std::nullopt, switchBack, std::nullopt},
        {LidStopReason::quit, std::nullopt, switchBack, std::nullopt},
        {LidStopReason::autoOff, std::nullopt, switchBack, LidEnd::Reason::timer},
        {LidStopReason::timer, LidStopReason::timer, switchBack, LidEnd::Reason::timer},
        {LidStopReason::battery, LidStopReason::battery, switchBack, LidEnd::Reason::battery},
        {LidStopReason::thermal, LidStopReason::thermal, switchBack, LidEnd::Reason::heat},
        // Something else already put sleep back on: no command, but the guard goes.
        {LidStopReason::externalChange,
         LidStopReason::externalChange,
         {"endGuard"},
         LidEnd::Reason::changedOutside},
    };
    for (const auto& c : cases) {
        // toText of the reason doubles as the trace label and as the text inside the expected log
        // line.
        SCOPED_TRACE(std::string(toText(c.reason)));
        Rig rig;
        rig.turnOn();
        rig.mode->stop(c.reason);
        EXPECT_FALSE(rig.mode->isOn());
        EXPECT_EQ(rig.mode->lastStop(), c.lastStop);
        EXPECT_EQ(rig.system->actions(), c.actions);
        EXPECT_FALSE(rig.system->guardInstalled);
        EXPECT_EQ(rig.newLines(), Lines{"INFO Lid mode off (" + std::string(toText(c.reason)) + ")."});
        EXPECT_EQ(rig.changes, 1);
        std::optional<LidEnd> expectedEnd;
        if (c.end) {
            std::optional<std::int64_t> level;
            if (*c.end == LidEnd::Reason::battery)
                level = 20; // the floor, not a reading
            // The time comes from mode->now, that is wallClock, and sleepBackOn is true because
            // the switch back worked.
            expectedEnd = LidEnd{*c.end, rig.wallClock, true, level};
        }
        EXPECT_EQ(rig.mode->lastEnd(), expectedEnd);
    }
}

TEST(LidMode, StopForTheOwnerKeepsTheEarlierEnd) {
    Rig rig;
    rig.turnOn();
    rig.mode->stop(LidStopReason::thermal);
    auto heatEnd = rig.mode->lastEnd();
    rig.turnOn();
    // A new start clears lastStop but, as the next check shows, not lastEnd.
    EXPECT_EQ(rig.mode->lastStop(), std::nullopt);
    rig.wallClock = rig.wallClock.addingSeconds(600);
    rig.mode->stop(LidStopReason::owner);
    // An owner stop records no end of its own, so the heat end from before survives a second stop
    // ten minutes later.
    EXPECT_EQ(rig.mode->lastEnd(), heatEnd);
}

TEST(LidMode, StopWithTheLidClosedPutsTheMacToSleepExceptAtQuit) {
    struct Case {
        const char* name;
        LidStopReason reason;
        bool clamshell;
        bool sleepWorks;
        // nullopt means the lid cannot be read at stop; the mode falls back to the closed state it
        // saw at start.
        std::optional<bool> closedAtStop;
        Calls tail; // the calls after the switch back
        const char* line;
    };
    const char* sleeps = "INFO The lid is closed, so the Mac goes to sleep now.";
    const Case cases[] = {
        {"owner",
         LidStopReason::owner,
         false,
         true,
         true,
         {"endGuard", "clamshellAwake", "sleepNow"},
         sleeps},
        {"outside change",
         LidStopReason::externalChange,
         false,
         true,
         true,
         {"endGuard", "clamshellAwake", "sleepNow"},
         sleeps},
        {"unknown lid counts as last seen",
         LidStopReason::timer,
         false,
         true,
         std::nullopt,
         {"endGuard", "clamshellAwake", "sleepNow"},
         sleeps},
        {"quit", LidStopReason::quit, false, true, true, {"endGuard"}, nullptr},
        {"clamshell",
         LidStopReason::owner,
         true,
         true,
         true,
         {"endGuard", "clamshellAwake"},
         "INFO The lid is closed, but an external display and AC power keep the Mac awake (clamshell mode), "
         "so it "
         "does not sleep."},
        {"sleep refused",
         LidStopReason::owner,
         false,
         false,
         true,
         {"endGuard", "clamshellAwake", "sleepNow"},
         "WARN The lid is closed, but pmset sleepnow failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.system->closed = true;
        // Turning dimming off keeps darkening calls out of the tail being compared.
        rig.mode->setDimDisplay(false);
        rig.turnOn();
        rig.system->clamshell = c.clamshell;
        rig.system->sleepNowSucceeds = c.sleepWorks;
        rig.system->closed = c.closedAtStop;
        rig.mode->stop(c.reason);
        Calls calls = rig.system->calls;
        ASSERT_GE(calls.size(), c.tail.size());
        // Compares only the last tail.size() calls, after the switch back.
        EXPECT_EQ(Calls(calls.end() - static_cast<std::ptrdiff_t>(c.tail.size()), calls.end()), c.tail);
        EXPECT_EQ(rig.system->count("sleepNow"), c.reason == LidStopReason::quit || c.clamshell ? 0 : 1);
        Lines lines = rig.newLines();
        if (c.line) {
            // The first line is always "Lid mode off"; a closed lid adds a second line.
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[1], c.line);
        } else {
            EXPECT_EQ(lines.size(), 1u);
        }
    }
}

TEST(LidMode, StopRestoresADarkenedDisplayBeforeSwitchingSleepBackOn) {
    Rig rig;
    rig.system->closed = true;
    rig.turnOn();
    // Dimming is on unless a test turns it off, so starting with the lid closed darkens the
    // display.
    ASSERT_TRUE(rig.system->displayDark);
    rig.mode->stop(LidStopReason::owner);
    // The display is lit before sleep goes back on and the guard goes, and sleepNow comes last
    // because the lid is still closed.
    EXPECT_EQ(rig.system->actions(),
              (Calls{"setInternalDisplayDark(false)", "setSleepDisabled(false)", "endGuard", "sleepNow"}));
}

TEST(LidMode, AFailedSwitchBackKeepsTheGuardAndMarksTheRestorePending) {
    Rig rig;
    rig.system->sleepFlag = true; // taken over: the suffix is left out while sleep is not back on
    rig.turnOn();
    rig.system->sleepOnError = "sudo: a password is required";
    rig.mode->stop(LidStopReason::timer);
    // No endGuard: the guard stays so sleep can still be restored if Quorvel stops before the
    // retry succeeds.
    EXPECT_EQ(rig.system->actions(), Calls{"setSleepDisabled(false)"});
    EXPECT_TRUE(rig.system->guardInstalled);
    EXPECT_TRUE(rig.mode->restorePending());
    EXPECT_EQ(rig.mode->lastStop(), LidStopReason::failed);
    // The end carries sleepBackOn false, and no battery level because the reason is timer.
    EXPECT_EQ(rig.mode->lastEnd(), (LidEnd{LidEnd::Reason::timer, rig.wallClock, false, std::nullopt}));
    EXPECT_EQ(rig.newLines(),
              (Lines{"ERROR Could not turn sleep with the lid closed back on: sudo: a password is "
                     "required. Trying again every few seconds.",
                     "INFO Lid mode off (timer)."}));
}

TEST(LidMode, AnOutsideChangeDoesNotClaimTheTakeOver) {
    Rig rig;
    rig.system->sleepFlag = true;
    rig.turnOn();
    rig.mode->stop(LidStopReason::externalChange);
    // Even though sleep was taken over, the outside-change stop logs no takeover note.
    EXPECT_EQ(rig.newLines(), Lines{"INFO Lid mode off (externalChange)."});
}

TEST(LidMode, StopWhileOffDoesNothing) {
    Rig rig;
    // Stopping while off touches nothing: no calls, no log, no change notice.
    rig.mode->stop(LidStopReason::timer);
    EXPECT_EQ(rig.system->calls, Calls{});
    EXPECT_EQ(rig.log.lines(), Lines{});
    EXPECT_EQ(rig.changes, 0);
}

// --- tick ----------------------------------------------------------------------------------------

TEST(LidMode, TickStopsForTheFirstConditionOnlyAndAtMostOnce) {
    // Conditions in order of precedence; each case makes its own and every later one true.
    enum Condition { outside, timer, battery, heat, lid, none };
    struct Case {
        Condition first;
        std::optional<LidStopReason> stop;
    };
    const Case cases[] = {
        {outside, LidStopReason::externalChange},
        {timer, LidStopReason::timer},
        {battery, LidStopReason::battery},
        {heat, LidStopReason::thermal},
        {lid, std::nullopt},
        {none, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Rig rig;
        rig.turnOn(1);
        // Each <= check makes the chosen condition and every later one true, so the earliest true
        // condition must win.
        if (c.first <= outside)
            rig.system->sleepFlag = false;
        // At exactly the one-hour end the timer fires; one second earlier it does not.
        Date tickTime = startTime.addingSeconds(c.first <= timer ? hour : hour - 1);
        if (c.first <= battery)
            rig.system->batteryReading = BatteryReading{20, true};
        if (c.first <= heat)
            rig.system->thermalLevel = ThermalLevel::critical;
        if (c.first <= lid)
            rig.system->closed = true;

        rig.mode->tick(tickTime);

        EXPECT_EQ(rig.mode->isOn(), !c.stop);
        EXPECT_EQ(rig.mode->lastStop(), c.stop);
        Lines lines = rig.newLines();
        auto stops = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("INFO Lid mode off (");
        });
        EXPECT_EQ(stops, c.stop ? 1 : 0);
        // An outside change finds sleep already back on, so only the other stops send the
        // switch-back command.
        EXPECT_EQ(rig.system->count("setSleepDisabled(false)"),
                  c.stop && c.stop != LidStopReason::externalChange ? 1 : 0);
        EXPECT_EQ(rig.changes, c.stop ? 1 : 0);
        if (c.first == outside) {
            EXPECT_EQ(lines.front(), "WARN Sleep with the lid closed was turned back on by something else.");
        }
        if (c.first == lid) {
            // A closed lid does not stop the mode and fires no change notice; it only logs.
            EXPECT_EQ(lines, Lines{"INFO Lid closed: the Mac stays awake."});
        }
    }
}

TEST(LidMode, TickTakesAnUnreadableFlagAsNoOutsideChange) {
    Rig rig;
    rig.turnOn();
    // An unreadable flag counts as no outside change, and the tick goes on through battery,
    // thermal and lid in that order.
    rig.system->sleepFlag = std::nullopt;
    rig.mode->tick(startTime.addingSeconds(10));
    EXPECT_TRUE(rig.mode->isOn());
    EXPECT_EQ(rig.system->calls, (Calls{"sleepDisabled", "battery", "thermal", "lidClosed"}));
}

TEST(LidMode, TickEndsABatteryRunWithTheFloorAsItsLevel) {
    Rig rig;
    rig.turnOn();
    // The floor is raised to 10, so 11% keeps the mode on and 7% stops it.
    rig.mode->setBatteryFloor(5); // stored as 10
    rig.system->batteryReading = BatteryReading{11, true};
    rig.mode->tick(startTime);
    EXPECT_TRUE(rig.mode->isOn());
    rig.system->batteryReading = BatteryReading{7, true};
    rig.mode->tick(startTime);
    ASSERT_TRUE(rig.mode->lastEnd());
    // The end records the floor of 10, not the reading of 7.
    EXPECT_EQ(rig.mode->lastEnd()->batteryLevel, 10);
}

TEST(LidMode, TickFollowsTheLidWithTheDisplay) {
    Rig rig;
    rig.turnOn();
    // Sets the lid state, ticks, and returns only the commands of that tick.
    auto lidTo = [&](std::optional<bool> closed) {
        rig.system->clearCalls();
        rig.system->closed = closed;
        rig.mode->tick(startTime);
        return rig.system->actions();
    };
    EXPECT_EQ(lidTo(true), Calls{"setInternalDisplayDark(true)"});
    EXPECT_EQ(lidTo(true), Calls{});
    // An unknown lid keeps the last known state, so the next open still counts as a change.
    EXPECT_EQ(lidTo(std::nullopt), Calls{}); // unknown changes nothing
    EXPECT_EQ(lidTo(false), Calls{"setInternalDisplayDark(false)"});
    // A failed darkening leaves the display counted as lit.
    rig.system->darkenSucceeds = false;
    EXPECT_EQ(lidTo(true), Calls{"setInternalDisplayDark(true)"});
    // The failed darkening left the display counted as lit, so opening the lid sends nothing.
    EXPECT_EQ(lidTo(false), Calls{});
    // Without dimming a closed lid leaves the display alone.
    rig.system->darkenSucceeds = true;
    rig.mode->setDimDisplay(false);
    EXPECT_EQ(lidTo(true), Calls{});
    EXPECT_EQ(lidTo(false), Calls{});
    // Lid and display changes log a line each time but fire no change notice.
    EXPECT_EQ(rig.changes, 0);
    EXPECT_EQ(rig.newLines(), (Lines{"INFO Lid closed: the Mac stays awake.", "INFO Lid opened.",
                                     "INFO Lid closed: the Mac stays awake.", "INFO Lid opened.",
                                     "INFO Lid closed: the Mac stays awake.", "INFO Lid opened."}));
}

TEST(LidMode, DimmingChangesTakeEffectAtOnceWhileTheLidIsClosed) {
    Rig rig;
    rig.mode->setDimDisplay(true); // off: nothing to darken
    EXPECT_EQ(rig.system->calls, Calls{});
    rig.system->closed = true;
    // Dimming is turned off before the start, so starting with the lid closed darkens nothing
    // until dimming is turned on again below.
    rig.mode->setDimDisplay(false);
    rig.turnOn();
    rig.mode->setDimDisplay(true);
    EXPECT_EQ(rig.system->actions(), Calls{"setInternalDisplayDark(true)"});
    rig.mode->setDimDisplay(false);
    EXPECT_EQ(rig.system->actions(),
              (Calls{"setInternalDisplayDark(true)", "setInternalDisplayDark(false)"}));
    EXPECT_FALSE(rig.system->displayDark);
}

// --- restore retry -------------------------------------------------------------------------------

TEST(LidMode, RetryWhileSwitchingBackStillFailsIsSilent) {
    Rig rig;
    rig.makeRestorePending();
    rig.system->batteryReading = BatteryReading{5, true};
    rig.mode->tick(startTime);
    // Nothing but the retry runs while a restore is pending.
    EXPECT_EQ(rig.system->calls, (Calls{"sleepDisabled", "setSleepDisabled(false)"}));
    EXPECT_TRUE(rig.mode->restorePending());
    EXPECT_EQ(rig.mode->lastStop(), LidStopReason::failed);
    EXPECT_EQ(rig.newLines(), Lines{});
    EXPECT_EQ(rig.changes, 0);
}

TEST(LidMode, RetryThatSucceedsClearsTheFailureAndRemovesTheGuard) {
    struct Case {
        const char* name;
        std::optional<bool> flag;
        std::optional<bool> closed;
        Calls calls;
    };
    // Sleep reads as still off, or cannot be read, so the command is resent. When it already reads
    // back on, only the guard is removed. A closed lid then puts the Mac to sleep.
    const Case cases[] = {
        {"command works", true, false, {"sleepDisabled", "setSleepDisabled(false)", "endGuard", "lidClosed"}},
        {"flag unreadable",
         std::nullopt,
         false,
         {"sleepDisabled", "setSleepDisabled(false)", "endGuard", "lidClosed"}},
        {"already back on", false, false, {"sleepDisabled", "endGuard", "lidClosed"}},
        {"lid closed",
         true,
         true,
         {"sleepDisabled", "setSleepDisabled(false)", "endGuard", "lidClosed", "clamshellAwake", "sleepNow"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.turnOn();
        rig.system->sleepOnError = "sudo: a password is required";
        rig.mode->stop(LidStopReason::battery);
        rig.forget();
        rig.system->sleepOnError.reset();
        rig.system->sleepFlag = c.flag;
        rig.system->closed = c.closed;

        rig.mode->tick(startTime);

        EXPECT_EQ(rig.system->calls, c.calls);
        EXPECT_FALSE(rig.mode->restorePending());
        EXPECT_EQ(rig.mode->lastStop(), std::nullopt);
        ASSERT_TRUE(rig.mode->lastEnd());
        // The end from the failed stop is updated to say sleep is back on.
        EXPECT_TRUE(rig.mode->lastEnd()->sleepBackOn);
        EXPECT_FALSE(rig.system->guardInstalled);
        EXPECT_EQ(rig.newLines().front(), "INFO Sleep with the lid closed is back on.");
        EXPECT_EQ(rig.changes, 1);
        // Once restored, a start is no longer refused.
        rig.system->closed = false;
        EXPECT_EQ(rig.mode->start(0, 20, startTime), std::nullopt);
    }
}

// --- launch recovery -----------------------------------------------------------------------------

TEST(LidMode, RecoveryAtLaunchFinishesWhatAnEarlierSessionLeft) {
    const char* warning = "WARN An earlier lid session did not end (Quorvel quit unexpectedly or the Mac "
                          "restarted); turning sleep back on.";
    struct Case {
        const char* name;
        bool stale;
        std::optional<bool> flag;
        std::optional<std::string> error;
        bool result;
        Calls calls;
        Lines log;
    };
    const Case cases[] = {
        // The brightness comes back even when the guard agent already cleaned up.
        {"clean",
         false,
         true,
         std::nullopt,
         true,
         {"staleSession", "restoreSavedBrightness", "endGuard"},
         {}},
        {"stale, sleep off",
         true,
         true,
         std::nullopt,
         true,
         {"staleSession", "restoreSavedBrightness", "sleepDisabled", "setSleepDisabled(false)", "endGuard"},
         {warning}},
        {"stale, sleep already on",
         true,
         false,
         std::nullopt,
         true,
         {"staleSession", "restoreSavedBrightness", "sleepDisabled", "endGuard"},
         {warning}},
        // An unreadable flag is no proof that sleep is back on.
        {"stale, flag unreadable",
         true,
         std::nullopt,
         std::nullopt,
         true,
         {"staleSession", "restoreSavedBrightness", "sleepDisabled", "setSleepDisabled(false)", "endGuard"},
         {warning}},
        {"stale, switch back fails",
         true,
         std::nullopt,
         "sudo exited with 1",
         false,
         {"staleSession", "restoreSavedBrightness", "sleepDisabled", "setSleepDisabled(false)"},
         {warning,
          "ERROR Could not turn sleep back on: sudo exited with 1. The guard stays and tries again."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.system->stale = c.stale;
        rig.system->sleepFlag = c.flag;
        rig.system->sleepOnError = c.error;
        // A false result means sleep could not be switched back on: the guard stays, the restore
        // goes pending, and one change notice fires.
        EXPECT_EQ(rig.mode->recoverAtLaunch(), c.result);
        EXPECT_EQ(rig.system->calls, c.calls);
        EXPECT_EQ(rig.log.lines(), c.log);
        EXPECT_EQ(rig.mode->restorePending(), !c.result);
        EXPECT_EQ(rig.mode->lastStop(), c.result ? std::nullopt : std::optional(LidStopReason::failed));
        EXPECT_EQ(rig.changes, c.result ? 0 : 1);
    }
}

TEST(LidMode, AFailedRecoveryIsRetriedByTheTick) {
    Rig rig;
    rig.system->stale = true;
    rig.system->sleepFlag = true;
    rig.system->sleepOnError = "sudo exited with 1";
    ASSERT_FALSE(rig.mode->recoverAtLaunch());
    // The rule works, so the refusal names it as working while the restore is pending.
    EXPECT_EQ(rig.mode->start(0, 20, startTime), LidStartRefusal::restoring(LidRuleState::works));
    rig.system->sleepOnError.reset();
    rig.forget();
    rig.mode->tick(startTime);
    EXPECT_FALSE(rig.mode->restorePending());
    // A launch recovery records no lid end, so even after the retry succeeds there is nothing to
    // show.
    EXPECT_EQ(rig.mode->lastEnd(), std::nullopt);
    EXPECT_EQ(rig.system->actions(), (Calls{"setSleepDisabled(false)", "endGuard"}));
}

// --- timer changes -------------------------------------------------------------------------------

TEST(LidMode, SetTimerRewritesTheGuardOnlyForANewEnd) {
    Rig rig;
    rig.mode->setTimer(2, startTime);
    // While off, a timer change does nothing.
    EXPECT_EQ(rig.system->calls, Calls{}); // off

    rig.turnOn(0);
    // Zero hours while already without a timer is no new end: no guard rewrite and no notice.
    rig.mode->setTimer(0, startTime);
    EXPECT_EQ(rig.system->calls, Calls{});
    EXPECT_EQ(rig.changes, 0);

    const Date later = startTime.addingSeconds(600);
    // Twenty hours are capped at eight from later (14:17:09 UTC), giving 22:17.
    rig.mode->setTimer(20, later);
    EXPECT_EQ(rig.mode->state(), LidMode::State::on(later.addingSeconds(8 * hour)));
    EXPECT_EQ(rig.system->guardEnds, std::vector<Date>{later.addingSeconds(8 * hour)});

    // The guard update fails, yet the state still takes the new end; the failure only sets
    // guardMissing and logs a warning.
    rig.system->guardSucceeds = false;
    rig.mode->setTimer(-1, later);
    EXPECT_EQ(rig.mode->state(), LidMode::State::on(std::nullopt));
    EXPECT_EQ(rig.system->guardEnds.back(), LidSystem::distantFuture);
    EXPECT_TRUE(rig.mode->guardMissing());

    rig.system->guardSucceeds = true;
    rig.mode->setTimer(1, later);
    EXPECT_FALSE(rig.mode->guardMissing());
    // Three timer changes produced a new end, so three notices fire; the first setTimer(0) fired
    // none.
    EXPECT_EQ(rig.changes, 3);
    EXPECT_EQ(rig.newLines(), (Lines{"INFO Lid mode now ends at 22:17.",
                                     "WARN Could not update the lid-mode guard for the new time.",
                                     "INFO Lid mode now has no timer.", "INFO Lid mode now ends at 15:17."}));
}

TEST(LidMode, ClockIsHoursAndMinutesInTheCalendarsZone) {
    // Both locales give 24-hour HH:mm. Kolkata is UTC+5:30, so 14:07 UTC reads 19:37.
    EXPECT_EQ(LidMode::clock(startTime, Calendar("UTC", "en_US")), "14:07");
    EXPECT_EQ(LidMode::clock(startTime, Calendar("Asia/Kolkata", "de_DE")), "19:37");
}

} // namespace
