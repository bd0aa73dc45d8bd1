/*
 * Checks Presentation, which turns an engine snapshot, an optional deadline, an optional timer
 * stop time and a calendar into what is shown: a look, a title, a status line and an optional
 * callout. Static helpers give the icon name and tooltip from the snapshot alone, and write the
 * running time as a clock and as a sentence. Rows are matched in priority order and the first
 * match decides. Paused beats a failed keep-awake request, which beats locked, the problem rows
 * and active. Times of day follow the calendar's zone and locale.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "QuorvelCore/Support/AppSettings.hpp"
#include "QuorvelCore/Support/Calendar.hpp"
#include "QuorvelCore/Support/Presentation.hpp"
#include "QuorvelCore/Support/SystemNames.hpp"

namespace {

using quorvel::AppSettings;
using quorvel::Calendar;
using quorvel::Date;
using quorvel::EngineSnapshot;
using quorvel::EngineState;
using quorvel::Presentation;
using quorvel::ProblemReason;
using quorvel::SystemNames;
using Look = Presentation::Look;
using Action = Presentation::Action;
using Callout = Presentation::Callout;

// 2024-03-05 15:45:30 UTC and 2024-03-05 09:05:00 UTC.
const Date deadline = Date::fromUnix(1709653530);
const Date timerStop = Date::fromUnix(1709629500);
const Calendar utc("UTC", "en_US");

// By default, settings are empty and the calendar is UTC in en_US, so a deadline reads as 3:45 PM.
Presentation present(const EngineSnapshot& snapshot, std::optional<Date> activeUntil = std::nullopt,
                     std::optional<Date> stoppedByTimerAt = std::nullopt, const Calendar& calendar = utc) {
    return Presentation(snapshot, AppSettings{}, activeUntil, stoppedByTimerAt, calendar);
}

// Builds a snapshot from the three fields the rows depend on and leaves the rest at their
// defaults.
EngineSnapshot snapshot(EngineState state, ProblemReason problem = ProblemReason::none,
                        bool keepAwakeFailed = false) {
    EngineSnapshot result;
    result.state = state;
    result.problem = problem;
    result.keepAwakeFailed = keepAwakeFailed;
    return result;
}

// The failed callout has its flag set and no action. The unregistered callout below offers
// checkAgain.
const Callout failedCallout{true, "Couldn\u2019t keep your Mac awake",
                            "Something went wrong. Restart Quorvel, or see the log for details.",
                            std::nullopt};
const Callout unregisteredCallout{
    false, "Movement couldn\u2019t be confirmed",
    "macOS didn\u2019t register the movement. Another app may be blocking input.", Action::checkAgain};

// Tests here change the global pane name in SystemNames. TearDown restores olderAccessibility so
// that no later test sees the changed name.
class PresentationRows : public testing::Test {
protected:
    void TearDown() override { SystemNames::setAccessibility(std::string(SystemNames::olderAccessibility)); }
};

TEST_F(PresentationRows, FirstMatchingRowDecidesWhatIsShown) {
    // This pane name ends up quoted in accessCallout's text.
    SystemNames::setAccessibility("Assistive Control");
    auto withOpenSettings = failedCallout;
    // When access is missing and keep-awake has also failed, the failed callout is shown with
    // openSettings as its action.
    withOpenSettings.action = Action::openSettings;
    const Callout accessCallout{false, "Movement couldn\u2019t be confirmed",
                                "Quorvel needs \u201CAssistive Control\u201D to move the cursor.",
                                Action::openSettings};
    const std::string lockedLine = "Paused until you unlock.\nYour status may change.";
    const std::string canSleep = "Screen can sleep, status may change.";
    const std::string staysAwake = "Screen stays awake, status may change.";
    const std::string awakeAndPresent = "Screen stays awake, you don\u2019t go idle.";

    struct Case {
        const char* what;
        EngineSnapshot snapshot;
        std::optional<Date> activeUntil;
        std::optional<Date> stoppedByTimerAt;
        Look look;
        std::string title;
        std::string line;
        std::optional<Callout> callout;
    };
    // Each case names its row. A deadline or timer stop given to a row that does not use it shows
    // that the row ignores it.
    const Case cases[] = {
        // Paused wins over a failed keep-awake request; the deadline is ignored.
        {"paused", snapshot(EngineState::paused), std::nullopt, std::nullopt, Look::paused, "Paused",
         canSleep, std::nullopt},
        {"paused with keep-awake failed",
         snapshot(EngineState::paused, ProblemReason::accessibilityMissing, true), deadline, std::nullopt,
         Look::paused, "Paused", canSleep, std::nullopt},
        {"paused by the timer", snapshot(EngineState::paused, ProblemReason::none, true), deadline, timerStop,
         Look::paused, "Paused", "Turned off at 9:05\u202FAM by the timer.", std::nullopt},
        // A failed keep-awake request or a stopped engine.
        {"active with keep-awake failed", snapshot(EngineState::active, ProblemReason::none, true), deadline,
         timerStop, Look::stopped, "Stopped", canSleep, failedCallout},
        {"locked with keep-awake failed", snapshot(EngineState::locked, ProblemReason::none, true),
         std::nullopt, std::nullopt, Look::stopped, "Stopped", canSleep, failedCallout},
        {"access missing with keep-awake failed",
         snapshot(EngineState::problem, ProblemReason::accessibilityMissing, true), std::nullopt,
         std::nullopt, Look::stopped, "Stopped", canSleep, withOpenSettings},
        {"stopped", snapshot(EngineState::stopped), std::nullopt, std::nullopt, Look::stopped, "Stopped",
         canSleep, failedCallout},
        // A problem of a locked screen looks exactly like locked.
        {"locked", snapshot(EngineState::locked), deadline, std::nullopt, Look::locked, "Screen locked",
         lockedLine, std::nullopt},
        {"problem screen locked", snapshot(EngineState::problem, ProblemReason::screenLocked), deadline,
         std::nullopt, Look::locked, "Screen locked", lockedLine, std::nullopt},
        // Access missing keeps the active look and names the pane as the system does.
        {"access missing", snapshot(EngineState::problem, ProblemReason::accessibilityMissing), std::nullopt,
         std::nullopt, Look::active, "Active", staysAwake, accessCallout},
        {"access missing with a deadline",
         snapshot(EngineState::problem, ProblemReason::accessibilityMissing), deadline, timerStop,
         Look::active, "Active until 3:45\u202FPM", staysAwake, accessCallout},
        // Movement not registered.
        {"problem none", snapshot(EngineState::problem, ProblemReason::none), std::nullopt, std::nullopt,
         Look::active, "Active", staysAwake, unregisteredCallout},
        {"problem unknown", snapshot(EngineState::problem, ProblemReason::unknown), deadline, std::nullopt,
         Look::active, "Active until 3:45\u202FPM", staysAwake, unregisteredCallout},
        // Waiting for idle is shown exactly like active.
        {"active", snapshot(EngineState::active), std::nullopt, timerStop, Look::active, "Active",
         awakeAndPresent, std::nullopt},
        {"active with a deadline", snapshot(EngineState::active), deadline, std::nullopt, Look::active,
         "Active until 3:45\u202FPM", awakeAndPresent, std::nullopt},
        {"waiting for idle", snapshot(EngineState::waitingForIdle), deadline, std::nullopt, Look::active,
         "Active until 3:45\u202FPM", awakeAndPresent, std::nullopt},
    };
    for (const auto& c : cases) {
        // present uses the default calendar, so the expected times are in UTC and en_US.
        Presentation shown = present(c.snapshot, c.activeUntil, c.stoppedByTimerAt);
        EXPECT_EQ(shown.look(), c.look) << c.what;
        EXPECT_EQ(shown.title(), c.title) << c.what;
        EXPECT_EQ(shown.line(), c.line) << c.what;
        EXPECT_EQ(shown.callout(), c.callout) << c.what;
        // The screen stays awake exactly when the look is active.
        EXPECT_EQ(shown.screenStaysAwake(), c.look == Look::active) << c.what;
    }
}

TEST_F(PresentationRows, LockedProblemIsShownExactlyLikeLocked) {
    // Whole Presentations compare equal: a locked-screen problem is the same as locked, and
    // waitingForIdle is the same as active.
    EXPECT_EQ(present(snapshot(EngineState::problem, ProblemReason::screenLocked), deadline),
              present(snapshot(EngineState::locked), deadline));
    EXPECT_EQ(present(snapshot(EngineState::waitingForIdle), deadline),
              present(snapshot(EngineState::active), deadline));
}

TEST_F(PresentationRows, CalloutNamesThePaneAsTheSystemNamesItWhenBuilt) {
    auto missing = snapshot(EngineState::problem, ProblemReason::accessibilityMissing);
    // The callout reads the pane name from SystemNames when it is built, so changing the name
    // changes the next Presentation.
    EXPECT_EQ(present(missing).callout()->text,
              "Quorvel needs \u201CAccessibility\u201D to move the cursor.");
    SystemNames::setAccessibility("Control your Mac");
    EXPECT_EQ(present(missing).callout()->text,
              "Quorvel needs \u201CControl your Mac\u201D to move the cursor.");
}

TEST_F(PresentationRows, TimesOfDayFollowTheCalendarsZoneAndLocale) {
    // Berlin is one hour ahead in March and uses 24-hour times: 15:45 UTC shows as 16:45 and 09:05
    // as 10:05.
    Calendar berlin("Europe/Berlin", "de_DE");
    EXPECT_EQ(present(snapshot(EngineState::active), deadline, std::nullopt, berlin).title(),
              "Active until 16:45");
    EXPECT_EQ(present(snapshot(EngineState::paused), std::nullopt, timerStop, berlin).line(),
              "Turned off at 10:05 by the timer.");
    // New York is five hours behind in March: 15:45 UTC shows as 10:45 AM.
    Calendar newYork("America/New_York", "en_US");
    EXPECT_EQ(present(snapshot(EngineState::active), deadline, std::nullopt, newYork).title(),
              "Active until 10:45\u202FAM");
}

TEST_F(PresentationRows, SettingsDoNotChangeWhatIsShown) {
    AppSettings changed;
    changed.enabled = false;
    changed.cursorMovement = false;
    changed.autoOffHours = 8;
    changed.autoOffUntil = deadline;
    changed.autoOffStoppedAt = timerStop;
    changed.keepScreenOnWhileLocked = true;
    changed.showMenuBarIcon = false;
    // Every state, problem and failure combination is tried with all settings changed, and each
    // must equal the result with default settings.
    for (EngineState state : quorvel::allCases<EngineState>()) {
        for (ProblemReason problem : quorvel::allCases<ProblemReason>()) {
            for (bool failed : {false, true}) {
                auto shot = snapshot(state, problem, failed);
                EXPECT_EQ(Presentation(shot, changed, deadline, timerStop, utc),
                          Presentation(shot, AppSettings{}, deadline, timerStop, utc))
                    << quorvel::toText(state) << " " << quorvel::toText(problem) << " " << failed;
            }
        }
    }
}

// The icon name and tooltip follow the same priority as the rows, and both are worked out from the
// snapshot alone.
TEST(PresentationIcon, NameAndTooltipFollowTheSameOrder) {
    struct Case {
        const char* what;
        EngineSnapshot snapshot;
        const char* iconName;
        const char* tooltip;
    };
    const Case cases[] = {
        {"paused", snapshot(EngineState::paused), "menubar-paused", "Quorvel \u2014 Paused"},
        {"paused with keep-awake failed", snapshot(EngineState::paused, ProblemReason::none, true),
         "menubar-paused", "Quorvel \u2014 Paused"},
        {"active with keep-awake failed", snapshot(EngineState::active, ProblemReason::none, true),
         "menubar-problem", "Quorvel \u2014 Needs attention"},
        {"locked with keep-awake failed", snapshot(EngineState::locked, ProblemReason::none, true),
         "menubar-problem", "Quorvel \u2014 Needs attention"},
        {"stopped", snapshot(EngineState::stopped), "menubar-problem", "Quorvel \u2014 Needs attention"},
        {"locked", snapshot(EngineState::locked), "menubar-paused", "Quorvel \u2014 Screen locked"},
        {"problem screen locked", snapshot(EngineState::problem, ProblemReason::screenLocked),
         "menubar-paused", "Quorvel \u2014 Screen locked"},
        {"access missing", snapshot(EngineState::problem, ProblemReason::accessibilityMissing),
         "menubar-problem", "Quorvel \u2014 Needs attention"},
        {"problem none", snapshot(EngineState::problem, ProblemReason::none), "menubar-problem",
         "Quorvel \u2014 Needs attention"},
        {"problem unknown", snapshot(EngineState::problem, ProblemReason::unknown), "menubar-problem",
         "Quorvel \u2014 Needs attention"},
        {"active", snapshot(EngineState::active), "menubar-on", "Quorvel \u2014 Active"},
        {"waiting for idle", snapshot(EngineState::waitingForIdle), "menubar-on", "Quorvel \u2014 Active"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Presentation::iconName(c.snapshot), c.iconName) << c.what;
        EXPECT_EQ(Presentation::tooltip(c.snapshot), c.tooltip) << c.what;
    }
}

// A start with a fraction of a second, so that whole seconds are cut, not rounded.
const Date start{700000000.25};

// Whole seconds are cut. Below an hour the clock is m:ss, and from 3600 s on it is h:mm:ss, with
// hours never wrapped at 24. Negative intervals and a missing start give 0:00.
TEST(PresentationElapsed, WritesTheRunningTimeAsAClock) {
    struct Case {
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0:00"},
        {0.99, "0:00"},
        {59.9, "0:59"},
        {75, "1:15"},
        {75.9, "1:15"},
        {600, "10:00"},
        {3599, "59:59"},
        {3599.99, "59:59"},
        {3600, "1:00:00"},
        {3725, "1:02:05"},
        {36000, "10:00:00"},
        {360000, "100:00:00"},
        // A start in the future counts as no time at all.
        {-0.5, "0:00"},
        {-30, "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Presentation::elapsed(start, start.addingSeconds(c.seconds)), c.expected) << c.seconds;
    EXPECT_EQ(Presentation::elapsed(std::nullopt, start), "0:00");
    // An absurd interval saturates instead of overflowing.
    EXPECT_EQ(Presentation::elapsed(Date{0}, Date{1e30}), "2562047788015215:30:07");
}

// Each unit is singular at 1 and plural otherwise. Minutes appear from 60 s on, and from an hour
// on minutes always appear even when there are none. Negative intervals speak as 0 seconds.
TEST(PresentationElapsed, SpeaksTheRunningTimeAsASentence) {
    struct Case {
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, "Running for 0 seconds"},
        {1, "Running for 1 second"},
        {1.9, "Running for 1 second"},
        {59, "Running for 59 seconds"},
        {60, "Running for 1 minute 0 seconds"},
        {61, "Running for 1 minute 1 second"},
        {125, "Running for 2 minutes 5 seconds"},
        {3599, "Running for 59 minutes 59 seconds"},
        // From an hour on the minutes are always said, even none.
        {3600, "Running for 1 hour 0 minutes 0 seconds"},
        {3601, "Running for 1 hour 0 minutes 1 second"},
        {3725, "Running for 1 hour 2 minutes 5 seconds"},
        {7261, "Running for 2 hours 1 minute 1 second"},
        {-10, "Running for 0 seconds"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Presentation::spoken(start, start.addingSeconds(c.seconds)), c.expected) << c.seconds;
    // Without a start the sentence is empty, unlike the clock form, which writes 0:00.
    EXPECT_EQ(Presentation::spoken(std::nullopt, start), "");
}

} // namespace
