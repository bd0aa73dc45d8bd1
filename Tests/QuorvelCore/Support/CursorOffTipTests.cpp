/*
 * Checks CursorOffTip's fixed texts and its two predicates, shows and stays, against complete
 * truth tables. Each bit of a loop counter stands for one boolean input, so every combination is
 * tried once. Each result is compared with the conjunction written out in the test, and named
 * cases then pin down the situations that matter.
 */
#include <gtest/gtest.h>

#include "QuorvelCore/Support/CursorOffTip.hpp"

namespace {

using quorvel::CursorOffTip;

TEST(CursorOffTip, CarriesItsTexts) {
    EXPECT_EQ(CursorOffTip::text, "The screen stays awake either way.");
    EXPECT_EQ(CursorOffTip::spokenHelp, "Moves the cursor around the screen while you\xE2\x80\x99re away.");
    // An exact double comparison is sound here because 4.5 is exactly representable.
    EXPECT_EQ(CursorOffTip::duration, 4.5);
}

TEST(CursorOffTip, ShowsOnlyWhenMovementIsSwitchedOffWhileTheScreenStaysAwake) {
    // All sixteen combinations; exactly one shows the tip.
    for (int bits = 0; bits < 16; ++bits) {
        // Bits 0 to 3 pick the four inputs. For example, bits = 13 (binary 1101) gives wasOn, not
        // isOn, awake and available, which is the one case that shows the tip.
        bool wasOn = bits & 1;
        bool isOn = bits & 2;
        bool screenStaysAwake = bits & 4;
        bool movementAvailable = bits & 8;
        bool expected = wasOn && !isOn && screenStaysAwake && movementAvailable;
        EXPECT_EQ(CursorOffTip::shows(wasOn, isOn, screenStaysAwake, movementAvailable), expected)
            << "wasOn " << wasOn << " isOn " << isOn << " awake " << screenStaysAwake << " available "
            << movementAvailable;
    }
    // Named cases: paused, locked or stopped looks; no Accessibility access; switching on.
    EXPECT_FALSE(CursorOffTip::shows(true, false, false, true));
    EXPECT_FALSE(CursorOffTip::shows(true, false, true, false));
    EXPECT_FALSE(CursorOffTip::shows(false, true, true, true));
    EXPECT_TRUE(CursorOffTip::shows(true, false, true, true));
}

TEST(CursorOffTip, StaysOnlyWhileItsStatementHolds) {
    // Three inputs give eight cases. Only bits = 6 (binary 110: not switching on, awake,
    // available) is expected to keep the tip.
    for (int bits = 0; bits < 8; ++bits) {
        bool switchOn = bits & 1;
        bool screenStaysAwake = bits & 2;
        bool movementAvailable = bits & 4;
        bool expected = !switchOn && screenStaysAwake && movementAvailable;
        EXPECT_EQ(CursorOffTip::stays(switchOn, screenStaysAwake, movementAvailable), expected)
            << "switchOn " << switchOn << " awake " << screenStaysAwake << " available " << movementAvailable;
    }
    // Movement switched back on, or the screen locked (the look is no longer active).
    EXPECT_FALSE(CursorOffTip::stays(true, true, true));
    EXPECT_FALSE(CursorOffTip::stays(false, false, true));
}

} // namespace
