/*
 * Checks the auto-off helpers. deadline adds hours × seconds-per-hour to a start time, but only
 * while the app is enabled. hasPassed tells whether that instant has been reached.
 * settlePassedDeadline rewrites the settings once the deadline has passed.
 */
#include <gtest/gtest.h>

#include "QuorvelCore/Support/AutoOff.hpp"

namespace {

using quorvel::AppSettings;
using quorvel::AutoOff;
using quorvel::Date;

// A fixed instant, given in seconds, that anchors every deadline below.
const Date start{762000000};

// Zero hours, or a disabled app, gives no deadline. 2 hours × 3600 s adds 7200 s.
TEST(AutoOff, DeadlineNeedsHoursAndAnEnabledApplication) {
    EXPECT_EQ(AutoOff::deadline(0, true, start, 3600), std::nullopt);
    EXPECT_EQ(AutoOff::deadline(2, false, start, 3600), std::nullopt);
    EXPECT_EQ(AutoOff::deadline(2, true, start, 3600), start.addingSeconds(7200));
    // Under the test-timing override an hour lasts 10 s.
    EXPECT_EQ(AutoOff::deadline(8, true, start, 10), start.addingSeconds(80));
}

// A deadline counts as passed from its own instant onward. A missing deadline never passes.
TEST(AutoOff, DeadlinePassesFromItsOwnInstant) {
    EXPECT_FALSE(AutoOff::hasPassed(std::nullopt, start));
    EXPECT_FALSE(AutoOff::hasPassed(start, start.addingSeconds(-0.001)));
    EXPECT_TRUE(AutoOff::hasPassed(start, start));
}

// On an enabled app whose deadline has passed, settling disables the app, clears the deadline,
// turns lid mode off and clears its end. It returns true exactly when it changed something.
TEST(AutoOff, SettlesAPassedDeadlineOnlyWhileEnabled) {
    AppSettings armed;
    armed.autoOffHours = 2;
    armed.autoOffUntil = start;
    armed.lidModeOn = true;
    armed.lidEndsAt = start.addingSeconds(3600);

    AppSettings settled = armed;
    EXPECT_TRUE(AutoOff::settlePassedDeadline(settled, start));
    AppSettings expected = armed;
    expected.enabled = false;
    expected.autoOffUntil.reset();
    expected.autoOffStoppedAt = start; // the deadline, not the time it was noticed
    expected.lidModeOn = false;
    expected.lidEndsAt.reset();
    EXPECT_EQ(settled, expected);

    // Noticed a day late (at launch or wake), the stop is still dated at the deadline.
    AppSettings late = armed;
    EXPECT_TRUE(AutoOff::settlePassedDeadline(late, start.addingSeconds(86400)));
    EXPECT_EQ(late, expected);

    AppSettings ahead = armed;
    EXPECT_FALSE(AutoOff::settlePassedDeadline(ahead, start.addingSeconds(-1)));
    EXPECT_EQ(ahead, armed);

    AppSettings paused = armed;
    paused.enabled = false;
    AppSettings untouched = paused;
    EXPECT_FALSE(AutoOff::settlePassedDeadline(paused, start.addingSeconds(86400)));
    EXPECT_EQ(paused, untouched);

    // Default settings carry no deadline, so nothing is settled.
    AppSettings none;
    EXPECT_FALSE(AutoOff::settlePassedDeadline(none, start));
    EXPECT_EQ(none, AppSettings());
}

} // namespace
