#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ActivityPrinters.hpp"
#include "EngineFakes.hpp"
#include "QuorvelCore/Activity/ActivityEngine.hpp"
#include "QuorvelCore/Activity/HumanMotionPlanner.hpp"

namespace quorvel {
namespace {

using fakes::FakeMac;
using fakes::Rig;
using fakes::SentInput;
using Kind = SentInput::Kind;

// The owner's last input and the engine's start.
constexpr double t0 = 1000;
constexpr double threshold = 120;
constexpr double frame = 1.0 / 60.0;
// The fake display's safe area and the cursor's place when a session begins.
constexpr ScreenRect safeArea{40, 60, 1360, 780};
constexpr ScreenPoint home{400, 300};

constexpr const char* tookOverLine = "INFO The owner took over: waiting for 2 min without input.";
constexpr const char* stoppedLine = "INFO Visible movement stopped.";
constexpr const char* notRegisteredLine =
    "WARN macOS did not register the visible movement; back to pulses and their self-check.";
constexpr const char* guardRefusedLine =
    "WARN macOS refused to watch the mouse during the movement: any touch "
    "ends it, clicks reach the apps, nothing is scrolled.";
constexpr const char* stepPrefix = "INFO Visible movement: ";

/// Enabled, cursor movement on, threshold 2 min, display off while locked.
EngineSettings movement(CursorExit exit = CursorExit::click) {
    return {true, true, threshold, false, exit};
}

int sessionsBegun(const Rig& rig) {
    return rig.mac.motionGuard->begins;
}

/// Ticks as the host does until `done` holds after a tick; returns the engine time of that tick.
double tickUntil(Rig& rig, const std::function<bool()>& done) {
    for (int ticks = 0; ticks < 200000; ++ticks) {
        double at = rig.now();
        rig.mac.clock->advance(rig.tick());
        if (done())
            return at;
    }
    ADD_FAILURE() << "the awaited event never came";
    return rig.now();
}

/// Starts the engine on an idle owner and plays until the first session has begun; returns its start.
double startSession(Rig& rig, EngineSettings settings = movement()) {
    rig.engine.start(settings);
    return tickUntil(rig, [&] { return sessionsBegun(rig) == 1; });
}

/// The last cursor move that was posted.
ScreenPoint lastMove(const Rig& rig) {
    auto moves = rig.mac.input->of(Kind::move);
    return moves.empty() ? ScreenPoint{} : moves.back().point;
}

/// The engine time of the last posted cursor move, or `otherwise`.
double lastMoveTime(const Rig& rig, double otherwise) {
    const auto& sent = rig.mac.input->sent;
    auto found = std::find_if(sent.rbegin(), sent.rend(), [](const SentInput& input) {
        return input.kind == Kind::move && input.posted;
    });
    return found == sent.rend() ? otherwise : found->at;
}

/// Asks for a start by hand at engine time 2000 and ticks when it falls due, 2.5 s later, with the wall
/// clock reading `wall` at that tick only (later log lines carry ordinary dates again).
void startByHandWithWallClock(Rig& rig, Date wall) {
    rig.mac.clock->time = 2000;
    ASSERT_TRUE(rig.engine.startByHand());
    rig.mac.clock->time = 2002.5;
    Date usual = rig.mac.clock->wallAtZero;
    rig.mac.clock->wallAtZero = Date{wall.secondsSinceReference - 2002.5};
    double delay = rig.tick();
    rig.mac.clock->wallAtZero = usual;
    rig.mac.clock->advance(delay);
    ASSERT_EQ(sessionsBegun(rig), 1);
}

/// The verbose line of a new step.
std::string stepLine(const MotionStep& step) {
    return std::string(stepPrefix) + std::string(toText(step.kind)) + ", " +
           std::to_string(std::llround(step.duration * 1000)) + " ms, pause " +
           std::to_string(std::llround(step.pause * 1000)) + " ms.";
}

/// Plays frames until `count` steps after the first have begun; returns the engine time at which each
/// step began, the first one's included.
std::vector<double> playSteps(Rig& rig, double begun, std::size_t count) {
    std::vector<double> starts{begun};
    std::uintmax_t seenSize = 0;
    while (starts.size() <= count) {
        double at = rig.now();
        rig.mac.clock->advance(rig.tick());
        // The log is read again only when it grew.
        auto size = std::filesystem::file_size(rig.log.log->fileURL());
        if (size == seenSize)
            continue;
        seenSize = size;
        if (rig.linesStarting(stepPrefix).size() >= starts.size())
            starts.push_back(at);
        if (at > begun + 600) {
            ADD_FAILURE() << "the steps never came";
            break;
        }
    }
    return starts;
}

// Starting and playing

TEST(ActivityEngineMotion, StartsAtTheIdleThresholdAndPlaysFrameByFrame) {
    Rig rig;
    rig.engine.start(movement());
    rig.runUntil(t0 + threshold - 0.1);
    EXPECT_EQ(sessionsBegun(rig), 0);
    EXPECT_EQ(rig.engine.state().state, EngineState::waitingForIdle);

    double begun = tickUntil(rig, [&] { return sessionsBegun(rig) == 1; });
    EXPECT_NEAR(begun, t0 + threshold, 1e-9);
    EXPECT_EQ(rig.engine.state().state, EngineState::active);
    EXPECT_TRUE(rig.mac.input->sent.empty()); // nothing is posted before the first frame
    EXPECT_EQ(rig.log.count("INFO Visible movement started at 400.0,300.0."), 1);

    std::vector<double> delays;
    int drainsBefore = rig.mac.motionGuard->drains;
    while (rig.now() < begun + 30) {
        double delay = rig.tick();
        delays.push_back(delay);
        rig.mac.clock->advance(delay);
    }
    // Moving frames come every 1/60 s; rests are polled at least ten times a second.
    EXPECT_EQ(*std::max_element(delays.begin(), delays.end()), 0.1);
    EXPECT_GE(*std::min_element(delays.begin(), delays.end()), 0.01);
    EXPECT_GT(std::count(delays.begin(), delays.end(), frame), 100);
    EXPECT_EQ(rig.mac.motionGuard->drains - drainsBefore, static_cast<int>(delays.size()));

    auto moves = rig.mac.input->of(Kind::move);
    EXPECT_GT(moves.size(), 100u);
    EXPECT_LT(moves.size(), delays.size()); // a rest posts only on its first tick
    EXPECT_TRUE(rig.mac.input->of(Kind::nudge).empty());
    EXPECT_EQ(rig.cursorHints, 0); // the owner is away: no hint
    EXPECT_EQ(rig.motionEnds, 0);
}

TEST(ActivityEngineMotion, SeedsEachSessionFromThePulseCountAndTheWallClock) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int pulses;         // invisible pulses sent before the session
        double unixSeconds; // the wall clock when the session begins
        std::uint32_t seed;
    };
    const Case cases[] = {
        {"1700000000500 ms", 0, 1'700'000'000.5, 3'487'918'580u},
        // 2^32 s is 2^32 * 1000 ms, whose low 32 bits are zero.
        {"high bits of the milliseconds dropped", 5, 4'294'967'296.0, 5},
        // 420906795007 ms leaves 2^32 - 1 in the low 32 bits; with one pulse the sum wraps to 0.
        {"the sum wraps", 1, 420'906'795.0078125, 0},
        // 7.8125 ms before 1970 is cut towards zero to -7, whose low 32 bits are 2^32 - 7.
        {"before 1970", 7, -0.0078125, 0},
        // Clock values no integer holds: not-a-number counts as 0, the rest saturate.
        {"not a number", 3, nan, 3},
        {"infinitely late", 3, infinity, 2},
        {"infinitely early", 3, -infinity, 3},
        {"beyond 2^63 ms", 3, 1e300, 2},
    };
    for (const auto& c : cases) {
        Rig rig;
        if (c.pulses > 0) {
            rig.engine.start({true, false, threshold, false, CursorExit::click});
            rig.runUntil(
                [&] { return rig.posted(Kind::nudge).size() == static_cast<std::size_t>(c.pulses); });
            rig.engine.apply(movement());
        } else {
            rig.engine.start(movement());
        }
        startByHandWithWallClock(rig, Date::fromUnix(c.unixSeconds));
        playSteps(rig, 2002.5, 3);

        HumanMotionPlanner planner(safeArea, home, c.seed, [](ScreenPoint) { return true; });
        planner.next(); // the opening drift writes no step line
        std::vector<std::string> expected;
        for (int i = 0; i < 3; ++i)
            expected.push_back(stepLine(planner.next()));
        EXPECT_EQ(rig.linesStarting(stepPrefix), expected) << c.name;
    }
}

TEST(ActivityEngineMotion, ScrollsFollowTheStepAndAddUpToItsWholeAmount) {
    Rig rig;
    rig.engine.start(movement());
    startByHandWithWallClock(rig, Date::fromUnix(1'700'000'000.5));
    constexpr std::size_t stepCount = 30;
    auto starts = playSteps(rig, 2002.5, stepCount);
    ASSERT_EQ(starts.size(), stepCount + 1);

    HumanMotionPlanner planner(safeArea, home, 3'487'918'580u, [](ScreenPoint) { return true; });
    auto scrolls = rig.mac.input->of(Kind::scroll);
    int scrollSteps = 0;
    for (std::size_t k = 0; k < stepCount; ++k) {
        MotionStep step = planner.next();
        double whole = std::trunc(step.scrollBy);
        double sum = 0;
        for (const auto& scroll : scrolls) {
            if (scroll.at < starts[k] || scroll.at >= starts[k + 1])
                continue;
            EXPECT_EQ(scroll.amount, std::trunc(scroll.amount)) << "step " << k;
            sum += scroll.amount;
            EXPECT_LE(std::fabs(sum), std::fabs(whole)) << "step " << k; // never more than the step's own
        }
        EXPECT_EQ(sum, whole) << "step " << k << ", " << step.scrollBy;
        scrollSteps += step.kind == MotionStep::Kind::scroll;
    }
    ASSERT_GT(scrollSteps, 0);
    EXPECT_FALSE(rig.mac.cursor->scrollQuestions.empty());
}

TEST(ActivityEngineMotion, RetriesAFailedScrollOnTheNextFrameAndGoesOn) {
    Rig rig;
    rig.mac.input->failing = {Kind::scroll};
    rig.engine.start(movement());
    startByHandWithWallClock(rig, Date::fromUnix(1'700'000'000.5));
    playSteps(rig, 2002.5, 30);

    auto attempts = rig.mac.input->of(Kind::scroll);
    auto scrollSteps = rig.linesStarting(std::string(stepPrefix) + "scroll,").size();
    ASSERT_GT(scrollSteps, 0u);
    EXPECT_GT(attempts.size(), 3 * scrollSteps); // the amount is tried again with every frame
    EXPECT_EQ(rig.log.count("WARN macOS could not create the scroll events. (Further cases are not logged "
                            "until it works again.)"),
              1);
    EXPECT_EQ(rig.motionEnds, 0); // a failed scroll is not a failed post
}

// The owner takes over

TEST(ActivityEngineMotion, AClickWheelOrKeyEndsTheSessionAndTheFullThresholdStartsAgain) {
    struct Case {
        const char* name;
        std::function<void(FakeMac&)> owner;
        const char* line;
    };
    const Case cases[] = {
        {"click", [](FakeMac& mac) { mac.motionGuard->ownerClicks(); },
         "INFO A click took the cursor back and reached nothing."},
        {"wheel", [](FakeMac& mac) { mac.motionGuard->ownerTurnsWheel(); },
         "INFO The wheel took the cursor back."},
        {"key", [](FakeMac& mac) { mac.idle->ownerTypes(); }, "INFO A key took the cursor back."},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.mac.idle->ownerTypes(); // the owner's last key, before the session: it ends nothing
        double begun = startSession(rig);
        rig.runUntil(begun + 3);
        ASSERT_EQ(rig.motionEnds, 0) << c.name;

        c.owner(rig.mac);
        double ended = tickUntil(rig, [&] { return rig.motionEnds > 0; });
        EXPECT_LE(ended, begun + 3.1) << c.name; // the next frame
        EXPECT_EQ(rig.log.count(c.line), 1) << c.name;
        EXPECT_EQ(rig.log.count(tookOverLine), 1) << c.name;
        EXPECT_EQ(rig.mac.motionGuard->ends, 1) << c.name;
        EXPECT_EQ(rig.engine.state().state, EngineState::waitingForIdle) << c.name;

        rig.runUntil(ended + threshold - 0.1);
        EXPECT_EQ(sessionsBegun(rig), 1) << c.name;
        EXPECT_TRUE(rig.mac.input->of(Kind::nudge).empty()) << c.name;
        double again = tickUntil(rig, [&] { return sessionsBegun(rig) == 2; });
        EXPECT_NEAR(again, ended + threshold, 0.011) << c.name;
        EXPECT_EQ(rig.motionEnds, 1) << c.name;
    }
}

TEST(ActivityEngineMotion, TravelEndsTheSessionOnlyWhenTheOwnerChoseMoveAndMovedDeliberately) {
    struct Case {
        const char* name;
        CursorExit exit;
        double first;  // points drained on one frame
        double gap;    // seconds until the second
        double second; // points
        bool ends;
        int hints;
    };
    const Case cases[] = {
        {"move: 60 and 60 within a second", CursorExit::move, 60, 0.5, 60, true, 0},
        {"move: 60 and 60 after 1.2 s", CursorExit::move, 60, 1.2, 60, false, 0},
        {"move: one jerk of 120", CursorExit::move, 120, 0.5, 0, true, 0},
        {"click: 60 and 60 within a second", CursorExit::click, 60, 0.5, 60, false, 2},
        {"click: less than a point each", CursorExit::click, 0.9, 0.5, 0.9, false, 0},
    };
    for (const auto& c : cases) {
        Rig rig;
        double begun = startSession(rig, movement(c.exit));
        rig.runUntil(begun + 3);
        rig.mac.motionGuard->ownerMoves(c.first);
        double firstAt = rig.now();
        rig.mac.clock->advance(rig.tick());
        if (rig.motionEnds == 0) {
            rig.runUntil(firstAt + c.gap);
            rig.mac.motionGuard->ownerMoves(c.second);
            rig.mac.clock->advance(rig.tick());
        }

        EXPECT_EQ(rig.motionEnds, c.ends ? 1 : 0) << c.name;
        EXPECT_EQ(rig.log.count("INFO A deliberate move took the cursor back."), c.ends ? 1 : 0) << c.name;
        EXPECT_EQ(rig.cursorHints, c.hints) << c.name;
    }
}

TEST(ActivityEngineMotion, GoesOnFromWhereTheOwnerLeftTheCursorDuringARest) {
    Rig rig;
    startSession(rig);
    // Play until a step lands and its rest begins.
    double delay = frame;
    while (delay == frame) {
        delay = rig.tick();
        rig.mac.clock->advance(delay);
    }
    auto movesBefore = rig.mac.input->of(Kind::move).size();

    const ScreenPoint moved{700, 500};
    rig.mac.cursor->point = moved;
    rig.mac.motionGuard->ownerMoves(40);
    tickUntil(rig, [&] { return rig.mac.input->of(Kind::move).size() > movesBefore; });

    EXPECT_EQ(lastMove(rig), moved); // the next step begins where the owner left the cursor
    EXPECT_EQ(rig.cursorHints, 1);
    EXPECT_EQ(rig.motionEnds, 0);
}

TEST(ActivityEngineMotion, UnguardedSessionTellsTheOwnerFromMovesThatNeverArrived) {
    struct Case {
        const char* name;
        bool movesRegister;
        std::function<void(FakeMac&)> owner;
        const char* line;
        bool suspends;
    };
    auto shiftCursor = [](FakeMac& mac) { mac.cursor->point = ScreenPoint{405, 300}; };
    const Case cases[] = {
        {"cursor off the path", true, shiftCursor,
         "INFO Cursor is at 405.0,300.0, the movement put it at 400.0,300.0.", false},
        {"a click", true, [](FakeMac& mac) { mac.idle->ownerClicks(); },
         "INFO A key, click or scroll arrived during the movement.", false},
        {"no input since the start", false, shiftCursor,
         "WARN macOS did not apply the visible movement; back to pulses and their self-check.", true},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.mac.motionGuard->accepts = false;
        if (!c.movesRegister)
            rig.mac.input->unregistered = {Kind::move};
        double begun = startSession(rig);
        rig.runUntil(begun + 0.2); // the opening drift stays at 400,300
        c.owner(rig.mac);
        double ended = tickUntil(rig, [&] { return rig.motionEnds > 0; });

        EXPECT_LE(ended, begun + 0.2 + frame) << c.name;
        EXPECT_EQ(rig.log.count(c.line), 1) << c.name;
        EXPECT_EQ(rig.log.count(tookOverLine), c.suspends ? 0 : 1) << c.name;
        EXPECT_EQ(rig.log.count(stoppedLine), c.suspends ? 1 : 0) << c.name;
        rig.runUntil(ended + 1.5);
        EXPECT_EQ(rig.mac.input->of(Kind::nudge).size(), c.suspends ? 1u : 0u) << c.name;
    }
}

TEST(ActivityEngineMotion, ARefusedGuardWarnsOnceUntilAcceptedAndNeverScrolls) {
    // Over the same three minutes a guarded session scrolls, an unguarded one never does.
    for (bool accepts : {true, false}) {
        Rig rig;
        rig.mac.motionGuard->accepts = accepts;
        double begun = startSession(rig);
        rig.runUntil(begun + 180);
        EXPECT_EQ(rig.motionEnds, 0) << accepts;
        EXPECT_EQ(rig.mac.input->of(Kind::scroll).empty(), !accepts) << accepts;
        EXPECT_EQ(rig.mac.cursor->scrollQuestions.empty(), !accepts) << accepts;
        EXPECT_EQ(rig.log.count(guardRefusedLine), accepts ? 0 : 1) << accepts;
    }

    Rig rig;
    rig.mac.motionGuard->accepts = false;
    auto endSession = [&] {
        if (rig.mac.motionGuard->watching)
            rig.mac.motionGuard->ownerClicks();
        else
            rig.mac.idle->ownerClicks();
        int ends = rig.motionEnds;
        double ended = tickUntil(rig, [&] { return rig.motionEnds > ends; });
        rig.runUntil(ended + threshold + 0.5); // the next session begins
    };
    startSession(rig);
    endSession();
    EXPECT_EQ(sessionsBegun(rig), 2);
    EXPECT_EQ(rig.log.count(guardRefusedLine), 1);
    rig.mac.motionGuard->accepts = true; // the next session is guarded and re-arms the warning
    endSession();
    rig.mac.motionGuard->accepts = false;
    endSession();
    EXPECT_EQ(sessionsBegun(rig), 4);
    EXPECT_EQ(rig.log.count(guardRefusedLine), 2);
}

// Ends without take-over

TEST(ActivityEngineMotion, FullScreenContentOrLostAccessEndsTheSession) {
    struct Case {
        const char* name;
        std::function<void(FakeMac&)> change;
        double endsAfter; // seconds after the session began
        std::vector<std::string> lines;
        ProblemReason problem;
    };
    const Case cases[] = {
        {"full-screen content",
         [](FakeMac& mac) { mac.cursor->fullScreen = true; },
         5,
         {"INFO Full-screen content: visible movement stops, invisible pulses go on.", stoppedLine},
         ProblemReason::none},
        {"access off",
         [](FakeMac& mac) { mac.access->granted = false; },
         2,
         {"WARN Movement couldn't be confirmed: Accessibility access is off, so macOS drops the cursor "
          "movement from Quorvel.",
          stoppedLine},
         ProblemReason::accessibilityMissing},
    };
    for (const auto& c : cases) {
        Rig rig;
        double begun = startSession(rig);
        rig.runUntil(begun + 2);
        c.change(rig.mac);
        double ended = tickUntil(rig, [&] { return rig.motionEnds > 0; });

        EXPECT_GE(ended, begun + c.endsAfter) << c.name;
        EXPECT_LE(ended, begun + c.endsAfter + 0.1) << c.name;
        auto lines = rig.log.messages();
        EXPECT_NE(std::search(lines.begin(), lines.end(), c.lines.begin(), c.lines.end()), lines.end())
            << c.name;
        EXPECT_EQ(rig.mac.motionGuard->ends, 1) << c.name;
        EXPECT_EQ(rig.engine.state().problem, c.problem) << c.name;
        EXPECT_EQ(rig.log.count(tookOverLine), 0) << c.name;
    }

    // The next idle step pulses at once, and no session begins while the content stays.
    Rig rig;
    startSession(rig);
    rig.mac.cursor->fullScreen = true;
    double ended = tickUntil(rig, [&] { return rig.motionEnds > 0; });
    rig.runUntil(ended + 61.5);
    auto pulses = rig.posted(Kind::nudge);
    ASSERT_EQ(pulses.size(), 2u);
    EXPECT_LE(pulses[0], ended + 1 + 1e-9);
    EXPECT_EQ(sessionsBegun(rig), 1);
    rig.mac.cursor->fullScreen = false;
    rig.runUntil(rig.now() + 1.5);
    EXPECT_EQ(sessionsBegun(rig), 2);
}

// The self-check and suspension

TEST(ActivityEngineMotion, TwoUnregisteredSelfChecksSuspendMovementWithOneWarning) {
    // The system registers neither the moves nor the scrolls of the movement.
    const std::set<Kind> unregistered{Kind::move, Kind::scroll};
    Rig rig;
    rig.mac.input->unregistered = unregistered;
    double begun = startSession(rig);
    double suspended = tickUntil(rig, [&] { return rig.motionEnds == 1; });
    // Checked from a pulse interval after the start, judged 2.5 s later, and again a pulse interval after.
    EXPECT_GE(suspended, begun + 2 * (60 + 2.5));
    EXPECT_LE(suspended, begun + 2 * (60 + 2.5) + 10); // a check waits for a moving step
    EXPECT_EQ(rig.linesStarting("INFO Visible movement check: "),
              (std::vector<std::string>{"INFO Visible movement check: not confirmed (hid).",
                                        "INFO Visible movement check: not confirmed (hid)."}));
    EXPECT_EQ(rig.log.count(notRegisteredLine), 1);
    EXPECT_EQ(rig.log.count(stoppedLine), 1);

    // Pulses take over at once; the first confirmed one lifts the suspension and movement resumes.
    double pulsed = tickUntil(rig, [&] { return rig.posted(Kind::nudge).size() == 1; });
    EXPECT_NEAR(pulsed, suspended + 1, 1e-9);
    double resumed = tickUntil(rig, [&] { return sessionsBegun(rig) == 2; });
    EXPECT_NEAR(resumed, pulsed + 0.15 + 1, 1e-9); // the tick after the check that confirmed

    // Suspended again: no second warning until a self-check has confirmed.
    tickUntil(rig, [&] { return rig.motionEnds == 2; });
    EXPECT_EQ(rig.log.count(notRegisteredLine), 1);
    rig.mac.input->unregistered.clear();
    double third = tickUntil(rig, [&] { return sessionsBegun(rig) == 3; });
    rig.runUntil(third + 60 + 2.5 + 10);
    EXPECT_EQ(rig.log.count("INFO Visible movement check: confirmed (hid)."), 1);
    rig.mac.input->unregistered = unregistered;
    tickUntil(rig, [&] { return rig.motionEnds == 3; });
    EXPECT_EQ(rig.log.count(notRegisteredLine), 2);
    EXPECT_EQ(rig.engine.state().state, EngineState::active);
}

TEST(ActivityEngineMotion, SelfCheckAcceptsInputUpToASecondBeforeTheCheckedMove) {
    struct Case {
        double before; // the system's last input, seconds before the checked move
        const char* line;
    };
    const Case cases[] = {
        {1.0, "INFO Visible movement check: confirmed (hid)."},
        {1.5, "INFO Visible movement check: not confirmed (hid)."},
    };
    for (const auto& c : cases) {
        Rig rig;
        double begun = startSession(rig);
        // The check starts at the first frame from a pulse interval after the start whose last post is
        // less than a second old.
        double checked = 0;
        double startedAt = 0;
        for (bool starts = false; !starts;) {
            startedAt = rig.now();
            checked = lastMoveTime(rig, begun);
            starts = startedAt >= begun + 60 && startedAt - checked < 1;
            rig.mac.clock->advance(rig.tick());
        }
        rig.mac.input->unregistered = {Kind::move, Kind::scroll};
        rig.mac.idle->lastInputAt = checked - c.before;
        rig.runUntil(startedAt + 2.5 + 0.11); // judged at the first frame 2.5 s after it started

        EXPECT_EQ(rig.linesStarting("INFO Visible movement check: "), std::vector<std::string>{c.line})
            << c.before;
        EXPECT_EQ(rig.motionEnds, 0) << c.before; // one miss does not suspend
    }
}

TEST(ActivityEngineMotion, SelfCheckDueDuringALongRestWaitsForTheNextMovingStep) {
    // The first run learns when each step begins; the movement is the same whatever the pulse interval.
    constexpr std::uint32_t seed = 3'487'918'580u; // the wall clock below, no pulses before
    const Date wall = Date::fromUnix(1'700'000'000.5);
    Rig learning;
    learning.engine.start(movement());
    startByHandWithWallClock(learning, wall);
    constexpr std::size_t stepCount = 30;
    auto starts = playSteps(learning, 2002.5, stepCount);
    ASSERT_EQ(starts.size(), stepCount + 1);

    HumanMotionPlanner planner(safeArea, home, seed, [](ScreenPoint) { return true; });
    std::optional<std::size_t> rest;
    double landed = 0;
    for (std::size_t k = 0; k < stepCount && !rest; ++k) {
        MotionStep step = planner.next();
        if (k > 0 && step.pause >= 2) {
            rest = k;
            landed = starts[k] + step.duration;
        }
    }
    ASSERT_TRUE(rest.has_value()) << "no rest of 2 s among the first steps";

    // The check falls due 1.5 s into that rest, when the landing post is more than a second old.
    Rig rig(EngineTiming::forTest(threshold, landed + 1.5 - 2002.5));
    rig.engine.start(movement());
    startByHandWithWallClock(rig, wall);
    double judged =
        tickUntil(rig, [&] { return !rig.linesStarting("INFO Visible movement check: ").empty(); });
    // It starts with the second frame of the next step (the first one's post comes after the test).
    EXPECT_GE(judged, starts[*rest + 1] + frame + 2.5 - 1e-9);
    EXPECT_LE(judged, starts[*rest + 1] + frame + 2.5 + 0.1 + 1e-9);
    EXPECT_EQ(rig.linesStarting("INFO Visible movement check: "),
              std::vector<std::string>{"INFO Visible movement check: confirmed (hid)."});
}

TEST(ActivityEngineMotion, TwoFailedMovesInARowSuspendMovement) {
    const std::string moveFailure = "WARN macOS could not create the movement events. (Further cases are not "
                                    "logged until it works again.)";
    Rig rig;
    double begun = startSession(rig);
    rig.mac.input->failing = {Kind::move};
    tickUntil(rig, [&] { return rig.motionEnds == 1; });
    EXPECT_EQ(rig.mac.input->of(Kind::move).size(), 2u);
    EXPECT_EQ(rig.log.count(moveFailure), 1);
    EXPECT_EQ(rig.log.count("WARN macOS could not create the movement events; back to pulses and their "
                            "self-check."),
              1);
    rig.runUntil(rig.now() + 1.1);
    EXPECT_EQ(rig.posted(Kind::nudge).size(), 1u);

    // A failure followed by a success starts the count again.
    Rig alternating;
    alternating.mac.cursor->scrollable = false; // moves only
    begun = startSession(alternating);
    int failures = 0;
    std::size_t seen = 0;
    while (alternating.now() < begun + 10) {
        alternating.mac.clock->advance(alternating.tick());
        const auto& sent = alternating.mac.input->sent;
        if (sent.size() == seen)
            continue;
        seen = sent.size();
        if (sent.back().posted) {
            alternating.mac.input->failing = {Kind::move};
        } else {
            ++failures;
            alternating.mac.input->failing.clear();
        }
    }
    EXPECT_GT(failures, 100);
    EXPECT_EQ(alternating.motionEnds, 0);
    // Each failure after a posted move is a new episode.
    EXPECT_EQ(alternating.log.count(moveFailure), failures);
}

// Starting by hand

TEST(ActivityEngineMotion, StartsByHandAfterTheDelayWhileTheOwnerIsActive) {
    for (CursorExit exit : {CursorExit::click, CursorExit::move}) {
        Rig rig;
        rig.engine.start(movement(exit));
        rig.runUntil(t0 + 10);
        rig.mac.idle->ownerMoves();
        ASSERT_TRUE(rig.engine.startByHand());
        double asked = rig.now();

        EXPECT_EQ(rig.engine.state().motionStartsAt, rig.mac.clock->wallNow().addingSeconds(2.5));
        EXPECT_EQ(rig.engine.state().state, EngineState::active);
        EXPECT_EQ(rig.log.count("INFO Started by hand: the cursor moves in 3 s."), 1);
        double begun = tickUntil(rig, [&] { return sessionsBegun(rig) == 1; });
        EXPECT_GE(begun, asked + 2.5 - 1e-9);
        EXPECT_LE(begun, asked + 2.5 + 0.01);
        // The owner is at the Mac: with a click as the way out, the hint shows at once.
        EXPECT_EQ(rig.cursorHints, exit == CursorExit::click ? 1 : 0);
        EXPECT_FALSE(rig.engine.state().motionStartsAt.has_value());
        EXPECT_EQ(rig.engine.state().state, EngineState::active);
        rig.runUntil(begun + 5);
        EXPECT_EQ(rig.motionEnds, 0);
        EXPECT_FALSE(rig.mac.input->of(Kind::move).empty());
    }
}

TEST(ActivityEngineMotion, RefusesAStartByHandItCannotHonour) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> setUp;
    };
    const Case cases[] = {
        {"not started", [](Rig&) {}},
        {"paused",
         [](Rig& rig) {
             rig.engine.start({false, true, threshold, false, CursorExit::click});
         }},
        {"locked",
         [](Rig& rig) {
             rig.engine.start(movement());
             rig.mac.session->locked = true;
             rig.engine.screenLockChanged(true);
         }},
        {"cursor movement off",
         [](Rig& rig) {
             rig.engine.start({true, false, threshold, false, CursorExit::click});
         }},
        {"a session running", [](Rig& rig) { startSession(rig); }},
        {"a problem",
         [](Rig& rig) {
             rig.mac.cursor->safe.reset(); // no session can begin, so the engine pulses
             rig.mac.input->unregistered = {Kind::nudge, Kind::shiftTap};
             rig.engine.start(movement());
             rig.runUntil(t0 + 190);
             ASSERT_EQ(rig.engine.state().problem, ProblemReason::unknown);
             rig.mac.cursor->safe = safeArea;
         }},
        {"suspended",
         [](Rig& rig) {
             rig.mac.input->unregistered = {Kind::nudge};
             double begun = startSession(rig);
             rig.mac.input->failing = {Kind::move};
             double suspended = tickUntil(rig, [&] { return rig.motionEnds == 1; });
             rig.mac.input->failing.clear();
             rig.runUntil(suspended + 4); // the pulse's check is over, missed
             ASSERT_LT(begun, suspended);
         }},
        {"a check pending",
         [](Rig& rig) {
             rig.engine.start(movement());
             rig.engine.checkNow();
         }},
        {"access off",
         [](Rig& rig) {
             rig.mac.access->granted = false;
             rig.engine.start(movement());
         }},
        {"cursor unknown",
         [](Rig& rig) {
             rig.mac.cursor->point.reset();
             rig.engine.start(movement());
         }},
        {"no safe area",
         [](Rig& rig) {
             rig.mac.cursor->safe.reset();
             rig.engine.start(movement());
         }},
        {"full-screen content",
         [](Rig& rig) {
             rig.mac.cursor->fullScreen = true;
             rig.engine.start(movement());
         }},
    };
    for (const auto& c : cases) {
        Rig rig;
        c.setUp(rig);
        auto published = rig.published.size();
        auto begun = sessionsBegun(rig);
        EXPECT_FALSE(rig.engine.startByHand()) << c.name;
        EXPECT_EQ(rig.published.size(), published) << c.name;
        EXPECT_FALSE(rig.engine.state().motionStartsAt.has_value()) << c.name;
        EXPECT_TRUE(rig.linesStarting("INFO Started by hand").empty()) << c.name;
        rig.mac.clock->advance(3);
        rig.tick();
        EXPECT_EQ(sessionsBegun(rig), begun) << c.name;
    }
}

TEST(ActivityEngineMotion, EveryResetEndsTheSessionAndCancelsAStartByHand) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> reset;
        std::function<void(Rig&)> restore;
    };
    const Case cases[] = {
        {"pause",
         [](Rig& rig) {
             rig.engine.apply({false, true, threshold, false, CursorExit::click});
         },
         [](Rig& rig) { rig.engine.apply(movement()); }},
        {"cursor movement off",
         [](Rig& rig) {
             rig.engine.apply({true, false, threshold, false, CursorExit::click});
         },
         [](Rig& rig) { rig.engine.apply(movement()); }},
        {"lock",
         [](Rig& rig) {
             rig.mac.session->locked = true;
             rig.engine.screenLockChanged(true);
         },
         [](Rig& rig) {
             rig.mac.session->locked = false;
             rig.engine.screenLockChanged(false);
         }},
        {"wake", [](Rig& rig) { rig.engine.systemDidWake(); }, [](Rig&) {}},
        {"stop", [](Rig& rig) { rig.engine.stop(); }, [](Rig& rig) { rig.engine.start(movement()); }},
    };
    for (const auto& c : cases) {
        Rig running;
        double begun = startSession(running);
        running.runUntil(begun + 2);
        c.reset(running);
        EXPECT_EQ(running.motionEnds, 1) << c.name;
        EXPECT_EQ(running.mac.motionGuard->ends, 1) << c.name;

        Rig scheduled;
        scheduled.engine.start(movement());
        scheduled.runUntil(t0 + 10);
        scheduled.mac.idle->ownerMoves();
        ASSERT_TRUE(scheduled.engine.startByHand()) << c.name;
        c.reset(scheduled);
        c.restore(scheduled);
        scheduled.runUntil(t0 + 15);
        EXPECT_EQ(sessionsBegun(scheduled), 0) << c.name;
        EXPECT_FALSE(scheduled.engine.state().motionStartsAt.has_value()) << c.name;
        EXPECT_EQ(scheduled.motionEnds, 0) << c.name; // no session, nothing to hide
        EXPECT_EQ(scheduled.mac.motionGuard->ends, 0) << c.name;
    }
}

// The log

TEST(ActivityEngineMotion, WritesItsRoutineLinesOnlyUnderTheTestTimingOverride) {
    const std::string started =
        "INFO Activity engine started: on, cursor movement on, start after 2 min without "
        "input, one pulse every 1 min, screen may turn off while locked, cursor back by "
        "click.";
    struct Case {
        EngineTiming timing;
        std::vector<std::string> lines; // the step lines left out
    };
    const Case cases[] = {
        {EngineTiming{}, {started}},
        {EngineTiming::forTest(threshold, 60),
         {started, "INFO Keep-awake on: the system and the display stay on.",
          "INFO Started by hand: the cursor moves in 3 s.", "INFO State: waitingForIdle -> active.",
          "INFO Visible movement started at 400.0,300.0.",
          "INFO A click took the cursor back and reached nothing.", tookOverLine,
          "INFO State: active -> waitingForIdle."}},
    };
    for (const auto& c : cases) {
        Rig rig(c.timing);
        rig.engine.start(movement());
        rig.runUntil(t0 + 10);
        rig.mac.idle->ownerMoves();
        ASSERT_TRUE(rig.engine.startByHand());
        double begun = tickUntil(rig, [&] { return sessionsBegun(rig) == 1; });
        rig.runUntil(begun + 10);
        rig.mac.motionGuard->ownerClicks();
        double ended = tickUntil(rig, [&] { return rig.motionEnds == 1; });
        rig.runUntil(ended + 2);

        std::vector<std::string> lines;
        for (const auto& line : rig.log.messages()) {
            if (!line.starts_with(stepPrefix))
                lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines) << c.timing.isTestOverride();
        EXPECT_EQ(rig.linesStarting(stepPrefix).empty(), !c.timing.isTestOverride());
    }
}

} // namespace
} // namespace quorvel
