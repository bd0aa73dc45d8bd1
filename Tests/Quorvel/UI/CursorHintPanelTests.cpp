#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/UI/CursorHintPanel.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"
#include "Tests/ViewKit/PixelTesting.hpp"
#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Views/HostingView.hpp"

namespace {

using namespace quorvel;
using viewkit::Point;
using viewkit::Size;

TEST(CursorHintPanel, ItSitsBesideThePointerInsideTheVisibleFrameOfTheScreenUnderIt) {
    // The laptop (a 25-pt menu bar, a 70-pt Dock) and a display to its right without either.
    const std::vector<macsim::SimScreen> screens{
        {{0, 0, 1440, 900}, {0, 70, 1440, 805}, 0, 2, 1},
        {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1055}, 0, 1, 2},
    };
    const Size size{200, 26};
    struct Case {
        std::string what;
        Point pointer;
        Point origin;
    };
    const std::vector<Case> cases{
        {"below and right of the pointer", {700, 450}, {714, 402}},
        // Its right edge may reach 8 pt short of the area's.
        {"right edge, just fits", {1218, 450}, {1232, 402}},
        {"right edge", {1219, 450}, {1005, 402}},
        {"bottom edge, just fits", {700, 126}, {714, 78}},
        {"bottom edge", {700, 125}, {714, 139}},
        {"bottom-right corner", {1400, 80}, {1186, 94}},
        // The pointer in the main screen's top row still belongs to it.
        {"top row of the main screen", {700, 900}, {714, 852}},
        {"second screen", {2000, 500}, {2014, 452}},
        {"second screen, right edge", {3300, 500}, {3086, 452}},
        {"second screen, bottom edge", {2000, 30}, {2014, 44}},
        {"main screen's right edge beside the second", {1430, 450}, {1216, 402}},
        // Off every screen the area is empty at the origin: left of the pointer, above it when low.
        {"no screen", {-100, 300}, {-314, 252}},
        {"no screen, low", {-100, 20}, {-314, 34}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CursorHintPanel::placement(c.pointer, size, screens), c.origin) << c.what;
}

/// A hint on the simulated laptop's window server, on virtual time.
struct HintRig {
    std::shared_ptr<dispatch::VirtualRunLoop> loop =
        std::make_shared<dispatch::VirtualRunLoop>(0, dispatch::Date::fromUnix(1797435720));
    macsim::SimEngineWorld world = macsim::SimEngineWorld::laptop();
    std::shared_ptr<viewkit::WindowServer> server = std::make_shared<viewkit::WindowServer>(
        loop, world.displays, world.workspaceNotifications, uitest::textSystem());
    std::shared_ptr<CursorHintPanel> hint = CursorHintPanel::make(loop, server);

