/*
 * Tests MacMotionGuard on a simulated laptop whose clock follows a virtual run loop, so advancing
 * the loop moves both the guard's timers and event time. Each test calls begin to install the
 * event tap and feeds owner input through SimInput. It then checks whether the last delivery was
 * swallowed, what drain reports, and which taps and timers remain. The rules covered are: one tap
 * however often begin is called; only a movement's first press is taken, along with its drags and
 * release; and end keeps the tap until that press is released or five seconds pass.
 */
#include <gtest/gtest.h>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "PlatformTestSupport.hpp"
#include "Quorvel/Platform/MacInputSender.hpp"
#include "Quorvel/Platform/MacMotionGuard.hpp"

namespace {

using namespace quorvel;
using macsim::EventType;
using macsim::MouseButton;

// Members are initialized in declaration order, and guard is built from log, world.input and loop,
// so those must stay declared above it.
struct GuardFixture {
    macsim::SimEngineWorld world = macsim::SimEngineWorld::laptop();
    platformtest::TestLog log;
    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    std::shared_ptr<MacMotionGuard> guard = std::make_shared<MacMotionGuard>(log.log, world.input, loop);

    GuardFixture() {
        // The simulated clock reads the loop's time, so event timestamps and the guard's timers
        // share one time base.
        world.clock->follow([loop = loop] { return loop->now(); });
    }

    macsim::SimInput& input() { return *world.input; }
    void advance(double seconds) { loop->advance(seconds); }
    bool lastSwallowed() const { return world.input->lastDelivery().value().swallowed; }
};

// A repeated begin still succeeds without adding a tap, and the defaultTap option makes it an
// active tap that can swallow events.
TEST(MacMotionGuard, InstallsOneActiveSessionTapForTheElevenPointerTypes) {
    GuardFixture f;
    ASSERT_TRUE(f.guard->begin());
    ASSERT_TRUE(f.guard->begin());
    auto taps = f.input().installedTaps();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].location, macsim::EventTapLocation::sessionEventTap);
    EXPECT_EQ(taps[0].placement, macsim::EventTapPlacement::headInsertEventTap);
    EXPECT_EQ(taps[0].options, macsim::EventTapOptions::defaultTap);
    EXPECT_TRUE(taps[0].enabled);
    // Types 1 to 7 (buttons, moves, left and right drags), 22 (wheel) and 25 to 27 (other button).
    EXPECT_EQ(taps[0].mask, 0x0E0000FEu | (1u << 22));
}

TEST(MacMotionGuard, OwnerClickIsSwallowedAndReportedByTheNextDrain) {
    GuardFixture f;
    ASSERT_TRUE(f.guard->begin());
    f.input().ownerButton(MouseButton::left, true);
    EXPECT_TRUE(f.lastSwallowed());
    f.input().ownerButton(MouseButton::left, false);
    EXPECT_TRUE(f.lastSwallowed());
    // The taken press and its release yield one report with the first flag set, and drain then
    // clears it.
    EXPECT_EQ(f.guard->drain(), (OwnerSignals{true, false, 0}));
    EXPECT_EQ(f.guard->drain(), OwnerSignals{});

    // Only the first press of a movement is taken; the wheel and moves pass and are counted.
    f.input().ownerButton(MouseButton::left, true);
    // This press passes because the movement has already taken its one press, even though that
    // press was released.
    EXPECT_FALSE(f.lastSwallowed());
    f.input().ownerScroll(-3);
    EXPECT_FALSE(f.lastSwallowed());
    f.input().ownerMove(3, 4);
    f.input().ownerMove(6, 8);
    // Travel sums straight-line move lengths: (3,4) is 5 and (6,8) is 10, giving 15.
    EXPECT_EQ(f.guard->drain(), (OwnerSignals{false, true, 15}));
}

// Once the right press is taken, its drag and its release are swallowed, while another button
// pressed in the meantime passes.
TEST(MacMotionGuard, DragsWhileTheTakenPressIsHeldAreSwallowed) {
    GuardFixture f;
    ASSERT_TRUE(f.guard->begin());
    f.input().ownerButton(MouseButton::right, true);
    f.input().ownerDrag(MouseButton::right, 10, 0);
    EXPECT_TRUE(f.lastSwallowed());
    f.input().ownerButton(MouseButton::center, true); // a second button passes
    EXPECT_FALSE(f.lastSwallowed());
    f.input().ownerButton(MouseButton::right, false);
    EXPECT_TRUE(f.lastSwallowed());
    EXPECT_EQ(f.guard->drain().travel, 0); // drags add no travel
}

// At 2 seconds the tap still waits, so the release is swallowed; by 6 seconds the five-second
// timer has removed the tap. Either way no tap or timer remains afterwards.
TEST(MacMotionGuard, AReleaseAfterTheEndIsSwallowedUntilFiveSeconds) {
    struct Case {
        double releaseAfter;
        bool swallowed;
    } cases[] = {{2, true}, {6, false}};
    for (const Case& c : cases) {
        GuardFixture f;
        ASSERT_TRUE(f.guard->begin());
        f.input().ownerButton(MouseButton::left, true);
        f.guard->end();
        EXPECT_EQ(f.input().installedTaps().size(), 1u) << "the guard waits for the release";
        f.advance(c.releaseAfter);
        EXPECT_EQ(f.input().installedTaps().size(), c.swallowed ? 1u : 0u) << c.releaseAfter;
        f.input().ownerButton(MouseButton::left, false);
        EXPECT_EQ(f.lastSwallowed(), c.swallowed) << c.releaseAfter;
        EXPECT_TRUE(f.input().installedTaps().empty()) << c.releaseAfter;
        EXPECT_EQ(f.loop->pendingTimerCount(), 0u) << c.releaseAfter;
    }
}

