#include <gtest/gtest.h>

#include "Dispatch/Date.hpp"

namespace {

using dispatch::Date;

TEST(Date, ConvertsToAndFromUnixTime) {
    EXPECT_EQ(Date::fromUnix(978307200.0), Date{0});
    EXPECT_EQ(Date{1.5}.unixSeconds(), 978307201.5);
    EXPECT_EQ(Date{10}.addingSeconds(-4).secondsSince(Date{2}), 4.0);
    EXPECT_LT(Date{1}, Date{2});
}

TEST(Date, NowIsAfterTheReferenceDate) { EXPECT_GT(Date::now().secondsSinceReference, 8.0e8); }

} // namespace
