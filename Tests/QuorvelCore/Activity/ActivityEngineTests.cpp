/*
 * Tests ActivityEngine through a Rig of fakes, where time is engine seconds counted from t0. Each
 * test builds a fresh Rig and drives the engine through start, apply, checkNow, screenLockChanged,
 * systemDidWake or stop. It then advances the fake clock with runUntil, either to a time or until
 * a predicate holds. Afterwards it reads what went out (posted times, sentCount), what was logged
 * (count, linesStarting, messages, lines) and what state snapshots were published. Each Rig is
 * fresh, so no test shares clock, log or fake state with another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineFakes.hpp"
#include "QuorvelCore/Activity/ActivityEngine.hpp"

namespace quorvel {
namespace {

using fakes::FakeMac;
using fakes::Rig;
using fakes::SentInput;
using fakes::TestLog;
using Kind = SentInput::Kind;

// The owner's last input and the engine's start; the fake system's engine times are counted from here.
constexpr double t0 = 1000;

// Expected first log line for pulsesOnly(); tests compare whole logs against it or count it to see
// a restart.
constexpr const char* startedLine =
    "INFO Activity engine started: on, cursor movement off, start after 2 min without "
    "input, one pulse every 1 min, screen may turn off while locked, cursor back by "
    "click.";
// Logged once, when the second consecutive miss switches the engine to the Shift key; later misses
// reach the Shift key without repeating it.
constexpr const char* twoMissesLine = "WARN Two pulses in a row did not register; trying the Shift key.";
// Problem line for ProblemReason::accessibilityMissing; shared by the diagnosis, access-loss and
// checkNow tests.
constexpr const char* accessMissingLine =
    "WARN Movement couldn't be confirmed: Accessibility access is off, so macOS "
    "drops the cursor movement from Quorvel.";
// Problem line for ProblemReason::unknown, reached when the Shift tap also goes unconfirmed and
// nothing more specific is found.
constexpr const char* unregisteredLine =
    "WARN Movement couldn't be confirmed: macOS did not register the input; another app may be blocking it.";
// Logged when a confirmed pulse clears a problem of reason unknown; the access case logs its own
// line instead.
constexpr const char* confirmedAgainLine = "INFO Movement is confirmed again; the problem is cleared.";

/// Enabled, invisible pulses only, threshold 2 min, display off while locked, cursor back by click.
EngineSettings pulsesOnly() {
    // Aggregate order as used below: enabled, cursor movement, idle threshold in seconds, keep the
    // screen on while locked, cursor exit.
    return {true, false, 120, false, CursorExit::click};
}

// Pulses and their checks

TEST(ActivityEngine, PulsesAtTheIdleThresholdThenEveryPulseInterval) {
    // The owner's last input is at t0, so the first pulse comes at t0 + 120 (the threshold) and
    // then every 60 s: 180, 240 and 300 all fall before t0 + 301.
    Rig rig;
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 301);

    auto times = rig.posted(Kind::nudge);
    const std::vector<double> expected{t0 + 120, t0 + 180, t0 + 240, t0 + 300};
    ASSERT_EQ(times.size(), expected.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], expected[i], 1e-9) << "pulse " << i + 1;
    EXPECT_EQ(rig.sentCount(Kind::shiftTap), 0u);
    // The cursor sits at 400,300, left of the middle, so the nudge amount is +1 (right).
    EXPECT_EQ(rig.mac.input->of(Kind::nudge)[0].point, (ScreenPoint{400, 300}));
    EXPECT_EQ(rig.mac.input->of(Kind::nudge)[0].amount, 1); // towards the display's middle
    // Before pulse 1 the idle time is the whole threshold, 120000 ms. At the 150 ms look it reads
    // 150 ms, because the engine's own nudge registered as input.
    EXPECT_EQ(
        rig.log.count("INFO Pulse 1: cursor right and back, idle 120000 ms -> 150 ms (checked after 150 ms; "
                      "hid): confirmed; cursor 400.0,300.0 -> 400.0,300.0"),
        1);
    // Pulse 2 starts from 60000 ms of idle: the idle clock restarted at pulse 1, not at t0.
    EXPECT_EQ(
        rig.log.count("INFO Pulse 2: cursor right and back, idle 60000 ms -> 150 ms (checked after 150 ms; "
                      "hid): confirmed; cursor 400.0,300.0 -> 400.0,300.0"),
        1);
    EXPECT_EQ(rig.engine.state().state, EngineState::active);
    // lastConfirmedPulse is the wall time of the last check, the pulse at t0 + 300 plus the 150 ms
    // look, i.e. t0 + 300.15.
    EXPECT_EQ(rig.engine.state().lastConfirmedPulse, rig.mac.clock->wallAtZero.addingSeconds(t0 + 300.15));
}

// A registered nudge is judged at the 150 ms look. An unregistered one is judged only at the late
// look 2500 ms after sending, where idle reads 122500 ms. runUntil(t0 + 123) covers that 122.5 s
// look.
TEST(ActivityEngine, ChecksEarlyWhenRegisteredAndLateAfterSendingWhenNot) {
    struct Case {
        bool registers;
        const char* line;
    };
    const Case cases[] = {
        {true, "INFO Pulse 1: cursor left and back, idle 120000 ms -> 150 ms (checked after 150 ms; hid): "
               "confirmed; "
               "cursor 1000.0,300.0 -> 1000.0,300.0"},
        {false,
         "INFO Pulse 1: cursor left and back, idle 120000 ms -> 122500 ms (checked after 2500 ms; hid): not "
         "confirmed (1 in a row); cursor 1000.0,300.0 -> 1000.0,300.0"},
    };
    for (const auto& c : cases) {
        Rig rig;
        // With the cursor at x = 1000, right of the middle, the nudge amount becomes -1.
        rig.mac.cursor->point = ScreenPoint{1000, 300}; // right of the middle: the nudge goes left
        if (!c.registers)
            rig.mac.input->unregistered = {Kind::nudge};
        rig.engine.start(pulsesOnly());
        rig.runUntil(t0 + 123);

        EXPECT_EQ(rig.mac.input->of(Kind::nudge).at(0).amount, -1);
        EXPECT_EQ(rig.linesStarting("INFO Pulse "), std::vector<std::string>{c.line}) << c.registers;
    }
}

// Both kinds go unconfirmed. Pulse 1 misses at its late look (122.5), pulse 2 misses at 182.5 and
// the Shift tap goes out there. The tap is judged at 185, which sets the problem with reason
// unknown.
TEST(ActivityEngine, FallsBackToShiftAfterTwoMissedPulses) {
    Rig rig;
    rig.mac.input->unregistered = {Kind::nudge, Kind::shiftTap};
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 186);

    auto nudges = rig.posted(Kind::nudge);
    ASSERT_EQ(nudges.size(), 2u);
    EXPECT_NEAR(nudges[1], t0 + 180, 1e-9);
    auto taps = rig.posted(Kind::shiftTap);
    ASSERT_EQ(taps.size(), 1u);
    // The fallback tap shares the miss's instant; it is not delayed to a later step.
    EXPECT_NEAR(taps[0], t0 + 182.5, 1e-9); // at the second pulse's late look
    EXPECT_EQ(rig.log.count(twoMissesLine), 1);
    EXPECT_EQ(rig.log.count(
                  "INFO Pulse 2 fallback: Shift key, idle 182500 ms -> 185000 ms (checked after 2500 ms): "
                  "not confirmed"),
              1);
    EXPECT_EQ(rig.log.count(unregisteredLine), 1);
    EXPECT_EQ(rig.engine.state().state, EngineState::problem);
    EXPECT_EQ(rig.engine.state().problem, ProblemReason::unknown);

    // Pulses go on while the problem is set; each miss goes straight to the Shift key, without the WARN
    // again.
    rig.runUntil(t0 + 370);
    // Nudges at 120, 180, 240, 300 and 360 make 5. Taps after each miss from pulse 2 on (182.5,
    // 242.5, 302.5, 362.5) make 4.
    EXPECT_EQ(rig.posted(Kind::nudge).size(), 5u);
    EXPECT_EQ(rig.posted(Kind::shiftTap).size(), 4u);
    EXPECT_EQ(rig.log.count(twoMissesLine), 1);
    EXPECT_EQ(rig.log.count(unregisteredLine), 1);
    // Nothing registers, so the idle time before pulse 5 has run since t0: 360000 ms. The miss
    // streak keeps counting through the problem.
    EXPECT_EQ(
        rig.log.count("INFO Pulse 5: cursor right and back, idle 360000 ms -> 362500 ms (checked after 2500 "
                      "ms; hid): not confirmed (5 in a row); cursor 400.0,300.0 -> 400.0,300.0"),
        1);

    // With input registering again, the pulse at t0 + 420 is confirmed at 420.15. This clears the
    // problem and logs confirmedAgainLine once.
    rig.mac.input->unregistered.clear();
    rig.runUntil(t0 + 421);
    EXPECT_EQ(rig.log.count(confirmedAgainLine), 1);
    EXPECT_EQ(rig.engine.state().problem, ProblemReason::none);
    EXPECT_EQ(rig.engine.state().state, EngineState::active);
}

// Each case changes one fake just after the Shift tap goes out, to see which cause the engine
// reports when the tap is judged.
TEST(ActivityEngine, DiagnosesAnUnregisteredShiftTap) {
    struct Case {
        const char* name;
        std::function<void(FakeMac&)> after; // what changes once the Shift tap is out
        ProblemReason problem;
        const char* line;
    };
    const Case cases[] = {
        {"access off", [](FakeMac& mac) { mac.access->granted = false; }, ProblemReason::accessibilityMissing,
         accessMissingLine},
        {"screen locked", [](FakeMac& mac) { mac.session->locked = true; }, ProblemReason::screenLocked,
         "WARN Movement couldn't be confirmed: the screen is locked."},
        {"lock unknown", [](FakeMac& mac) { mac.session->locked.reset(); }, ProblemReason::unknown,
         unregisteredLine},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.mac.input->unregistered = {Kind::nudge, Kind::shiftTap};
        rig.engine.start(pulsesOnly());
        // The Shift tap goes out at t0 + 182.5 and is judged at t0 + 185, before the next lock re-read.
        rig.runUntil([&] { return rig.sentCount(Kind::shiftTap) == 1; });
        c.after(rig.mac);
        // 185.001 runs past the judgment at 185 but stops short of any later step.
        rig.runUntil(t0 + 185.001);

        EXPECT_EQ(rig.engine.state().problem, c.problem) << c.name;
        EXPECT_EQ(rig.engine.state().state, EngineState::problem) << c.name;
        EXPECT_EQ(rig.log.count(c.line), 1) << c.name;
        EXPECT_EQ(
            rig.linesStarting("INFO Pulse 2 fallback"),
            std::vector<std::string>{
                "INFO Pulse 2 fallback: Shift key, idle 182500 ms -> 185000 ms (checked after 2500 ms): not "
                "confirmed"})
            << c.name;
    }
}

// Access is revoked after the tap. When the tap is judged the reason becomes accessibilityMissing,
// and no input is sent while it lasts.
TEST(ActivityEngine, MissingAccessStopsInputUntilItReturns) {
    Rig rig;
    rig.mac.input->unregistered = {Kind::nudge, Kind::shiftTap};
    rig.engine.start(pulsesOnly());
    rig.runUntil([&] { return rig.sentCount(Kind::shiftTap) == 1; });
    rig.mac.access->granted = false;
    rig.runUntil(t0 + 200);

    EXPECT_EQ(rig.engine.state().problem, ProblemReason::accessibilityMissing);
    EXPECT_EQ(rig.log.count(accessMissingLine), 1);
    EXPECT_EQ(rig.mac.input->sent.size(), 3u); // two nudges and the Shift tap, nothing since

    rig.mac.access->granted = true;
    rig.mac.input->unregistered.clear();
    // Restoring access is noticed on the next step at t0 + 200. The engine pulses at once rather
    // than waiting for the interval.
    rig.runUntil(t0 + 201.5);
    EXPECT_EQ(rig.log.count("INFO Accessibility access is on again."), 1);
    auto nudges = rig.posted(Kind::nudge);
    ASSERT_EQ(nudges.size(), 3u);
    EXPECT_NEAR(nudges[2], t0 + 200, 1e-9); // at once, not a pulse interval after the last pulse
    EXPECT_EQ(rig.engine.state().problem, ProblemReason::none);
    // Leaving this problem logs the access line instead of confirmedAgainLine.
    EXPECT_EQ(rig.log.count(confirmedAgainLine), 0);
}

// With no cursor position the nudge is not sent. The miss is judged at the 150 ms look instead of
// a 2500 ms late look.
TEST(ActivityEngine, UnknownCursorSendsNoPulseAndCountsAMiss) {
    Rig rig;
    rig.mac.cursor->point.reset();
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 181);

    EXPECT_EQ(rig.sentCount(Kind::nudge), 0u);
    EXPECT_EQ(
        rig.log.count("WARN The cursor position is unknown, so no pulse was sent. (Further cases are not "
                      "logged until it works again.)"),
        1);
    // An unsent pulse gets no second look.
    EXPECT_EQ(rig.log.count(
                  "INFO Pulse 1: cursor right and back, idle 120000 ms -> 120150 ms (checked after 150 ms; "
                  "hid): not confirmed (1 in a row); cursor unknown -> unknown"),
              1);
    // Pulse 2 at 180 is also unsent, so the second miss comes at 180.15 and the Shift tap goes out
    // there. The tap registers and is confirmed 150 ms later, so no problem is set.
    auto taps = rig.posted(Kind::shiftTap);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_NEAR(taps[0], t0 + 180.15, 1e-9);
    EXPECT_EQ(
        rig.log.count(
            "INFO Pulse 2 fallback: Shift key, idle 180150 ms -> 150 ms (checked after 150 ms): confirmed"),
        1);
    EXPECT_EQ(rig.engine.state().problem, ProblemReason::none);
}

// Posting failures still show in sentCount, as attempts. Each kind logs its failure once per run
// of consecutive failures.
TEST(ActivityEngine, LogsEachPostingFailureOncePerKindAndEpisode) {
    const std::string pulseFailure =
        "WARN macOS could not create the pulse events. (Further cases are not logged until it works again.)";
    const std::string keyFailure = "WARN macOS could not create the Shift key events. (Further cases are not "
                                   "logged until it works again.)";
    Rig rig;
    rig.mac.input->failing = {Kind::nudge, Kind::shiftTap};
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 301);
    // Four nudge attempts at 120, 180, 240 and 300, and three Shift attempts, as failed posts
    // count as misses.
    EXPECT_EQ(rig.sentCount(Kind::nudge), 4u);
    EXPECT_EQ(rig.sentCount(Kind::shiftTap), 3u);
    EXPECT_EQ(rig.log.count(pulseFailure), 1);
    EXPECT_EQ(rig.log.count(keyFailure), 1);

    // From t0 + 301 posting works, so the pulse at 360 posts and ends the nudge episode. It is
    // confirmed, so no Shift tap is tried and the key episode stays open.
    rig.mac.input->failing.clear(); // a posted pulse ends the episode of its own kind only
    rig.runUntil(t0 + 361);
    // Failing again from t0 + 361 opens a new nudge episode, which logs the pulse warning a second
    // time. The Shift tap that follows is still in its old episode and logs nothing.
    rig.mac.input->failing = {Kind::nudge, Kind::shiftTap};
    rig.runUntil(t0 + 541);
    EXPECT_EQ(rig.log.count(pulseFailure), 2);
    EXPECT_EQ(rig.log.count(keyFailure), 1);
}

// The position is read as unknown before the nudge. Restoring the cursor before the check at
// 120.15 still logs "unknown -> unknown".
TEST(ActivityEngine, WritesACursorUnknownBeforeTheNudgeAsUnknownAfterIt) {
    Rig rig;
    rig.mac.cursor->point.reset();
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 120.1); // the pulse was not sent; its check is due
    rig.mac.cursor->point = ScreenPoint{400, 300};
    rig.runUntil(t0 + 121);
    EXPECT_EQ(rig.linesStarting("INFO Pulse 1: "),
              std::vector<std::string>{
                  "INFO Pulse 1: cursor right and back, idle 120000 ms -> 120150 ms (checked "
                  "after 150 ms; hid): not confirmed (1 in a row); cursor unknown -> unknown"});
}

// The owner's input

TEST(ActivityEngine, TellsTheOwnersInputFromItsOwn) {
    // inputAt is the owner's simulated input, in seconds after the first pulse.
    struct Case {
        double inputAt; // after the first pulse at t0 + 120
        double nextPulseAt;
        long ownerLines;
    };
    const Case cases[] = {
        {2, t0 + 180, 0},     // within 3 s of the pulse: taken as the engine's own
        {3, t0 + 180, 0},     // exactly 3 s after it: still the engine's own
        {3.5, t0 + 243.5, 1}, // later: the owner's, and the threshold starts again
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.engine.start(pulsesOnly());
        rig.runUntil(t0 + 124);
        // Set after the runUntil to t0 + 124, so the input appears only when the next step reads
        // the idle time.
        rig.mac.idle->lastInputAt = t0 + 120 + c.inputAt;
        rig.runUntil([&] { return rig.sentCount(Kind::nudge) == 2; });

        EXPECT_NEAR(rig.posted(Kind::nudge)[1], c.nextPulseAt, 1e-9) << c.inputAt;
        EXPECT_EQ(rig.log.count("INFO Owner input detected: waiting for 2 min without input."), c.ownerLines)
            << c.inputAt;
    }
}

// Pulse 1 at 120 misses once. Owner input at 150 and again at 170 restarts the wait, so the next
// pulse is at 170 + 120 = 290. It misses as the first of a streak again, so no Shift tap follows.
TEST(ActivityEngine, OwnerInputResetsTheMissCount) {
    Rig rig;
    rig.mac.input->unregistered = {Kind::nudge};
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 150);
    rig.mac.idle->ownerMoves();
    rig.runUntil(t0 + 170);
    rig.mac.idle->ownerMoves(); // back after 20 s: the owner was not away
    rig.runUntil(t0 + 295);

    EXPECT_EQ(rig.posted(Kind::nudge).size(), 2u);
    EXPECT_EQ(rig.sentCount(Kind::shiftTap), 0u);
    EXPECT_EQ(rig.log.count(twoMissesLine), 0);
    // The owner line appears once: the second movement comes while the engine is already waiting
    // for idle.
    EXPECT_EQ(rig.log.count("INFO Owner input detected: waiting for 2 min without input."), 1);
    auto pulses = rig.linesStarting("INFO Pulse ");
    ASSERT_EQ(pulses.size(), 2u);
    for (const auto& line : pulses)
        EXPECT_NE(line.find("not confirmed (1 in a row)"), std::string::npos) << line;
}

// While the idle time is unreadable nothing is sent and the warning is written once. Once readable
// at t0 + 400 the owner has been idle 400 s, past the threshold, so a nudge goes out at once.
TEST(ActivityEngine, UnreadableIdleTimeSendsNothingUntilItIsBack) {
    Rig rig;
    rig.engine.start(pulsesOnly());
    rig.mac.idle->readable = false;
    rig.runUntil(t0 + 400);
    EXPECT_TRUE(rig.mac.input->sent.empty());
    EXPECT_EQ(rig.log.count(
                  "WARN macOS did not report the time since the last input, so Quorvel sends nothing until "
                  "it does."),
              1);

    rig.mac.idle->readable = true;
    rig.runUntil(t0 + 401.5);
    EXPECT_EQ(rig.log.count("INFO macOS reports the time since the last input again."), 1);
    EXPECT_EQ(rig.sentCount(Kind::nudge), 1u);
}

// Each case clears a problem of reason unknown (set at t0 + 185 as in the fallback test) and the
// miss streak.
TEST(ActivityEngine, AResetOfChecksClearsTheProblemAndTheMisses) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> reset;
    };
    const Case cases[] = {
        {"pause and resume",
         [](Rig& rig) {
             rig.engine.apply({false, false, 120, false, CursorExit::click});
             rig.engine.apply(pulsesOnly());
         }},
        {"cursor movement switched on and off",
         [](Rig& rig) {
             rig.engine.apply({true, true, 120, false, CursorExit::click});
             rig.engine.apply(pulsesOnly());
         }},
        {"lock and unlock",
         [](Rig& rig) {
             rig.engine.screenLockChanged(true);
             rig.engine.screenLockChanged(false);
         }},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.mac.input->unregistered = {Kind::nudge, Kind::shiftTap};
        rig.engine.start(pulsesOnly());
        rig.runUntil(t0 + 190);
        ASSERT_EQ(rig.engine.state().problem, ProblemReason::unknown) << c.name;
        // The state after the reset is checked right away, before any further step.
        c.reset(rig);
        EXPECT_EQ(rig.engine.state().problem, ProblemReason::none) << c.name;
        EXPECT_NE(rig.engine.state().state, EngineState::problem) << c.name;

        // Pulse 3 misses as the first of a new streak, so the only Shift tap is still the earlier
        // one from t0 + 182.5.
        rig.runUntil(t0 + 194); // the next pulse is due at once and misses for the first time again
        EXPECT_EQ(rig.sentCount(Kind::shiftTap), 1u) << c.name;
        EXPECT_EQ(rig.linesStarting("INFO Pulse 3: ").size(), 1u) << c.name;
        EXPECT_NE(rig.linesStarting("INFO Pulse 3: ").at(0).find("(1 in a row)"), std::string::npos)
            << c.name;
    }
}

// Check again

TEST(ActivityEngine, CheckAgainPulsesAtOnceAndRepeatsAMissWithoutWaiting) {
    // checkNow at t0 + 10 pulses at once, well before the threshold. Its miss at the late look
    // (12.5) sends the second nudge immediately. That second miss, at t0 + 15, brings the Shift
    // tap, which is confirmed.
    Rig rig;
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 10);
    rig.mac.input->unregistered = {Kind::nudge};
    rig.engine.checkNow();
    EXPECT_TRUE(rig.engine.state().checking);
    EXPECT_EQ(rig.log.count("INFO Check again: running the self-check now."), 1);
    rig.runUntil(t0 + 20);

    auto nudges = rig.posted(Kind::nudge);
    ASSERT_EQ(nudges.size(), 2u);
    EXPECT_NEAR(nudges[0], t0 + 10, 1e-9);
    EXPECT_NEAR(nudges[1], t0 + 12.5, 1e-9); // right after the first one's late look, not a minute later
    ASSERT_EQ(rig.sentCount(Kind::shiftTap), 1u);
    // Idle 15000 ms: no input has registered since t0. The tap registers, so 150 ms later idle
    // reads 150 ms.
    EXPECT_EQ(
        rig.log.count(
            "INFO Pulse 2 fallback: Shift key, idle 15000 ms -> 150 ms (checked after 150 ms): confirmed"),
        1);
    EXPECT_FALSE(rig.engine.state().checking);
    EXPECT_TRUE(rig.engine.state().lastConfirmedPulse.has_value());
    // `checking` came and went under the same state word: published, but only the start's state line.
    EXPECT_EQ(rig.published.size(), 3u);
    // Three snapshots are published, but the only State line is the start's transition, as
    // toggling checking leaves the state word alone.
    EXPECT_EQ(rig.linesStarting("INFO State: "),
              std::vector<std::string>{"INFO State: waitingForIdle -> active."});
}

// The earlier miss from pulse 1 does not carry over. After checkNow the nudge at asked misses as 1
// in a row, the nudge at asked + 2.5 misses as 2, and the Shift tap follows.
TEST(ActivityEngine, CheckAgainStartsTheMissCountAfresh) {
    Rig rig;
    rig.mac.input->unregistered = {Kind::nudge};
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 125); // the first pulse missed once
    double asked = rig.now();
    rig.engine.checkNow();
    rig.runUntil(asked + 6);

    auto nudges = rig.posted(Kind::nudge);
    ASSERT_EQ(nudges.size(), 3u); // the owner's check pulses twice before the Shift key
    EXPECT_NEAR(nudges[1], asked, 1e-9);
    EXPECT_NEAR(nudges[2], asked + 2.5, 1e-9);
    EXPECT_NE(rig.linesStarting("INFO Pulse 2: ").at(0).find("(1 in a row)"), std::string::npos);
    EXPECT_EQ(rig.sentCount(Kind::shiftTap), 1u);
    EXPECT_FALSE(rig.engine.state().checking);
}

// The pulse from t0 + 120 is awaiting its 150 ms look. checkNow joins that check, and checking
// clears when it is judged at 120.15.
TEST(ActivityEngine, CheckAgainWhileACheckIsPendingAddsNoPulse) {
    Rig rig;
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 120.1); // the pulse is out, its check not yet judged
    ASSERT_EQ(rig.sentCount(Kind::nudge), 1u);
    rig.engine.checkNow();
    EXPECT_TRUE(rig.engine.state().checking);
    rig.runUntil(t0 + 121);
    EXPECT_FALSE(rig.engine.state().checking);
    EXPECT_EQ(rig.sentCount(Kind::nudge), 1u);
}

// checkNow with access off reports the problem at once without sending anything. It does not stay
// in checking.
TEST(ActivityEngine, CheckAgainWithoutAccessReportsItAtOnce) {
    Rig rig;
    rig.mac.access->granted = false;
    rig.engine.start(pulsesOnly());
    rig.engine.checkNow();
    EXPECT_EQ(rig.engine.state().problem, ProblemReason::accessibilityMissing);
    EXPECT_FALSE(rig.engine.state().checking);
    EXPECT_EQ(rig.log.count(accessMissingLine), 1);
    // A second call finds the same reason already set, so the warning is not repeated.
    rig.engine.checkNow(); // the problem is already known: no second WARN
    EXPECT_EQ(rig.log.count(accessMissingLine), 1);
    EXPECT_TRUE(rig.mac.input->sent.empty());
}

// checkNow is ignored while paused and while locked: no check line and no input.
TEST(ActivityEngine, CheckAgainDoesNothingWhenPausedOrLocked) {
    Rig rig;
    rig.engine.start({false, false, 120, false, CursorExit::click});
    rig.engine.checkNow();
    rig.engine.apply(pulsesOnly());
    rig.engine.screenLockChanged(true);
    rig.engine.checkNow();
    EXPECT_EQ(rig.log.count("INFO Check again: running the self-check now."), 0);
    EXPECT_TRUE(rig.mac.input->sent.empty());
}

// Keep-awake

TEST(ActivityEngine, RefusedKeepAwakeIsReportedOnceAndRetriedEveryRetryInterval) {
    // The start's hold request is refused, so keepAwakeFailed is set at once. The retry is 60 s
    // later: one call at 59.5 s, two at 60.5 s.
    Rig rig;
    rig.mac.keepAwake->holdRefusal = "IOPMAssertionCreateWithName -536870199";
    rig.engine.start(pulsesOnly());
    EXPECT_TRUE(rig.engine.state().keepAwakeFailed);
    rig.runUntil(t0 + 59.5);
    EXPECT_EQ(rig.mac.keepAwake->calls.size(), 1u);
    rig.runUntil(t0 + 60.5);
    EXPECT_EQ(rig.mac.keepAwake->calls.size(), 2u);
    EXPECT_EQ(rig.log.count(
                  "ERROR macOS refused the keep-awake request (IOPMAssertionCreateWithName -536870199), so "
                  "the Mac may sleep. Quorvel tries again every 1 min."),
              1);

    // The refusal ends after the retry at t0 + 60, so the next retry at t0 + 120 succeeds. That
    // gives three "hold display" calls and the recovery line.
    rig.mac.keepAwake->holdRefusal.reset();
    rig.runUntil(t0 + 121);
    EXPECT_EQ(rig.mac.keepAwake->calls,
              (std::vector<std::string>{"hold display", "hold display", "hold display"}));
    EXPECT_EQ(rig.log.count("INFO Keep-awake works again."), 1);
    EXPECT_FALSE(rig.engine.state().keepAwakeFailed);
    EXPECT_TRUE(rig.mac.keepAwake->held);
}

TEST(ActivityEngine, RetriesARefusedKeepAwakeAtTheTestInterval) {
    // Under EngineTiming::forTest(30, 10) the retry runs, and is reported, at 10 s: a second call
    // lands by t0 + 10.5.
    Rig rig(EngineTiming::forTest(30, 10));
    rig.mac.keepAwake->holdRefusal = "refused";
    rig.engine.start({true, false, 30, false, CursorExit::click});
    rig.runUntil(t0 + 10.5);
    EXPECT_EQ(rig.mac.keepAwake->calls.size(), 2u);
    EXPECT_EQ(rig.log.count(
                  "ERROR macOS refused the keep-awake request (refused), so the Mac may sleep. Quorvel tries "
                  "again every 10 s."),
              1);
}

// Locking with keepScreenOn false asks to change "hold display" to "hold system". The refusal
// leaves the display hold in place, so keepAwakeFailed stays false and only the change error is
// logged.
TEST(ActivityEngine, RefusedChangeWhileARequestHoldsIsNotShown) {
    Rig rig;
    rig.engine.start(pulsesOnly());
    rig.mac.keepAwake->holdRefusal = "refused";
    rig.mac.session->locked = true;
    rig.engine.screenLockChanged(true);

    EXPECT_EQ(rig.mac.keepAwake->calls, (std::vector<std::string>{"hold display", "hold system"}));
    EXPECT_EQ(rig.log.count(
                  "ERROR macOS refused to change the keep-awake request (refused); the previous one still "
                  "holds. Quorvel tries again every 1 min."),
              1);
    EXPECT_FALSE(rig.engine.state().keepAwakeFailed);
    EXPECT_EQ(rig.engine.state().state, EngineState::locked);
    EXPECT_TRUE(rig.mac.keepAwake->display); // the earlier request still holds

    // Unlocked, the request held is the one wanted again: the refusal is over, and the next
    // change is tried at once.
    rig.mac.session->locked = false;
    rig.engine.screenLockChanged(false);
    rig.mac.session->locked = true;
    rig.engine.screenLockChanged(true);
    EXPECT_EQ(rig.mac.keepAwake->calls,
              (std::vector<std::string>{"hold display", "hold system", "hold system"}));
}

TEST(ActivityEngine, FollowsTheLockWithTheDisplayPartOfTheRequest) {
    struct Case {
        bool keepScreenOn;
        std::vector<std::string> calls;
        std::vector<std::string> lines;
    };
    // With keepScreenOn false the request swaps between display and system on lock and unlock.
    // With it true the display hold stays and no further call is made.
    const Case cases[] = {
        {false,
         {"hold display", "hold system", "hold display"},
         {"INFO Keep-awake on: the system and the display stay on.",
          "INFO Keep-awake: the display may turn off while the screen is locked.",
          "INFO Keep-awake: the display stays on again."}},
        {true, {"hold display"}, {"INFO Keep-awake on: the system and the display stay on."}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.engine.start({true, false, 120, c.keepScreenOn, CursorExit::click});
        rig.mac.session->locked = true;
        rig.engine.screenLockChanged(true);
        rig.mac.session->locked = false;
        rig.engine.screenLockChanged(false);

        EXPECT_EQ(rig.mac.keepAwake->calls, c.calls) << c.keepScreenOn;
        EXPECT_EQ(rig.linesStarting("INFO Keep-awake"), c.lines) << c.keepScreenOn;
    }
}

TEST(ActivityEngine, ReleasesTheRequestWhenPausedOrStopped) {
    struct Case {
        const char* name;
        std::optional<std::string> refusal;
        std::function<void(ActivityEngine&)> end;
        const char* line;
    };
    // The pause and stop lambdas each produce exactly one "release" call. A refused release is
    // reported with a line that differs between pause and stop.
    auto pause = [](ActivityEngine& engine) { engine.apply({false, false, 120, false, CursorExit::click}); };
    auto stop = [](ActivityEngine& engine) { engine.stop(); };
    const Case cases[] = {
        {"pause", std::nullopt, pause, "INFO Keep-awake off."},
        {"stop", std::nullopt, stop, "INFO Keep-awake off."},
        {"refused pause", "busy", pause,
         "WARN macOS did not accept the end of the keep-awake request (busy)."},
        {"refused stop", "busy", stop,
         "WARN macOS did not accept the end of the keep-awake request (busy); it ends when Quorvel quits."},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.mac.keepAwake->releaseRefusal = c.refusal;
        rig.engine.start(pulsesOnly());
        c.end(rig.engine);
        // Running to t0 + 5 shows that a refused release is not retried.
        rig.runUntil(t0 + 5); // released once, not again

        EXPECT_EQ(rig.mac.keepAwake->calls, (std::vector<std::string>{"hold display", "release"})) << c.name;
        EXPECT_EQ(rig.log.count(c.line), 1) << c.name;
    }
}

// systemDidWake retries the refused hold immediately instead of waiting for the next 60 s retry.
TEST(ActivityEngine, WakeRetriesARefusedRequestAtOnce) {
    Rig rig;
    rig.mac.keepAwake->holdRefusal = "refused";
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 10);
    rig.mac.keepAwake->holdRefusal.reset();
    rig.engine.systemDidWake();

    EXPECT_EQ(rig.mac.keepAwake->calls.size(), 2u);
    EXPECT_EQ(rig.log.count("INFO Keep-awake works again."), 1);
    EXPECT_EQ(rig.log.count("INFO The Mac woke from sleep."), 1);
    EXPECT_FALSE(rig.engine.state().keepAwakeFailed);
}

// Screen lock

TEST(ActivityEngine, SendsNoInputWhileLocked) {
    Rig rig;
    rig.engine.start(pulsesOnly());
    rig.mac.session->locked = true;
    rig.engine.screenLockChanged(true);
    // A repeated lock notice while already locked logs nothing new.
    rig.engine.screenLockChanged(true); // a repeated notice does nothing
    rig.runUntil(t0 + 600);

    EXPECT_TRUE(rig.mac.input->sent.empty());
    EXPECT_EQ(rig.engine.state().state, EngineState::locked);
    EXPECT_EQ(rig.log.count("INFO Screen locked: no pulses until it is unlocked."), 1);

    rig.mac.session->locked = false;
    // Unlocked at t0 + 600 after 600 s of owner idle, past the threshold, so one nudge is sent
    // within 1.5 s.
    rig.engine.screenLockChanged(false);
    rig.runUntil(t0 + 601.5);
    EXPECT_EQ(rig.log.count("INFO Screen unlocked."), 1);
    EXPECT_EQ(rig.sentCount(Kind::nudge), 1u);
}

// The session's lock state is polled. A lock with no notice, set at t0 + 100, is seen by t0 + 105,
// and an unlock at t0 + 400 by t0 + 405.
TEST(ActivityEngine, CatchesAMissedLockNoticeWithinFiveSeconds) {
    Rig rig;
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 100);
    rig.mac.session->locked = true;
    rig.runUntil(t0 + 105);
    EXPECT_EQ(
        rig.log.count("INFO macOS reports the screen locked although no lock notification arrived; pausing."),
        1);
    EXPECT_EQ(rig.engine.state().state, EngineState::locked);
    rig.runUntil(t0 + 400);
    EXPECT_TRUE(rig.mac.input->sent.empty());

    rig.mac.session->locked = false;
    rig.runUntil(t0 + 405);
    EXPECT_EQ(
        rig.log.count(
            "INFO macOS reports the screen unlocked although no unlock notification arrived; resuming."),
        1);
    EXPECT_EQ(rig.sentCount(Kind::nudge), 1u);
}

// An unreadable lock state at start counts as unlocked and is warned once. A readable state again
// is noticed by t0 + 66.
TEST(ActivityEngine, KeepsTheLastLockStateWhileItIsUnreadable) {
    Rig rig;
    rig.mac.session->locked.reset();
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 60);
    EXPECT_EQ(
        rig.log.count("WARN macOS did not report whether the screen is locked; Quorvel keeps the last known "
                      "state."),
        1);
    EXPECT_EQ(rig.engine.state().state, EngineState::active); // unknown counts as unlocked at the start

    rig.mac.session->locked = false;
    rig.runUntil(t0 + 66);
    EXPECT_EQ(rig.log.count("INFO macOS reports the lock state again."), 1);
}

TEST(ActivityEngine, StartsLockedWhenTheScreenIsLocked) {
    // EngineTiming{} writes only the start line, with the locked note appended. Since the screen
    // is kept on while locked, the request held is the display one.
    Rig rig(EngineTiming{});
    rig.mac.session->locked = true;
    rig.engine.start({true, true, 300, true, CursorExit::move});
    EXPECT_EQ(
        rig.log.messages(),
        (std::vector<std::string>{"INFO Activity engine started: on, cursor movement on, start after 5 min "
                                  "without input, one pulse every 1 min, screen kept on while locked, cursor "
                                  "back by move; the screen is locked."}));
    EXPECT_EQ(rig.engine.state().state, EngineState::locked);
    EXPECT_EQ(rig.mac.keepAwake->calls, (std::vector<std::string>{"hold display"}));
}

// Settings, wake and stop

TEST(ActivityEngine, ApplyWithOnlyTheCursorExitChangedLogsAndResetsNothing) {
    // Changing only the cursor exit logs nothing and publishes nothing, and the pending check at
    // 120.15 still completes.
    Rig rig;
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 120.1); // a check is pending
    auto lines = rig.log.messages().size();
    auto snapshots = rig.published.size();
    rig.engine.apply({true, false, 120, false, CursorExit::move});

    EXPECT_EQ(rig.log.messages().size(), lines);
    EXPECT_EQ(rig.published.size(), snapshots);
    rig.runUntil(t0 + 121);
    EXPECT_EQ(rig.linesStarting("INFO Pulse 1: ").size(), 1u); // the pending check went on
}

TEST(ActivityEngine, PausingDropsTheCheckAndReleasesTheRequest) {
    Rig rig;
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 120.1); // a check is pending
    // Pausing drops the pending check (no Pulse line ever appears), clears activeSince and
    // releases the request.
    rig.engine.apply({false, false, 120, false, CursorExit::click});

    EXPECT_EQ(rig.log.count("INFO Paused."), 1);
    EXPECT_EQ(rig.engine.state().state, EngineState::paused);
    EXPECT_FALSE(rig.engine.state().activeSince.has_value());
    EXPECT_EQ(rig.mac.keepAwake->calls, (std::vector<std::string>{"hold display", "release"}));
    int reads = rig.mac.idle->reads;
    // While paused, tick returns 1.0 without reading the idle time or touching keep-awake.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rig.engine.tick(), 1.0);
        rig.mac.clock->advance(1);
    }
    EXPECT_EQ(rig.mac.idle->reads, reads); // paused: no step
    EXPECT_EQ(rig.mac.keepAwake->calls.size(), 2u);
    EXPECT_TRUE(rig.linesStarting("INFO Pulse ").empty());
    rig.mac.session->locked = true;
    // A lock notice while paused leaves the state word paused.
    rig.engine.screenLockChanged(true);
    EXPECT_EQ(rig.engine.state().state, EngineState::paused);

    rig.mac.session->locked = false;
    rig.engine.screenLockChanged(false);
    // Resuming restarts activeSince at the current wall time and takes the display hold again.
    rig.engine.apply(pulsesOnly());
    EXPECT_EQ(rig.log.count("INFO Resumed."), 1);
    EXPECT_EQ(rig.engine.state().activeSince, rig.mac.clock->wallNow());
    EXPECT_EQ(rig.mac.keepAwake->calls.back(), "hold display");
}

TEST(ActivityEngine, LogsChangedSettings) {
    Rig rig;
    rig.engine.start(pulsesOnly());
    // The settings line spells out the threshold of 300 s as 5 min. The state returns to
    // waitingForIdle under the new threshold.
    rig.engine.apply({true, true, 300, true, CursorExit::move});
    EXPECT_EQ(
        rig.log.count("INFO Settings changed: on, cursor movement on, start after 5 min without input, one "
                      "pulse every 1 min, screen kept on while locked, cursor back by move."),
        1);
    EXPECT_EQ(rig.engine.state().state, EngineState::waitingForIdle);
    EXPECT_EQ(rig.engine.state().idleThreshold, 300);
}

// The pulse at 120 was confirmed and the next is due at 180, but systemDidWake at 150 sends a
// nudge at once.
TEST(ActivityEngine, WakeDropsTheCheckAndPulsesAgainAtOnce) {
    Rig rig;
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 150);
    double wokeAt = rig.now();
    rig.engine.systemDidWake();
    rig.runUntil(wokeAt + 0.5);

    auto nudges = rig.posted(Kind::nudge);
    ASSERT_EQ(nudges.size(), 2u);
    EXPECT_NEAR(nudges[1], wokeAt, 1e-9);
}

TEST(ActivityEngine, StopReleasesAndLeavesTheEngineIdleUntilStartedAgain) {
    Rig rig;
    rig.engine.start(pulsesOnly());
    rig.runUntil(t0 + 10);
    rig.engine.checkNow();
    // Counted just before stop, to show that stop itself publishes nothing.
    auto snapshots = rig.published.size();
    rig.engine.stop();

    EXPECT_EQ(rig.published.size(), snapshots); // stop publishes nothing
    EXPECT_EQ(rig.mac.keepAwake->calls, (std::vector<std::string>{"hold display", "release"}));
    int reads = rig.mac.idle->reads;
    // After stop, tick returns 1.0 and reads no idle time, as before start.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rig.engine.tick(), 1.0);
        rig.mac.clock->advance(1);
    }
    EXPECT_EQ(rig.mac.idle->reads, reads);

    // The owner's check ended with the check it waited for.
    rig.engine.start(pulsesOnly());
    EXPECT_FALSE(rig.engine.state().checking);
    EXPECT_EQ(rig.log.count(startedLine), 2);
}

// Publishing and the log

TEST(ActivityEngine, PublishesOnlyChangesAndLogsStateWordChanges) {
    // With cursor movement on, passing the threshold begins a motion guard instead of a pulse. A
    // snapshot is published only on the change to active.
    Rig rig;
    rig.engine.start({true, true, 120, false, CursorExit::click});
    ASSERT_EQ(rig.published.size(), 1u);
    EXPECT_EQ(rig.published[0].state, EngineState::waitingForIdle);
    rig.runUntil(t0 + 119);
    EXPECT_EQ(rig.published.size(), 1u);
    rig.runUntil(t0 + 121);
    EXPECT_EQ(rig.mac.motionGuard->begins, 1); // visible movement, not a pulse
    EXPECT_EQ(rig.published.back().state, EngineState::active);
    EXPECT_EQ(rig.linesStarting("INFO State: "),
              std::vector<std::string>{"INFO State: waitingForIdle -> active."});
}

TEST(ActivityEngine, WritesRoutineLinesOnlyUnderTheTestTimingOverride) {
    struct Case {
        EngineTiming timing;
        std::vector<std::string> lines;
    };
    // Default timing keeps only the start line. The test override also writes keep-awake, state,
    // pulse, lock and wake lines.
    const Case cases[] = {
        {EngineTiming{}, {startedLine}},
        {EngineTiming::forTest(120, 60),
         {startedLine, "INFO Keep-awake on: the system and the display stay on.",
          "INFO State: waitingForIdle -> active.",
          "INFO Pulse 1: cursor right and back, idle 120000 ms -> 150 ms (checked after 150 ms; hid): "
          "confirmed; "
          "cursor 400.0,300.0 -> 400.0,300.0",
          "INFO Pulse 2: cursor right and back, idle 60000 ms -> 150 ms (checked after 150 ms; hid): "
          "confirmed; "
          "cursor 400.0,300.0 -> 400.0,300.0",
          "INFO Screen locked: no pulses until it is unlocked.",
          "INFO Keep-awake: the display may turn off while the screen is locked.",
          "INFO State: active -> locked.", "INFO Screen unlocked.",
          "INFO Keep-awake: the display stays on again.", "INFO State: locked -> active.",
          "INFO The Mac woke from sleep."}},
    };
    for (const auto& c : cases) {
        Rig rig(c.timing);
        rig.engine.start(pulsesOnly());
        rig.runUntil(t0 + 190);
        rig.engine.screenLockChanged(true);
        rig.engine.screenLockChanged(false);
        rig.engine.systemDidWake();
        EXPECT_EQ(rig.log.messages(), c.lines) << c.timing.isTestOverride();
        // Pulses at t0 + 120 and t0 + 180 fall before t0 + 190 in both cases, so log gating does
        // not alter behaviour.
        EXPECT_EQ(rig.posted(Kind::nudge).size(), 2u);
    }
}

TEST(ActivityEngine, StampsEachLineWithTheWallClock) {
    Rig rig;
    rig.engine.start(pulsesOnly());
    // lines() carries the wall-clock stamp that messages() leaves out.
    auto lines = rig.log.lines();
    ASSERT_FALSE(lines.empty());
    // Engine time t0 is 1700000000 + 1000 s after 1970: 2023-11-14 22:30:00 UTC.
    EXPECT_EQ(lines[0], std::string("2023-11-14 22:30:00.000 Z ") + startedLine);
}

TEST(ActivityEngine, KeepsEveryDelayWithinItsBounds) {
    Rig rig;
    rig.mac.input->unregistered = {Kind::nudge};
    rig.engine.start(pulsesOnly());
    EXPECT_EQ(rig.engine.tick(), 1.0); // the threshold is two minutes away
    rig.mac.clock->advance(120 - 0.004);
    // Only 4 ms remain before the threshold, but the delay returned is 0.01.
    EXPECT_EQ(rig.engine.tick(), 0.01); // 4 ms to the threshold
    rig.mac.clock->advance(0.01);
    // The nudge just went out, so the next call is timed for the 150 ms look.
    EXPECT_EQ(rig.engine.tick(), 0.15); // the pulse went out
    // The clock jumps 3 s, past the 2.5 s late look, and tick answers with 0.01 so the overdue
    // look runs next.
    rig.mac.clock->advance(3);          // a late host: the second look is already due
    EXPECT_EQ(rig.engine.tick(), 0.01);
    rig.mac.clock->advance(0.01);
    rig.engine.tick();
    EXPECT_EQ(rig.linesStarting("INFO Pulse 1: ").size(), 1u);
}

// Before start, tick reads neither the idle time nor the lock state, makes no keep-awake call and
// logs nothing.
TEST(ActivityEngine, TickBeforeStartOnlyAsksToBeCalledAgain) {
    Rig rig;
    EXPECT_EQ(rig.engine.tick(), 1.0);
    EXPECT_EQ(rig.mac.idle->reads, 0);
    EXPECT_EQ(rig.mac.session->reads, 0);
    EXPECT_TRUE(rig.mac.keepAwake->calls.empty());
    EXPECT_TRUE(rig.log.lines().empty());
}

} // namespace
} // namespace quorvel
