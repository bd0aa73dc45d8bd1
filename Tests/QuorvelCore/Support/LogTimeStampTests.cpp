#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "QuorvelCore/Support/Calendar.hpp"
#include "QuorvelCore/Support/LogTimeStamp.hpp"

namespace {

using quorvel::Calendar;
using quorvel::Date;
using quorvel::LogTimeStamp;

constexpr const char* pattern = "yyyy-MM-dd HH:mm:ss.SSS ZZZZZ";

TEST(LogTimeStamp, WritesLocalTimeAndOffsetAcrossChangesOfTheOffset) {
    struct Case {
        const char* zone;
        double unixSeconds;
        const char* expected;
    };
    const Case cases[] = {
        // Summer time begins and ends: the last millisecond before and the first one after.
        {"Europe/Berlin", 1743296399.999, "2025-03-30 01:59:59.999 +01:00"},
        {"Europe/Berlin", 1743296400, "2025-03-30 03:00:00.000 +02:00"},
        {"Europe/Berlin", 1761440399.999, "2025-10-26 02:59:59.999 +02:00"},
        {"Europe/Berlin", 1761440400, "2025-10-26 02:00:00.000 +01:00"},
        {"America/New_York", 1741503599.999, "2025-03-09 01:59:59.999 -05:00"},
        {"America/New_York", 1741503600, "2025-03-09 03:00:00.000 -04:00"},
        {"America/New_York", 1762063199.999, "2025-11-02 01:59:59.999 -04:00"},
        {"America/New_York", 1762063200, "2025-11-02 01:00:00.000 -05:00"},
        // Offset zero is "Z", also for a zone that is at zero only in winter.
        {"UTC", 1705320000, "2024-01-15 12:00:00.000 Z"},
        {"Europe/London", 1705320000, "2024-01-15 12:00:00.000 Z"},
        {"Europe/London", 1719835200, "2024-07-01 13:00:00.000 +01:00"},
        // Milliseconds are cut, also before 1970.
        {"UTC", 1741352709.1209, "2025-03-07 13:05:09.120 Z"},
        {"UTC", -0.0005, "1969-12-31 23:59:59.999 Z"},
        // Offsets in half and quarter hours, across a leap day and a century that has none.
        {"Asia/Kathmandu", 1709251199, "2024-03-01 05:44:59.000 +05:45"},
        {"America/St_Johns", 1705320000, "2024-01-15 08:30:00.000 -03:30"},
        {"Australia/Sydney", 4107537000, "2100-03-01 09:30:00.000 +11:00"},
    };
    for (const Case& c : cases) {
        LogTimeStamp stamp(c.zone);
        EXPECT_EQ(stamp.format(Date::fromUnix(c.unixSeconds)), c.expected) << c.zone << " " << c.unixSeconds;
    }
}

TEST(LogTimeStamp, MatchesThePlatformFormatterByteForByte) {
    // Zones with summer time, negative summer time, half-hour summer time, offsets with seconds in
    // their history, the far east, and an unknown zone (which is GMT).
    const char* zones[] = {"UTC",
                           "Europe/Berlin",
                           "America/New_York",
                           "Europe/Dublin",
                           "Asia/Kathmandu",
                           "America/St_Johns",
                           "Australia/Lord_Howe",
                           "Africa/Monrovia",
                           "Pacific/Kiritimati",
                           "Not/AZone"};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Outside the directly written years too: the calendar's Julian days, five-digit years, no date.
    const double edges[] = {-2208988800.0005, -2208988800, -15000000000, 253402300799.999, 253402300800,
                            400000000000,     nan,         infinity,     -infinity};
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        LogTimeStamp stamp(zone);
        Calendar calendar(zone, "en_US");
        // From 1900 to 2100 in uneven steps, so that every month, hour and millisecond comes up.
        for (double seconds = -2208988800; seconds < 4102444800; seconds += 6311386.247) {
            Date date = Date::fromUnix(seconds);
            ASSERT_EQ(stamp.format(date), calendar.format(date, pattern)) << seconds;
        }
        for (double seconds : edges) {
            Date date = Date::fromUnix(seconds);
            ASSERT_EQ(stamp.format(date), calendar.format(date, pattern)) << seconds;
        }
    }
}

} // namespace
