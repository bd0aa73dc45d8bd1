/*
 * Checks the two System Settings links SystemLinks provides by opening them through a simulated
 * workspace that records each URL it opens. It also checks that a workspace set to fail reports
 * false and records nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MacSim/SimWorkspace.hpp"
#include "Quorvel/App/SystemLinks.hpp"

namespace {

using namespace quorvel;

TEST(SystemLinks, OpensTheAccessibilityPageOfSystemSettings) {
    macsim::SimWorkspace workspace;
    EXPECT_TRUE(workspace.open(SystemLinks::accessibility()));
    EXPECT_EQ(workspace.openedURLs(),
              std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"});
    // Comparing addresses shows the link object is built once and the same one is returned on
    // every call.
    EXPECT_EQ(&SystemLinks::accessibility(), &SystemLinks::accessibility()); // made once
}

TEST(SystemLinks, OpensTheLoginItemsPageOfSystemSettings) {
    macsim::SimWorkspace workspace;
    EXPECT_TRUE(workspace.open(SystemLinks::loginItems()));
    EXPECT_EQ(workspace.openedURLs(),
              std::vector<std::string>{"x-apple.systempreferences:com.apple.LoginItems-Settings.extension"});
}

TEST(SystemLinks, OpeningReportsFailureWhenNoHandlerAnswers) {
    macsim::SimWorkspace workspace;
    // The workspace now reports failure for every open, as when no handler answers the URL.
    workspace.failOpening(true);
    EXPECT_FALSE(workspace.open(SystemLinks::accessibility()));
    EXPECT_TRUE(workspace.openedURLs().empty());
}

} // namespace
