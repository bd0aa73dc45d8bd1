#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MacSim/SimWorkspace.hpp"

namespace {

using namespace macsim;

TEST(SimWorkspace, RecordsAddressesWithASchemeAndRefusesOthers) {
    SimWorkspace workspace;
    EXPECT_TRUE(workspace.open("https://example.com/feedback/?app=1"));
    EXPECT_TRUE(workspace.open("x-apple.systempreferences:com.apple.preference.security"));
    EXPECT_FALSE(workspace.open("no scheme here"));
    EXPECT_FALSE(workspace.open(":empty"));
    EXPECT_FALSE(workspace.open("1http://example.com"));
    EXPECT_EQ(workspace.openedURLs(),
              (std::vector<std::string>{"https://example.com/feedback/?app=1",
                                        "x-apple.systempreferences:com.apple.preference.security"}));
}

} // namespace
