/*
 * Checks the engine's plain records and pure helpers with table-driven cases: timing defaults and
 * the test override built from the command line, the pulse arithmetic for durations, nudge
 * direction and idle readings, point and rectangle geometry, the text form of each enumeration,
 * and the first snapshot. Each loop tags a failure with its input, so one bad row names itself
 * without stopping the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "QuorvelCore/Activity/EngineState.hpp"
#include "QuorvelCore/Activity/EngineTiming.hpp"
#include "QuorvelCore/Activity/Platform.hpp"
#include "QuorvelCore/Activity/PulseMath.hpp"

namespace quorvel {
namespace {

// Non-finite readings feed combinedIdle below: infinity and negative infinity are dropped like
// negative values, and NaN is dropped too, leaving the other reading.
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Timing and its override

TEST(EngineTiming, DefaultsAndTheTestVariant) {
    EngineTiming timing;
    EXPECT_EQ(timing.pulseInterval, 60);
    EXPECT_EQ(timing.verifyDelay, 0.15);
    EXPECT_EQ(timing.lateVerifyDelay, 2.5);
    EXPECT_EQ(timing.ownInputWindow, 3);
    EXPECT_EQ(timing.motionFrame, 1.0 / 60.0);
    EXPECT_EQ(timing.motionPausePoll, 0.1);
    EXPECT_EQ(timing.fullScreenRecheck, 5);
    EXPECT_EQ(timing.manualStartDelay, 2.5);
    EXPECT_EQ(timing.pollInterval, 1);
    EXPECT_EQ(timing.keepAwakeRetry, 60);
    EXPECT_FALSE(timing.isTestOverride());

    // forTest(30, 10) takes the idle threshold first and the pulse interval second; the interval
    // also becomes keepAwakeRetry, and every other field keeps its default, as the expected value
    // built field by field shows.
    EngineTiming test = EngineTiming::forTest(30, 10);
    EngineTiming expected;
    expected.pulseInterval = 10;
    expected.keepAwakeRetry = 10;
    expected.idleThresholdOverride = 30;
    EXPECT_EQ(test, expected);
    EXPECT_TRUE(test.isTestOverride());
    EXPECT_NE(test, EngineTiming::forTest(31, 10)); // the override's value counts, not only its presence
}

TEST(TestTimingOverride, FindsTheLastSwitchInAnyLetterCase) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> found;
    };
    // find matches the switch name in any letter case but only as a whole argument beginning with
    // two dashes and ending its name with the equals sign, takes the last match, and returns the
    // text after the equals sign unchanged, empty included; no match gives none.
    const Case cases[] = {
        {{"/Applications/Quorvel.app/Contents/MacOS/Quorvel", "--test-timing=30:60"}, "30:60"},
        {{"/app", "--test-timing=30:60", "--TEST-TIMING=5:10"}, "5:10"},
        {{"/app", "--TEST-TIMING=5:10", "--test-timing=30:60"}, "30:60"},
        {{"/app", "--Test-Timing=Ab:Cd"}, "Ab:Cd"}, // the value keeps its case
        {{"/app", "--test-timing="}, ""},
        {{"/app", "--test-timing", "-test-timing=1:2", "x--test-timing=1:2"}, std::nullopt},
        {{"/app"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TestTimingOverride::find(c.arguments), c.found) << ::testing::PrintToString(c.arguments);
}

TEST(TestTimingOverride, ParsesTwoWholeNumbersOfSecondsWithinTwoToSixHundred) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::pair<double, double>> timing; // idle threshold, pulse interval
    };
    // parse wants exactly one colon between two runs of ASCII digits, each read as whole seconds
    // from 2 to 600; leading zeros pass, while signs, decimals, inner blanks, extra fields and
    // numbers too large for 64 bits are refused.
    const Case cases[] = {
        {"30:60", std::pair{30.0, 60.0}},
        {"30 : 60", std::pair{30.0, 60.0}}, // blanks around each number are trimmed
        {" \t30\t:\t60 ", std::pair{30.0, 60.0}},
        // Every white space without a line break: no-break, em, ideographic and thin no-break space.
        {"\u00A030\u2003:\u300060\u202F", std::pair{30.0, 60.0}},
        {"30:60\u2028", std::nullopt},    // a line separator is a line break
        {"30:60\u0085", std::nullopt},    // so is the next-line character
        {"30:60\u200B", std::nullopt},    // a zero-width space is no white space
        {"2:600", std::pair{2.0, 600.0}}, // the smallest and the largest accepted number
        {"0030:060", std::pair{30.0, 60.0}},
        {"30:60\n", std::nullopt}, // a line break is not trimmed
        {"1:60", std::nullopt},
        {"30:601", std::nullopt},
        {"30.5:60", std::nullopt},
        {"+30:60", std::nullopt},
        {"-30:60", std::nullopt},
        {"3 0:60", std::nullopt},
        {"30:", std::nullopt},
        {":", std::nullopt},
        {"30:60:90", std::nullopt},
        {"3060", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999:60", std::nullopt}, // beyond a 64-bit integer
        {"\u0663\u0660:60", std::nullopt},         // digits of another script
        {std::nullopt, std::nullopt},
    };
    // A passing row is compared to the whole forTest timing, so parse must fill the same fields
    // forTest does, not only the two numbers.
    for (const auto& c : cases) {
        auto parsed = TestTimingOverride::parse(c.text);
        std::string name = c.text ? "\"" + *c.text + "\"" : "none";
        if (!c.timing) {
            EXPECT_EQ(parsed, std::nullopt) << name;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << name;
        EXPECT_EQ(*parsed, EngineTiming::forTest(c.timing->first, c.timing->second)) << name;
    }
}

// find's optional result goes straight into parse, which accepts none; here 60 sets both the pulse
// interval and keepAwakeRetry while verifyDelay keeps its 0.15 default.
TEST(TestTimingOverride, TheCommandLineSwitchGivesTheTestTiming) {
    auto timing = TestTimingOverride::parse(TestTimingOverride::find({"/app", "--test-timing=30:60"}));
    ASSERT_TRUE(timing.has_value());
    EXPECT_EQ(timing->idleThresholdOverride, 30);
    EXPECT_EQ(timing->pulseInterval, 60);
    EXPECT_EQ(timing->keepAwakeRetry, 60);
    EXPECT_EQ(timing->verifyDelay, 0.15);
    EXPECT_TRUE(timing->isTestOverride());
}

// Pulse arithmetic

TEST(PulseMath, FormatsDurationsInWholeMinutesOrSeconds) {
    struct Case {
        double seconds;
        const char* text;
    };
    // format rounds to whole seconds first, halves away from zero, and uses minutes when the
    // result is a multiple of 60: 59.5 becomes 60 and reads 1 min, 150 stays 150 s, and 0.15 and
    // -0.2 both round to zero, which reads 0 min without a sign.
    const Case cases[] = {
        {59.4, "59 s"}, {59.5, "1 min"}, // halves round away from zero, then whole minutes win
        {120, "2 min"}, {150, "150 s"},  {0.15, "0 min"}, {60, "1 min"},   {90, "90 s"},
        {2.5, "3 s"},   {-2.5, "-3 s"},  {-0.2, "0 min"}, {-60, "-1 min"}, {600, "10 min"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PulseMath::format(c.seconds), c.text) << c.seconds;
}

TEST(PulseMath, NudgesTowardsTheMiddleOfTheDisplay) {
    struct Case {
        std::optional<ScreenPoint> cursor;
        std::optional<ScreenRect> display;
        double direction;
    };
    const ScreenRect display{0, 0, 1440, 900};
    // Positive means move right: a cursor left of the display's horizontal middle gets 1, at or
    // past it -1; for the second display the middle is 1440 + 1920 / 2 = 2400, so x 2000 gets 1,
    // and an unknown cursor or display also gives 1.
    const Case cases[] = {
        {ScreenPoint{720, 10}, display, -1}, // exactly at the middle
        {ScreenPoint{719.9, 10}, display, 1},
        {ScreenPoint{1439, 10}, display, -1},
        {ScreenPoint{2000, 10}, ScreenRect{1440, 0, 1920, 1080}, 1}, // a second display to the right
        {ScreenPoint{0, 0}, ScreenRect{0, 0, 1.5, 900}, 1},          // too narrow to have a middle
        {ScreenPoint{5, 0}, ScreenRect{0, 0, 2, 900}, -1},
        {std::nullopt, display, 1},
        {ScreenPoint{1000, 10}, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PulseMath::nudgeDirection(c.cursor, c.display), c.direction)
            << (c.cursor ? c.cursor->description() : "unknown");
    }
}

TEST(PulseMath, CombinedIdleTakesTheMoreRecentUsableReading) {
    struct Case {
        std::optional<double> session;
        std::optional<double> hid;
        std::optional<double> combined;
    };
    // The smaller usable reading wins, being the more recent input; a reading is usable only when
    // finite and not negative, so {4, 2} gives 2, {-1, infinity} gives none and -0.0 passes as 0.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {-1, infinity, std::nullopt},
        {4, 2, 2},
        {notANumber, 3, 3},
        {std::nullopt, 7, 7},
        {5, std::nullopt, 5},
        {-0.0, 5, 0}, // negative zero counts as not negative
        {-infinity, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PulseMath::combinedIdle(c.session, c.hid), c.combined)
            << ::testing::PrintToString(c.session) << " " << ::testing::PrintToString(c.hid);
    }
}

// Geometry

TEST(ScreenPoint, WritesOneDecimalPerCoordinate) {
    // Each coordinate is rounded to one decimal, so -3.26 becomes -3.3 and 0.04 becomes 0.0.
    EXPECT_EQ((ScreenPoint{12, 700.5}).description(), "12.0,700.5");
    EXPECT_EQ((ScreenPoint{-3.26, 0.04}).description(), "-3.3,0.0");
    // Long coordinates are written whole, not cut short: 2^200 has 61 digits.
    const double large = std::ldexp(1.0, 200);
    const std::string digits = "1606938044258990275541962092341162602522202993782792835301376";
    EXPECT_EQ((ScreenPoint{large, -large}).description(), digits + ".0,-" + digits + ".0");
}

TEST(ScreenRect, ComputesItsFarEdges) {
    // maxX is minX plus width, -1440 + 1440 = 0, and maxY is minY plus height, 20 + 880 = 900.
    ScreenRect rect{-1440, 20, 1440, 880};
    EXPECT_EQ(rect.maxX(), 0);
    EXPECT_EQ(rect.maxY(), 900);
}

// Enumerations and the first snapshot

TEST(EngineRecords, EnumerationTextsRoundTripExactly) {
    // allCases fixes the declaration order, and the text lists below follow it index by index.
    EXPECT_EQ(allCases<CursorExit>(), (std::array{CursorExit::click, CursorExit::move}));
    EXPECT_EQ(allCases<EngineState>(),
              (std::array{EngineState::active, EngineState::waitingForIdle, EngineState::paused,
                          EngineState::locked, EngineState::problem, EngineState::stopped}));
    EXPECT_EQ(allCases<ProblemReason>(), (std::array{ProblemReason::none, ProblemReason::accessibilityMissing,
                                                     ProblemReason::screenLocked, ProblemReason::unknown}));

    const std::vector<std::string> exitTexts{"click", "move"};
    const std::vector<std::string> stateTexts{"active", "waitingForIdle", "paused",
                                              "locked", "problem",        "stopped"};
    const std::vector<std::string> problemTexts{"none", "accessibilityMissing", "screenLocked", "unknown"};
    // The enumeration type comes from the array's value_type, so one generic lambda checks toText
    // and fromText both ways for all three enumerations.
    auto roundTrips = [](auto cases, const std::vector<std::string>& texts) {
        using E = typename decltype(cases)::value_type;
        ASSERT_EQ(cases.size(), texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(toText(cases[i]), texts[i]);
            EXPECT_EQ(fromText<E>(texts[i]), cases[i]) << texts[i];
        }
    };
    roundTrips(allCases<CursorExit>(), exitTexts);
    roundTrips(allCases<EngineState>(), stateTexts);
    roundTrips(allCases<ProblemReason>(), problemTexts);

    EXPECT_EQ(fromText<CursorExit>("Click"), std::nullopt); // case-sensitive
    EXPECT_EQ(fromText<EngineState>("waitingforidle"), std::nullopt);
    EXPECT_EQ(fromText<ProblemReason>(" none"), std::nullopt);
}

TEST(EngineRecords, TheFirstSnapshotWaitsForIdleWithTheDefaultThreshold) {
    // The first snapshot holds before any reading: waiting for idle, no problem, cursor movement
    // on, a 120-second threshold and every time stamp empty.
    EngineSnapshot initial = EngineSnapshot::initial();
    EXPECT_EQ(initial.state, EngineState::waitingForIdle);
    EXPECT_EQ(initial.problem, ProblemReason::none);
    EXPECT_TRUE(initial.cursorMovement);
    EXPECT_EQ(initial.idleThreshold, 120);
    EXPECT_EQ(initial.activeSince, std::nullopt);
    EXPECT_EQ(initial.lastConfirmedPulse, std::nullopt);
    EXPECT_FALSE(initial.keepAwakeFailed);
    EXPECT_FALSE(initial.checking);
    EXPECT_EQ(initial.motionStartsAt, std::nullopt);
}

} // namespace
} // namespace quorvel
