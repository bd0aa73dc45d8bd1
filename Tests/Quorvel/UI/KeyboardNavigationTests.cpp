/*
 * Tests KeyboardNavigation's pure decision rule, how it installs its monitor and publishes its
 * state, and its wiring to a simulated window server, plus AnnouncementCenter's record of posted
 * announcements. decide maps the current state and one event to a new state, or to none when
 * nothing changes. install hands a single handler to an installer, and that handler feeds each
 * event through decide, publishing to `active` only on a change. The server test drives input
 * through a simulated laptop, so the monitor and the window's button both receive the same events.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/UI/AnnouncementCenter.hpp"
#include "Quorvel/UI/KeyboardNavigation.hpp"

#include "Tests/Quorvel/UI/ViewRendering.hpp"
#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Views/Button.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace {

using namespace quorvel;
using Event = KeyboardNavigation::Event;
using Kind = Event::Kind;

// Tab, key code 48 here, turns navigation on. A left or right mouse-down turns it off when it is
// on. Everything else, including Tab while already on and a click while off, gives none, meaning
// no change.
TEST(KeyboardNavigation, TabTurnsItOnAClickTurnsItOffOtherKeysChangeNothing) {
    struct Case {
        bool active;
        Event event;
        std::optional<bool> next;
    };
    const Event tab{Kind::keyDown, 48};
    const std::vector<Case> cases{
        {false, tab, true},
        {true, tab, std::nullopt},
        {true, {Kind::leftMouseDown}, false},
        {true, {Kind::rightMouseDown}, false},
        {false, {Kind::leftMouseDown}, std::nullopt},
        {false, {Kind::rightMouseDown}, std::nullopt},
        // Space, Return, Escape and the arrows leave it as it is.
        {true, {Kind::keyDown, 49}, std::nullopt},
        {true, {Kind::keyDown, 36}, std::nullopt},
        {false, {Kind::keyDown, 53}, std::nullopt},
        {false, {Kind::keyDown, 125}, std::nullopt},
        // A button press carries no key code; a stray one means nothing.
        {true, {Kind::leftMouseDown, 48}, false},
    };
    // The message prints state, kind and key code, since the Case structs carry no name of their
    // own.
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardNavigation::decide(c.active, c.event), c.next)
            << c.active << " " << static_cast<int>(c.event.kind) << " " << c.event.keyCode;
}

TEST(KeyboardNavigation, InstallsOneMonitorThatPublishesOnlyChanges) {
    KeyboardNavigation navigation;
    std::vector<KeyboardNavigation::Handler> monitors;
    // The fake installer records each handler and returns the running count as its token, so a
    // second install that added a handler would leave two.
    auto installer = [&monitors](KeyboardNavigation::Handler handler) -> std::any {
        monitors.push_back(std::move(handler));
        return monitors.size();
    };
    EXPECT_FALSE(navigation.isInstalled());
    navigation.install(installer);
    navigation.install(installer);
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_TRUE(navigation.isInstalled());

    std::vector<bool> published;
    auto subscription = navigation.active.subscribe([&published](bool value) { published.push_back(value); });
    // Traced: Tab turns it on (publish true), the second Tab changes nothing, key 0 changes
    // nothing, the left click turns it off (publish false), the right click while off changes
    // nothing, and Tab turns it on again (publish true).
    const std::vector<Event> events{{Kind::keyDown, 48},   {Kind::keyDown, 48},    {Kind::keyDown, 0},
                                    {Kind::leftMouseDown}, {Kind::rightMouseDown}, {Kind::keyDown, 48}};
    for (const auto& event : events)
        monitors.front()(event);
    EXPECT_EQ(published, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(navigation.active.get());
}

// Through the window server's monitor: Tab in a window of the application turns navigation on and a
// click in it turns it off again, while the window still gets both.
TEST(KeyboardNavigation, FollowsTabAndClicksInTheApplicationsWindows) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    // A simulated laptop supplies the displays and input. followInput routes that input into the
    // server, and OwnerHand types and clicks as the user would.
    auto world = macsim::SimEngineWorld::laptop();
    viewkit::WindowServer server(loop, world.displays, world.workspaceNotifications, uitest::textSystem());
    server.followInput(world.input);
    viewkit::OwnerHand owner{server, *world.input};
    int presses = 0;
    auto content = std::make_shared<viewkit::HostingView>(
        loop,
        [&presses] {
            return viewkit::Button(
                "Go", [&presses] { ++presses; }, viewkit::ButtonStyle::bordered());
        },
        uitest::environment());
    auto window = server.makeWindow({400, 400, 200, 100}, viewkit::StyleMask::titled);
    window->setContentView(content);
    window->makeKeyAndOrderFront();

    KeyboardNavigation navigation;
    // This overload installs through the server's own monitor instead of a hand-written installer.
    navigation.install(server);
    owner.key(viewkit::KeyCode::tab, "\t");
    EXPECT_TRUE(navigation.active.get());
    // (500, 450) is the middle of the window's 400–600 by 400–500 content rect. The press count
    // confirms that the click reached the button as well as the monitor.
    owner.click({500, 450});
    EXPECT_FALSE(navigation.active.get());
    EXPECT_EQ(presses, 1);
}

// Every call, repeats included, is recorded in call order at priority 90.
TEST(Announcements, EveryCallIsPostedAtHighPriorityInOrder) {
    AnnouncementCenter center;
    announce(center, "Paused");
    announce(center, "Paused");
    announce(center, "Screen locked");
    EXPECT_EQ(center.posted(),
              (std::deque<Announcement>{{"Paused", 90}, {"Paused", 90}, {"Screen locked", 90}}));
    // A long-running application keeps only the latest requests.
    for (std::size_t i = 0; i < AnnouncementCenter::keptCount; ++i)
        announce(center, "Active until " + std::to_string(i));
    // After keptCount more posts the record holds exactly keptCount, with the oldest dropped
    // first. The first three are gone, and the last text ending in 99 means keptCount is 100.
    ASSERT_EQ(center.posted().size(), AnnouncementCenter::keptCount);
    EXPECT_EQ(center.posted().front().text, "Active until 0");
    EXPECT_EQ(center.posted().back().text, "Active until 99");
}

} // namespace
