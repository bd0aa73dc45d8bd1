/*
 * Checks that Calendar formats, breaks down and compares one fixed instant in the zone and locale
 * it was built with. Each test builds a Calendar from a zone name and a locale and compares what
 * it returns with literal text. The sample has a fraction of .9876 s and always shows as .987, so
 * milliseconds are cut, not rounded.
 */
#include <limits>

#include <gtest/gtest.h>

#include "QuorvelCore/Support/Calendar.hpp"

namespace {

using quorvel::Calendar;
using quorvel::CivilTime;
using quorvel::Date;

// 2024-03-05 14:07:09.9876 UTC
const Date sample = Date::fromUnix(1709647629.9876);

// The three zones cover an offset of zero, a negative whole hour and a positive half hour. ZZZZZ
// writes zero as "Z" and any other offset as signed hours and minutes, so Kolkata gives 14:07 +
// 5:30 = 19:37.
TEST(Calendar, FormatsInItsZoneWithTruncatedMilliseconds) {
    struct Case {
        const char* zone;
        const char* expected;
    };
    const Case cases[] = {
        {"UTC", "2024-03-05 14:07:09.987 Z"},
        {"America/New_York", "2024-03-05 09:07:09.987 -05:00"},
        {"Asia/Kolkata", "2024-03-05 19:37:09.987 +05:30"},
    };
    for (const auto& c : cases) {
        // A new Calendar per case, so each format call uses only that case's zone.
        Calendar calendar(c.zone, "en_US");
        EXPECT_EQ(calendar.format(sample, "yyyy-MM-dd HH:mm:ss.SSS ZZZZZ"), c.expected) << c.zone;
    }
}

TEST(Calendar, BreaksDownDatesAndDays) {
    Calendar calendar("America/New_York", "en_US");
    // In New York the sample is 14:07 UTC minus five hours, so 09:07. The fields run from year
    // down to milliseconds, and the milliseconds are cut to 987.
    EXPECT_EQ(calendar.civil(sample), (CivilTime{2024, 3, 5, 9, 7, 9, 987}));
    EXPECT_EQ(calendar.utcOffsetSeconds(sample), -5 * 3600);
    // startOfDay gives local midnight, here 05:00 UTC. One second before it falls on the 4th, so
    // isSameDay must say no.
    Date midnight = calendar.startOfDay(sample);
    EXPECT_EQ(calendar.format(midnight, "yyyy-MM-dd HH:mm:ss"), "2024-03-05 00:00:00");
    EXPECT_TRUE(calendar.isSameDay(sample, midnight));
    EXPECT_FALSE(calendar.isSameDay(sample, midnight.addingSeconds(-1)));
    EXPECT_EQ(calendar.checkedCivil(sample), calendar.civil(sample));
    // checkedCivil matches civil for a finite date and gives nullopt for infinity and NaN instead
    // of a breakdown.
    EXPECT_EQ(calendar.checkedCivil(Date{std::numeric_limits<double>::infinity()}), std::nullopt);
    EXPECT_EQ(calendar.checkedCivil(Date{std::numeric_limits<double>::quiet_NaN()}), std::nullopt);
}

TEST(Calendar, ShortTimeFollowsTheLocale) {
    // en_US puts a narrow no-break space (U+202F) before the day period.
    EXPECT_EQ(Calendar("UTC", "en_US").shortTime(sample), "2:07\u202FPM");
    // de_DE uses a 24-hour clock with no day period.
    EXPECT_EQ(Calendar("UTC", "de_DE").shortTime(sample), "14:07");
}

TEST(Calendar, AbbreviatedDateWithShortTimeFollowsZoneAndLocale) {
    EXPECT_EQ(Calendar("UTC", "en_US").abbreviatedDateShortTime(sample), "Mar 5, 2024, 2:07\u202FPM");
    // Tokyo is nine hours ahead, so 14:07 UTC becomes 23:07, written as 11:07 PM on the same date.
    EXPECT_EQ(Calendar("Asia/Tokyo", "en_US").abbreviatedDateShortTime(sample), "Mar 5, 2024, 11:07\u202FPM");
    EXPECT_EQ(Calendar("UTC", "de_DE").abbreviatedDateShortTime(sample), "05.03.2024, 14:07");
}

} // namespace