    HintRig() { server->followInput(world.input); }
    /// Moves the pointer to a screen point (y upwards).
    void point(Point at) { world.displays->moveCursor({at.x, 900 - at.y}); }
    std::size_t followTimers() const {
        std::size_t count = 0;
        for (const auto& timer : loop->pendingTimers())
            count += std::abs(timer.interval - CursorHintPanel::followInterval) < 1e-12 ? 1 : 0;
        return count;
    }
};

TEST(CursorHintPanel, TheLabelIsADarkRoundedPanelAtThePopUpLevelThatTakesNoClicks) {
    HintRig rig;
    EXPECT_FALSE(rig.hint->panel()); // made at the first request
    rig.point({300, 500});
    rig.hint->show();
    const auto& panel = rig.hint->panel();
    ASSERT_TRUE(panel);

    auto text = uitest::textSystem()->measure(viewkit::TextSpec::plain(
        CursorHintPanel::text, viewkit::Font::system(12, viewkit::FontWeight::medium)));
    EXPECT_EQ(panel->frame().size(), (Size{std::ceil(text.width) + 18, std::ceil(text.height) + 10}));
    EXPECT_EQ(panel->level(), 101);
    EXPECT_EQ(panel->styleMask(), viewkit::StyleMask::nonactivatingPanel);
    EXPECT_TRUE(panel->ignoresMouseEvents());
    EXPECT_TRUE(panel->hasShadow());
    EXPECT_FALSE(panel->isOpaque());
    EXPECT_FALSE(panel->canBecomeKey());
    EXPECT_EQ(panel->collectionBehavior(), viewkit::CollectionBehavior::canJoinAllSpaces |
                                               viewkit::CollectionBehavior::transient |
                                               viewkit::CollectionBehavior::ignoresCycle |
                                               viewkit::CollectionBehavior::fullScreenAuxiliary);
    EXPECT_FALSE(rig.server->isActive()); // shown without activating the application

    // A click on the label reaches the window under it.
    int taps = 0;
    auto under = rig.server->makeWindow(panel->frame().insetBy(-20, -20), viewkit::StyleMask::borderless);
    under->setContentView(std::make_shared<viewkit::HostingView>(
        rig.loop,
        [&taps] {
            return viewkit::ShapeView(viewkit::Rectangle(), viewkit::Color::white(1)).onTapGesture([&taps] {
                ++taps;
            });
        },
        uitest::environment()));
    under->orderFront();
    viewkit::OwnerHand{*rig.server, *rig.world.input}.click(panel->frame().center());
    EXPECT_EQ(taps, 1);
    under->orderOut();

    // Drawn: the fill inside, corners rounded off, the text's light colour in the middle.
    rig.loop->advance(0.3);
    auto image = panel->cacheDisplay();
    EXPECT_TRUE(viewkit::sameColor(image.pixel(0, 0), viewkit::Color::clear()));
    EXPECT_TRUE(
        viewkit::sameColor(image.pixel(4, image.pixelHeight() / 2), viewkit::Color::hex(0x18181B, 0.92)));
    double lightest = 0;
    for (int x = 0; x < image.pixelWidth(); ++x)
        lightest = std::max(lightest, image.pixel(x, image.pixelHeight() / 2).green);
    EXPECT_GT(lightest, 0.9);

    // The sheet: the hint over the desktop, in both appearances.
    std::vector<viewkit::Image> shots;
    for (auto appearance : {viewkit::Appearance::light, viewkit::Appearance::dark}) {
        rig.server->setSystemAppearance(appearance);
        auto display = rig.server->composeDisplay(macsim::SimEngineWorld::builtinDisplay);
        auto frame = panel->frame();
        viewkit::Rect around{frame.x - 40, 900 - frame.maxY() - 30, frame.width + 80, frame.height + 70};
        auto crop = viewkit::Image::make(around.size(), 2);
        viewkit::Painter painter(crop);
        painter.drawImage(display, {-around.x, -around.y, 1440, 900});
        shots.push_back(crop);
    }
    uitest::writeSheet(uitest::sideBySide(shots, 0), "cursor-hint.png");
}

TEST(CursorHintPanel, OneTimerFollowsThePointerAndHidesAtTheFirstTickPastTheLastRequest) {
    HintRig rig;
    rig.point({300, 500});
    const double start = rig.loop->now();
    rig.hint->show();
    const auto panel = rig.hint->panel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->alphaValue(), 0);
    EXPECT_EQ(panel->frame().origin(), (Point{314, 500 - 22 - panel->frame().height}));
    EXPECT_EQ(rig.followTimers(), 1u);

    // The fade-in: up over 0.2 s, on the follow timer's ticks.
    rig.loop->advance(CursorHintPanel::followInterval);
    EXPECT_NEAR(panel->alphaValue(), 1.0 / 6, 1e-9);
    rig.loop->advance(0.2);
    EXPECT_EQ(panel->alphaValue(), 1);

    // It follows the pointer at the next tick.
    rig.point({600, 400});
    rig.loop->advance(CursorHintPanel::followInterval);
    EXPECT_EQ(panel->frame().origin(), (Point{614, 400 - 22 - panel->frame().height}));

    // Requests while up: the same panel and timer; the deadline moves to 2.5 s after the last.
    rig.loop->advanceTo(start + 1.01);
    rig.hint->show();
    rig.hint->show();
    EXPECT_EQ(rig.hint->panel(), panel);
    EXPECT_EQ(rig.followTimers(), 1u);
    EXPECT_NEAR(rig.hint->hideTime(), start + 3.51, 1e-9);
    EXPECT_EQ(panel->alphaValue(), 1); // not faded again

    // Ticks come every 1/30 s from the first show: 3.5 s is before the deadline, 3.5333 s the first past it.
    rig.loop->advanceTo(start + 3.5 + 1e-6);
    EXPECT_TRUE(panel->isVisible());
    rig.loop->advanceTo(start + 106.0 / 30 + 1e-6);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(rig.hint->followTimer().isValid());
    EXPECT_EQ(rig.followTimers(), 0u);
}

TEST(CursorHintPanel, HideDuringTheFadeTakesItDownAtOnceAndTheNextShowStartsAfresh) {
    HintRig rig;
    rig.point({300, 500});
    rig.hint->show();
    const auto panel = rig.hint->panel();
    rig.loop->advance(0.1);
    EXPECT_GT(panel->alphaValue(), 0);
    EXPECT_LT(panel->alphaValue(), 1);

    rig.hint->hide();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(rig.hint->followTimer().isValid());
    rig.hint->hide(); // already down: nothing more
    EXPECT_FALSE(panel->isVisible());

    rig.point({900, 300});
    rig.hint->show();
    EXPECT_EQ(rig.hint->panel(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->alphaValue(), 0);
    EXPECT_EQ(panel->frame().origin(), (Point{914, 300 - 22 - panel->frame().height}));
    EXPECT_EQ(rig.followTimers(), 1u);
}

} // namespace
