/*
 * Checks MacKeepAwake, which holds one power assertion in a simulated power manager. hold(true)
 * asks to prevent display sleep and hold(false) to prevent system sleep, each at level 255 under
 * one fixed name. A failed creation leaves the earlier assertion in place and returns the
 * function's name with the code as eight hex digits. release() forgets the assertion even when the
 * release call fails. Destroying the adapter releases nothing.
 */
#include <gtest/gtest.h>

#include "MacSim/SimPower.hpp"
#include "Quorvel/Platform/MacKeepAwake.hpp"

namespace {

using namespace quorvel;

struct KeepAwakeFixture {
    std::shared_ptr<macsim::SimPower> power = std::make_shared<macsim::SimPower>();
    // Declared after power so the adapter is built from an already made pointer.
    MacKeepAwake keepAwake{power};
};

TEST(MacKeepAwake, DisplayThenSystemLeavesExactlyOneSystemAssertion) {
    KeepAwakeFixture f;
    EXPECT_EQ(f.keepAwake.hold(true), std::nullopt);
    ASSERT_EQ(f.power->assertions().size(), 1u);
    EXPECT_EQ(f.power->assertions()[0].type, "PreventUserIdleDisplaySleep");
    EXPECT_EQ(f.power->assertions()[0].level, 255u);
    EXPECT_EQ(f.power->assertions()[0].name, "Quorvel keeps the Mac awake");

    EXPECT_EQ(f.keepAwake.hold(false), std::nullopt);
    // Switching kinds replaces the display assertion rather than adding a second one.
    ASSERT_EQ(f.power->assertions().size(), 1u);
    EXPECT_EQ(f.power->assertions()[0].type, "PreventUserIdleSystemSleep");
    // assertion() gives the id of the one assertion now held.
    EXPECT_EQ(f.keepAwake.assertion(), f.power->assertions()[0].id);
}

TEST(MacKeepAwake, AFailedChangeKeepsTheOldAssertionAndReportsTheCode) {
    KeepAwakeFixture f;
    ASSERT_EQ(f.keepAwake.hold(true), std::nullopt);
    auto displayAssertion = f.keepAwake.assertion();

    f.power->failCreation(macsim::ioReturnNotPrivileged);
    EXPECT_EQ(f.keepAwake.hold(false), "IOPMAssertionCreateWithName returned 0xe00002c1");
    ASSERT_EQ(f.power->assertions().size(), 1u);
    EXPECT_EQ(f.power->assertions()[0].type, "PreventUserIdleDisplaySleep");
    EXPECT_EQ(f.keepAwake.assertion(), displayAssertion);

    // Small codes keep their leading zeros.
    f.power->failCreation(5);
    EXPECT_EQ(f.keepAwake.hold(false), "IOPMAssertionCreateWithName returned 0x00000005");
}

TEST(MacKeepAwake, ReleaseEmptiesTheRegistryAndASecondReleaseCallsNothing) {
    KeepAwakeFixture f;
    ASSERT_EQ(f.keepAwake.hold(false), std::nullopt);
    EXPECT_EQ(f.keepAwake.release(), std::nullopt);
    EXPECT_TRUE(f.power->assertions().empty());
    // An id of 0 stands for no assertion held.
    EXPECT_EQ(f.keepAwake.assertion(), 0u);
    int calls = f.power->releaseCalls();
    EXPECT_EQ(f.keepAwake.release(), std::nullopt);
    // With nothing held, the second release makes no call to the power manager.
    EXPECT_EQ(f.power->releaseCalls(), calls);
}

TEST(MacKeepAwake, AFailedReleaseIsReportedAndForgotten) {
    KeepAwakeFixture f;
    ASSERT_EQ(f.keepAwake.hold(true), std::nullopt);
    f.power->failRelease(macsim::ioReturnError);
    EXPECT_EQ(f.keepAwake.release(), "IOPMAssertionRelease returned 0xe00002bc");
    // The id is cleared even though the release call failed, so the next release has nothing to
    // do.
    EXPECT_EQ(f.keepAwake.assertion(), 0u);
    EXPECT_EQ(f.keepAwake.release(), std::nullopt);
}

TEST(MacKeepAwake, DestroyingTheAdapterKeepsItsAssertion) {
    auto power = std::make_shared<macsim::SimPower>();
    { MacKeepAwake(power).hold(true); }
    EXPECT_EQ(power->assertions().size(), 1u);
}

} // namespace
