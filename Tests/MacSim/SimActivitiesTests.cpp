/*
 * Tests that SimActivities keeps begun activities in order until they end, and counts every begin
 * and end call.
 */
#include <gtest/gtest.h>

#include "MacSim/SimActivities.hpp"

namespace macsim {
namespace {

TEST(SimActivities, HoldsActivitiesUntilTheyEnd) {
    SimActivities activities;
    auto checks = activities.beginActivity(SimActivities::userInitiated, "Lid mode safety checks");
    auto other = activities.beginActivity(0, "Indexing");
    EXPECT_NE(checks, other);
    ASSERT_EQ(activities.activities().size(), 2u);
    EXPECT_EQ(activities.activities()[0],
              (SimActivities::Activity{checks, 0x00FFFFFF, "Lid mode safety checks"}));
    // Only a user-initiated activity holds off idle sleep. Ending it lets sleep resume even while
    // the activity begun with options 0 remains.
    EXPECT_TRUE(activities.idleSleepHeldOff());

    activities.endActivity(checks);
    EXPECT_FALSE(activities.idleSleepHeldOff()); // the other one does not keep sleep off
    activities.endActivity(checks);              // ending twice does nothing
    activities.endActivity(other);
    EXPECT_TRUE(activities.activities().empty());
    // Every call is counted, including the repeated end, so there are 2 begins and 3 ends.
    EXPECT_EQ(activities.beginCalls(), 2);
    EXPECT_EQ(activities.endCalls(), 3);
}

} // namespace
} // namespace macsim
