#include <gtest/gtest.h>

#include <memory>

#include "Dispatch/VirtualRunLoop.hpp"
#include "Quorvel/UI/CursorHintPanel.hpp"

namespace {

using namespace quorvel;

class CursorHintPanelTest : public ::testing::Test {
protected:
    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>(100);
    CursorHintPanel panel{loop};
};

TEST_F(CursorHintPanelTest, StartsDownWithItsHideTimeInThePast) {
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.isFollowing());
    EXPECT_LT(panel.hideTime(), loop->now());
}

TEST_F(CursorHintPanelTest, StaysUpTwoAndAHalfSecondsFollowingThePointerThenGoes) {
    panel.show();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_DOUBLE_EQ(panel.hideTime(), 102.5);
    loop->advance(1);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_GE(panel.placements(), 29); // placed at the start and about 30 times a second since
    loop->advance(1.6);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.isFollowing());
}

TEST_F(CursorHintPanelTest, RepeatedShowsKeepItUpWithOneFollowTimer) {
    panel.show();
    loop->advance(2);
    panel.show(); // 2.5 s from now
    EXPECT_DOUBLE_EQ(panel.hideTime(), 104.5);
    loop->advance(2);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(loop->pendingTimerCount(), 1u);
    loop->advance(0.6);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(CursorHintPanelTest, HideTakesItDownAtOnceAndAShowAfterStartsAgain) {
    panel.show();
    panel.hide();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(loop->pendingTimerCount(), 0u);
    panel.hide(); // harmless
    panel.show();
    EXPECT_TRUE(panel.isFollowing());
}

} // namespace
