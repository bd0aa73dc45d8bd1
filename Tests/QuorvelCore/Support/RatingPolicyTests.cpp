/*
 * Checks RatingPolicy's static rules for the rating prompt. It covers how a date maps to a local
 * day string and how each beat turns the gap since the previous beat into run seconds and flags a
 * newly counted use day. It also covers when the prompt shows, judged from stored settings and a
 * form address, and what closing it records. Every test uses the fixed New York calendar and
 * moment below, so the results depend on local time rather than UTC.
 */
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "QuorvelCore/Support/RatingPolicy.hpp"

namespace {

using quorvel::AppSettings;
using quorvel::Calendar;
using quorvel::Date;
using quorvel::RatingPolicy;
using Beat = quorvel::RatingPolicy::Beat;

const Calendar newYork("America/New_York", "en_US");
// 2025-03-05 22:30 in New York, already 6 March in UTC: days are local.
const Date now = Date::fromUnix(1741231800);

TEST(RatingPolicy, LocalDayIsTheCalendarsDate) {
    EXPECT_EQ(RatingPolicy::localDay(now, newYork), "2025-03-05");
    EXPECT_EQ(RatingPolicy::localDay(now, Calendar("UTC", "en_US")), "2025-03-06");
    // A NaN date has no day, and localDay answers with the all-zero day string rather than
    // failing.
    EXPECT_EQ(RatingPolicy::localDay(Date{std::numeric_limits<double>::quiet_NaN()}, newYork), "0000-00-00");
}

TEST(RatingPolicy, BeatCountsOnlyShortPositiveGaps) {
    struct Case {
        std::optional<double> gap; // seconds before now of the previous beat
        double seconds;
    };
    const Case cases[] = {
        {std::nullopt, 0}, // first beat
        {60, 60},
        {180, 180}, // the longest gap that still counts
        {180.5, 0}, // a sleep in between
        {0, 0},
        {-30, 0}, // the clock was set back
    };
    // Every gap is tried both running and not running: the counted seconds must not depend on
    // running, only the day flag does.
    for (const auto& c : cases) {
        std::optional<Date> previous;
        if (c.gap)
            previous = now.addingSeconds(-*c.gap);
        for (bool running : {true, false}) {
            // Gaps count only when they are above 0 and at most 180: 180 gives 180, but 180.5
            // gives 0, and a zero or negative gap also gives 0.
            EXPECT_EQ(RatingPolicy::beat(previous, now, running, "2025-03-05", newYork).seconds, c.seconds)
                << c.gap.value_or(-1) << " running " << running;
        }
    }
}

TEST(RatingPolicy, BeatCountsANewDayWhileRunning) {
    struct Case {
        std::optional<std::string> lastDay;
        bool running;
        std::optional<std::string> newDay;
    };
    // A new day is reported only while running. It is then reported when no day is stored, when
    // the stored day is earlier, or when it lies more than seven days ahead. A stored day equal to
    // today, or exactly seven days ahead, is left alone.
    const Case cases[] = {
        {std::nullopt, true, "2025-03-05"},
        {"2025-03-05", true, std::nullopt}, // already counted today
        {"2025-03-04", true, "2025-03-05"},
        {"2025-03-15", true, "2025-03-05"}, // ten days ahead: the clock was set back
        {"2025-03-12", true, std::nullopt}, // seven days ahead is the limit itself
        {std::nullopt, false, std::nullopt},
        {"2025-03-04", false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The previous beat is always 60 seconds back, so every expected Beat carries 60 seconds
        // and differs only in newDay.
        EXPECT_EQ(RatingPolicy::beat(now.addingSeconds(-60), now, c.running, c.lastDay, newYork),
                  (Beat{60, c.newDay}))
            << c.lastDay.value_or("none") << " running " << c.running;
    }
}

TEST(RatingPolicy, ShowsThePromptByRunTimeAndDaysOrAfterAClose) {
    struct Case {
        const char* name;
        bool formURL;
        bool answered;
        bool installed;
        double runSeconds;
        std::int64_t useDays;
        std::optional<std::int64_t> closedAtDays;
        bool shows;
    };
    // Without a close, the prompt needs a form address, no answer, a first-use date, at least
    // 36000 run seconds and at least two use days; one second or one day short fails. After a
    // close, run time no longer matters: use days must be at least four past closedAtDays, so 6
    // after 3 fails and 7 after 3 shows.
    const Case cases[] = {
        {"enough use", true, false, true, 36000, 2, std::nullopt, true},
        {"no form address", false, false, true, 36000, 2, std::nullopt, false},
        {"answered", true, true, true, 36000, 2, std::nullopt, false},
        {"no first-use date", true, false, false, 36000, 2, std::nullopt, false},
        {"a second short", true, false, true, 35999, 5, std::nullopt, false},
        {"one day", true, false, true, 100000, 1, std::nullopt, false},
        {"closed at 3, now 6", true, false, true, 100000, 6, 3, false},
        {"closed at 3, now 7", true, false, true, 0, 7, 3, true},
        // Counts from a hand-edited file too far apart to subtract.
        {"huge difference", true, false, true, 0, INT64_MAX, -5, true},
        {"huge negative difference", true, false, true, 0, INT64_MIN, 5, false},
    };
    // The extreme use-day rows show the gap is judged without wrapping: a huge positive gap still
    // shows the prompt and a huge negative one does not.
    for (const auto& c : cases) {
        AppSettings settings;
        settings.rating.answered = c.answered;
        settings.rating.closedAtDays = c.closedAtDays;
        // installedAt stays empty unless installed, and that alone keeps the prompt hidden.
        if (c.installed)
            settings.installedAt = now;
        settings.runSeconds = c.runSeconds;
        settings.useDays = c.useDays;
        std::optional<std::string> formURL;
        if (c.formURL)
            formURL = "https://example.com/feedback/";
        EXPECT_EQ(RatingPolicy::shouldShow(settings, formURL), c.shows) << c.name;
    }
}

TEST(RatingPolicy, CloseRemembersTheDaysAndOnlyFourAndFiveArePositive) {
    AppSettings settings;
    settings.useDays = 3;
    RatingPolicy::close(settings);
    // close keeps answered false and copies useDays, here 3, into closedAtDays, so the later
    // day-gap rule counts from this point.
    EXPECT_EQ(settings.rating, (quorvel::RatingState{false, 3}));
    // Only ratings 4 and 5 are positive; 3 is the highest that is not.
    EXPECT_FALSE(RatingPolicy::isPositive(3));
    EXPECT_TRUE(RatingPolicy::isPositive(4));
    EXPECT_TRUE(RatingPolicy::isPositive(5));
}

} // namespace