// With no taken press held, end removes the tap without starting a timer.
TEST(MacMotionGuard, EndWithNothingHeldRemovesTheTapAtOnce) {
    GuardFixture f;
    ASSERT_TRUE(f.guard->begin());
    f.guard->end();
    EXPECT_TRUE(f.input().installedTaps().empty());
    EXPECT_EQ(f.loop->pendingTimerCount(), 0u);
    f.input().ownerButton(MouseButton::left, true);
    EXPECT_FALSE(f.lastSwallowed());
}

// Both disable reasons get the tap re-enabled at once. Three notices across two movements leave
// one line in the first guard's log, while a fresh guard logs its own first notice.
TEST(MacMotionGuard, ATimeoutNoticeReenablesTheTapAndIsLoggedOnce) {
    GuardFixture f;
    ASSERT_TRUE(f.guard->begin());
    macsim::MachPort port = f.input().installedTaps().at(0).port;
    f.input().disableTap(port, EventType::tapDisabledByTimeout);
    EXPECT_TRUE(f.input().tapIsEnabled(port));
    f.input().disableTap(port, EventType::tapDisabledByUserInput);
    EXPECT_TRUE(f.input().tapIsEnabled(port));
    // Once per process, also across movements.
    ASSERT_TRUE(f.guard->begin());
    f.input().disableTap(f.input().installedTaps().at(0).port, EventType::tapDisabledByTimeout);
    EXPECT_EQ(f.log.lines(),
              std::vector<std::string>{
                  "WARN macOS turned the click guard off for a moment (timeout); it is back on."});

    GuardFixture other;
    ASSERT_TRUE(other.guard->begin());
    other.input().disableTap(other.input().installedTaps().at(0).port, EventType::tapDisabledByUserInput);
    EXPECT_EQ(other.log.lines(),
              std::vector<std::string>{
                  "WARN macOS turned the click guard off for a moment (user input); it is back on."});
}

TEST(MacMotionGuard, OwnTaggedEventsPassWithoutSignals) {
    GuardFixture f;
    MacInputSender sender(f.world.input, std::nullopt);
    ASSERT_TRUE(f.guard->begin());
    ASSERT_TRUE(sender.sendMouseMove({100, 100}));
    EXPECT_FALSE(f.lastSwallowed());
    ASSERT_TRUE(sender.sendScroll(120));
    EXPECT_FALSE(f.lastSwallowed());
    EXPECT_EQ(f.guard->drain(), OwnerSignals{});
    // An untagged pulse is taken as the owner's move.
    ASSERT_TRUE(sender.sendMouseNudge({100, 100}, 1));
    EXPECT_EQ(f.guard->drain().travel, 2);
}

// taps() also lists taps already taken down. A refused tap leaves none and end stays callable; a
// failed run-loop source invalidates the created tap instead of leaving it installed.
TEST(MacMotionGuard, RefusedTapOrSourceLeavesNothingInstalled) {
    GuardFixture refused;
    refused.input().failTapCreation(true);
    EXPECT_FALSE(refused.guard->begin());
    EXPECT_TRUE(refused.input().taps().empty());
    refused.guard->end();

    GuardFixture noSource;
    noSource.input().failRunLoopSourceCreation(true);
    EXPECT_FALSE(noSource.guard->begin());
    EXPECT_TRUE(noSource.input().installedTaps().empty());
    for (const auto& tap : noSource.input().taps())
        EXPECT_FALSE(tap.valid);
}

// A begin after an end with a press still held cancels the release timer and forgets that press,
// so its release passes and the next press is taken afresh.
TEST(MacMotionGuard, BeginDropsALeftoverWaitForARelease) {
    GuardFixture f;
    ASSERT_TRUE(f.guard->begin());
    f.input().ownerButton(MouseButton::left, true);
    f.guard->end();
    ASSERT_TRUE(f.guard->begin());
    EXPECT_EQ(f.loop->pendingTimerCount(), 0u);
    // The new movement takes a press afresh; the old release is not waited for.
    f.input().ownerButton(MouseButton::left, false);
    EXPECT_FALSE(f.lastSwallowed());
    f.input().ownerButton(MouseButton::left, true);
    EXPECT_TRUE(f.lastSwallowed());
}

// Destroying the guard takes its tap down even while it awaits a release.
TEST(MacMotionGuard, GoingAwayTakesTheTapDown) {
    GuardFixture f;
    ASSERT_TRUE(f.guard->begin());
    f.input().ownerButton(MouseButton::left, true);
    f.guard->end();
    f.guard.reset();
    EXPECT_TRUE(f.input().installedTaps().empty());
    f.advance(6); // the release timer finds no guard
    f.input().ownerButton(MouseButton::left, false);
    EXPECT_FALSE(f.lastSwallowed());
}

} // namespace
