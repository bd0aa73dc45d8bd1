/*
 * Checks MenuBarIconGate, which lets a look through only when it differs from the last one it
 * admitted, and forgets that look on reset. Each field of MenuBarIconLook is changed on its own to
 * show that every field takes part in the comparison. A return to an earlier look also counts as a
 * change.
 */
#include <gtest/gtest.h>

#include "QuorvelCore/Support/MenuBarIconGate.hpp"

namespace {

using quorvel::MenuBarIconGate;
using quorvel::MenuBarIconLook;

const MenuBarIconLook base{"menubar-on", false, false, false, false, "Quorvel \u2014 Active"};

TEST(MenuBarIconGate, LetsTheFirstLookThroughAndThenOnlyChanges) {
    MenuBarIconGate gate;
    EXPECT_TRUE(gate.admit(base));
    EXPECT_FALSE(gate.admit(base));
    // A separate copy with the same values is also refused, so the gate compares by value.
    EXPECT_FALSE(gate.admit(MenuBarIconLook(base)));

    // Each field alone counts as a change.
    auto withName = base;
    withName.name = "menubar-paused";
    auto withLid = base;
    withLid.lidOn = true;
    auto withDot = base;
    withDot.updateDot = true;
    auto withDark = base;
    withDark.dark = true;
    auto withContrast = base;
    withContrast.increasedContrast = true;
    auto withTooltip = base;
    withTooltip.tooltip += "\nLid mode is on";
    for (const auto& changed : {withName, withLid, withDot, withDark, withContrast, withTooltip}) {
        // A fresh gate per change, so earlier admissions cannot affect the result.
        MenuBarIconGate fresh;
        ASSERT_TRUE(fresh.admit(base));
        EXPECT_TRUE(fresh.admit(changed)) << changed.name << changed.tooltip;
        EXPECT_FALSE(fresh.admit(changed));
        // Going back is a change too.
        EXPECT_TRUE(fresh.admit(base));
    }
}

TEST(MenuBarIconGate, ResetLetsTheSameLookThroughAgain) {
    MenuBarIconGate gate;
    ASSERT_TRUE(gate.admit(base));
    gate.reset();
    // After reset the gate compares equal to one made by default.
    EXPECT_EQ(gate, MenuBarIconGate());
    EXPECT_TRUE(gate.admit(base));
    EXPECT_FALSE(gate.admit(base));
}

} // namespace
