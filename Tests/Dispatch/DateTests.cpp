/*
 * Checks Date, a count of seconds from a reference instant lying 978307200 seconds after the Unix
 * epoch, its conversions and arithmetic, and floorDivide, which rounds quotients down.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Dispatch/Date.hpp"

namespace {

using dispatch::Date;

TEST(Date, ConvertsToAndFromUnixTime) {
    EXPECT_EQ(Date::fromUnix(978307200.0), Date{0});
    EXPECT_EQ(Date{1.5}.unixSeconds(), 978307201.5);
    // 10 - 4 gives Date{6}, which is 4 seconds after Date{2}.
    EXPECT_EQ(Date{10}.addingSeconds(-4).secondsSince(Date{2}), 4.0);
    EXPECT_LT(Date{1}, Date{2});
}

// Division that rounds towards zero would put the last second before 1970 in its first day.
TEST(Date, FloorDivisionPutsACountBelowZeroInTheUnitBefore) {
    struct Case {
        std::int64_t value, quotient;
    };
    const std::vector<Case> cases{
        {-86401, -2}, {-86400, -1}, {-1, -1}, {0, 0}, {86399, 0}, {86400, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dispatch::floorDivide(c.value, 86400), c.quotient) << c.value;
}

TEST(Date, NowIsAfterTheReferenceDate) { EXPECT_GT(Date::now().secondsSinceReference, 8.0e8); }

} // namespace
