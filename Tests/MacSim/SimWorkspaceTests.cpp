/*
 * Tests that SimWorkspace records only the addresses and files it could open, plus each
 * file-viewer selection, and that SimSharedApplication passes activations and appearance changes
 * to its callbacks. An address is accepted only when it starts with a scheme. openFile succeeds
 * for an existing path unless failOpening is set, and only successes are recorded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MacSim/SimSharedApplication.hpp"
#include "MacSim/SimWorkspace.hpp"
#include "Tests/Support/TemporaryFolder.hpp"

namespace {

using namespace macsim;

TEST(SimWorkspace, RecordsAddressesWithASchemeAndRefusesOthers) {
    SimWorkspace workspace;
    EXPECT_TRUE(workspace.open("https://example.com/feedback/?app=1"));
    EXPECT_TRUE(workspace.open("x-apple.systempreferences:com.apple.preference.security"));
    EXPECT_FALSE(workspace.open("no scheme here"));
    // The scheme before the colon may not be empty, nor start with a digit as in the case after
    // it.
    EXPECT_FALSE(workspace.open(":empty"));
    EXPECT_FALSE(workspace.open("1http://example.com"));
    EXPECT_EQ(workspace.openedURLs(),
              (std::vector<std::string>{"https://example.com/feedback/?app=1",
                                        "x-apple.systempreferences:com.apple.preference.security"}));
}

TEST(SimWorkspace, OpensWhatExistsAndRecordsWhatTheFinderShows) {
    testsupport::TemporaryFolder folder;
    const auto file = folder.path / "quorvel.log";
    SimWorkspace workspace;
    // The log file is never created, so opening it fails.
    EXPECT_FALSE(workspace.openFile(file));
    EXPECT_TRUE(workspace.openFile(folder.path));
    workspace.failOpening(true);
    EXPECT_FALSE(workspace.openFile(folder.path));
    EXPECT_EQ(workspace.openedFiles(), std::vector<std::filesystem::path>{folder.path});

    // The selection is recorded even though the file does not exist.
    workspace.activateFileViewerSelecting({file});
    EXPECT_EQ(workspace.fileViewerSelections(), std::vector<std::vector<std::filesystem::path>>{{file}});
}

TEST(SimSharedApplication, TellsItsActivationsAndAppearances) {
    SimSharedApplication application;
    // With no callback set the activation is simply not heard, and it is not replayed once one is
    // set.
    application.activate(false); // nobody listens yet
    std::vector<std::string> heard;
    application.onActivate = [&](bool ignoring) {
        heard.push_back(ignoring ? "active, ignoring" : "active");
    };
    application.onAppearanceChange = [&](const std::optional<std::string>& name) {
        heard.push_back(name.value_or("none"));
    };
    application.activate(true);
    application.setAppearance("NSAppearanceNameDarkAqua");
    application.setAppearance(std::nullopt);
    EXPECT_EQ(heard, (std::vector<std::string>{"active, ignoring", "NSAppearanceNameDarkAqua", "none"}));
    // Reflects the last activation, which ignored other apps.
    EXPECT_TRUE(application.activatedIgnoringOtherApps());
}

} // namespace
