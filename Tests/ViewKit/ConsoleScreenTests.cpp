#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MacSim/SimMac.hpp"
#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Windows/ConsoleScreen.hpp"

namespace viewkit {
namespace {

using Status = macsim::ConsoleReply::Status;

struct ConsoleDesk : Desk {
    // The console shares the server the desk owns.
    ConsoleScreen console{std::shared_ptr<WindowServer>(std::shared_ptr<void>(), &server)};
};

TEST(ConsoleScreen, ScreenshotIsTheWholeDisplayAtItsScale) {
    ConsoleDesk desk;
    auto reply = desk.console.screenshot();
    ASSERT_EQ(reply.status, Status::ok);
    auto image = Image::decodePNG(std::vector<std::uint8_t>(reply.data.begin(), reply.data.end()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 2880);
    EXPECT_EQ(image->pixelHeight(), 1800);
}

// The console counts from the display's top-left corner; the window below spans x 100…300 and, seen
// from the top, y 300…400 (its content rectangle starts 500 points above the bottom edge).
TEST(ConsoleScreen, ClicksLandWhereTheScreenshotShowsThePoint) {
    struct Case {
        macsim::SimPoint point;
        bool reachesWindow;
        Status status;
    };
    const std::vector<Case> cases{
        {{200, 350}, true, Status::ok},
        {{200, 250}, false, Status::ok},     // above it, on the desktop
        {{1440, 10}, false, Status::failed}, // past the right edge
        {{-1, 10}, false, Status::failed},
    };
    for (const auto& c : cases) {
        ConsoleDesk desk;
        auto window = desk.window({100, 500, 200, 100}, StyleMask::borderless);
        auto reply = desk.console.click(c.point);
        EXPECT_EQ(reply.status, c.status) << c.point.x << "," << c.point.y;
        EXPECT_EQ(Desk::content(window).clicks().size(), c.reachesWindow ? 2u : 0u)
            << c.point.x << "," << c.point.y;
    }
}

TEST(ConsoleScreen, ALabelNothingCarriesFailsAndSaysWhich) {
    ConsoleDesk desk;
    auto reply = desk.console.clickLabel("Pause");
    EXPECT_EQ(reply.status, Status::failed);
    EXPECT_EQ(reply.text, "Nothing on screen carries the label “Pause”.");
}

TEST(ConsoleScreen, KeysReachTheKeyWindowWithTheirModifiersAndCharacters) {
    ConsoleDesk desk;
    auto window = desk.window({100, 500, 200, 100}, StyleMask::titled);
    window->makeKeyAndOrderFront();
    struct Case {
        const char* combo;
        std::string characters;
        bool command, shift;
    };
    const std::vector<Case> cases{
        {"cmd+q", "q", true, false},    {"shift+m", "M", false, true}, {"tab", "\t", false, false},
        {"return", "\r", false, false}, {"esc", "\x1b", false, false}, {"f5", "", false, false},
    };
    for (const auto& c : cases) {
        auto combo = macsim::KeyCombo::parse(c.combo);
        ASSERT_TRUE(combo) << c.combo;
        EXPECT_EQ(desk.console.key(*combo).status, Status::ok);
        ASSERT_FALSE(Desk::content(window).keyEvents.empty()) << c.combo;
        const Event& heard = Desk::content(window).keyEvents.back();
        EXPECT_EQ(heard.keyCode, combo->virtualKey) << c.combo;
        EXPECT_EQ(heard.characters, c.characters) << c.combo;
        EXPECT_EQ(heard.modifiers.command, c.command) << c.combo;
        EXPECT_EQ(heard.modifiers.shift, c.shift) << c.combo;
    }
}

TEST(ConsoleScreen, TheMacsDisplaySettingsBecomeTheSystemsForWindowsButtonsAndTheWorkspace) {
    ConsoleDesk desk;
    auto window = desk.window({100, 500, 200, 100});
    auto item = desk.server.statusBar().statusItem();
    std::vector<Appearance> heard;
    item->button()->addAppearanceObserver([&](Appearance appearance) { heard.push_back(appearance); });
    int notices = 0;
    desk.world.workspaceNotifications->addObserver(
        WindowServer::accessibilityDisplayOptionsDidChangeNotification, std::nullopt,
        [&](const macsim::SimNotification&) { ++notices; });

    struct Step {
        macsim::DisplaySettings settings;
        std::vector<Appearance> heard;
        int notices;
    };
    const std::vector<Step> steps{
        {{}, {}, 0},
        {{true, false, false}, {Appearance::dark}, 0},
        {{true, true, false}, {Appearance::dark}, 1},
        {{true, true, true}, {Appearance::dark}, 2},
        {{true, true, true}, {Appearance::dark}, 2},
        {{false, false, false}, {Appearance::dark, Appearance::light}, 3},
    };
    for (const auto& step : steps) {
        const auto& settings = step.settings;
        desk.console.showDisplaySettings(settings);
        const auto& state = Desk::content(window).states.back();
        EXPECT_EQ(state.dark, settings.darkAppearance);
        EXPECT_EQ(state.reduceMotion, settings.reduceMotion);
        EXPECT_EQ(state.increasedContrast, settings.increaseContrast);
        EXPECT_EQ(item->button()->effectiveAppearance(),
                  settings.darkAppearance ? Appearance::dark : Appearance::light);
        EXPECT_EQ(heard, step.heard);
        EXPECT_EQ(notices, step.notices);
    }
}

} // namespace
} // namespace viewkit
