#include <gtest/gtest.h>

#include <cmath>

#include "Tests/ViewKit/MenuBarClockCases.hpp"
#include "Tests/ViewKit/PixelTesting.hpp"
#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Layers/Layer.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Windows/Desktop.hpp"
#include "ViewKit/Windows/Menu.hpp"
#include "ViewKit/Windows/MenuBarClock.hpp"
#include "ViewKit/Windows/WindowChrome.hpp"

namespace viewkit {
namespace {

const Color blue = Color::hex(0x3366CC);

/// The pixel under a point of the image's own coordinates (points, y downwards).
Color at(const Image& image, double x, double y) {
    return image.pixel(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
}

Image solid(Size size, double scale, Color color) {
    Image image = Image::make(size, scale);
    Painter painter(image);
    painter.fillRect({0, 0, size.width, size.height}, color);
    return image;
}

TEST(Window, DrawsItsTitleBarButtonsAndContentAtItsScale) {
    const Color titleBar = WindowChrome::titleBarFill(Appearance::light);
    const Color red = Color::hex(0xFF5F57), yellow = Color::hex(0xFEBC2E), green = Color::hex(0x28C840);
    const Color grey = WindowChrome::buttonFill(WindowButton::close, false, Appearance::light);
    struct Case {
        const char* name;
        StyleMask style;
        bool transparent;
        bool key;
        bool hideZoom;
        // Expected at the close, minimise and zoom buttons' centres and in the title bar's middle.
        Color close, minimise, zoom, bar;
        double height;
    };
    const Case cases[] = {
        // A button works where the style has its flag; the others are dimmed, as on a window behind.
        {"key, not resizable", standard, false, true, false, red, yellow, grey, titleBar, 128},
        {"key and resizable", standard | StyleMask::resizable, false, true, false, red, yellow, green,
         titleBar, 128},
        {"key, titled alone", StyleMask::titled, false, true, false, grey, grey, grey, titleBar, 128},
        {"not key", standard | StyleMask::resizable, false, false, false, grey, grey, grey, titleBar, 128},
        {"zoom button hidden", standard, false, true, true, red, yellow, titleBar, titleBar, 128},
        // The content fills the frame and shows through a transparent title bar.
        {"full-size content", standard | StyleMask::fullSizeContentView, true, true, true, red, yellow, blue,
         blue, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto other = desk.window({800, 100, 100, 100}, standard);
        auto window = desk.window({100, 100, 200, 100}, c.style);
        window->setTitlebarAppearsTransparent(c.transparent);
        window->setButtonHidden(WindowButton::zoom, c.hideZoom);
        (c.key ? window : other)->makeKey();
        Image picture = window->render();
        ASSERT_EQ(picture.pixelWidth(), 400);
        ASSERT_EQ(picture.pixelHeight(), static_cast<int>(c.height * 2));
        EXPECT_TRUE(sameColor(at(picture, 18, 14), c.close));
        EXPECT_TRUE(sameColor(at(picture, 38, 14), c.minimise));
        EXPECT_TRUE(sameColor(at(picture, 58, 14), c.zoom));
        EXPECT_TRUE(sameColor(at(picture, 150, 8), c.bar));
        EXPECT_TRUE(sameColor(at(picture, 100, c.height - 20), blue));
        // Rounded corners leave the very corner clear.
        EXPECT_EQ(at(picture, 0, 0).alpha, 0);
    }
}

TEST(Window, LaysHostedContentOutBelowATitleBarThatCoversItUnlessAViewIgnoresThatSpace) {
    auto text = TextSystem::make(QUORVEL_FONTS_CONF);
    ASSERT_TRUE(text);
    const Color red = Color::hex(0xCC3333);
    const Color windowBackground = SystemColors::windowBackground(Appearance::light);
    struct Case {
        const char* name;
        StyleMask style;
        // The frame's height around 200 × 100 points of content, where the content starts below the
        // frame's top, and what shows 14 points down, in the middle of a title bar.
        double height;
        double contentTop;
        Color underTheBar;
    };
    const Case cases[] = {
        {"title bar above the content view", standard, 128, 28, windowBackground},
        // Only the background that asks to reaches under the bar.
        {"full-size content view", standard | StyleMask::fullSizeContentView, 128, 28, red},
        {"full-size content view without a title bar", StyleMask::fullSizeContentView, 100, 0, blue},
        {"borderless", StyleMask::borderless, 100, 0, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk(text);
        int taps = 0;
        Environment environment;
        environment.textSystem = text;
        auto host = std::make_shared<HostingView>(
            desk.loop,
            [&] {
                return ShapeView(Rectangle(), blue)
                    .frame(200, 100)
                    .onTapGesture([&] { ++taps; })
                    .background(ShapeView(Rectangle(), red).ignoresSafeArea());
            },
            environment);
        auto window = desk.server.makeWindow({100, 100, 10, 10}, c.style);
        window->setTitlebarAppearsTransparent(true);
        window->setContentView(host);
        window->setContentSizeFollowsContent(true);
        window->orderFront();
        desk.loop->runUntilIdle();

        // The window's size holds the bar; its content view keeps the whole frame when full-size.
        EXPECT_EQ(window->frame().size(), (Size{200, c.height}));
        Image picture = window->render();
        EXPECT_TRUE(sameColor(at(picture, 100, 14), c.underTheBar));
        EXPECT_TRUE(sameColor(at(picture, 100, c.contentTop + 1), blue));
        EXPECT_TRUE(sameColor(at(picture, 100, c.height - 1), blue));

        // The pointer finds the content where it is drawn, and never under the bar.
        Rect frame = window->frame();
        desk.server.click({frame.x + 100, frame.maxY() - c.contentTop - 1});
        EXPECT_EQ(taps, 1);
        if (c.contentTop > 0) {
            desk.server.click({frame.x + 100, frame.maxY() - 14});
            EXPECT_EQ(taps, 1);
        }
    }
}

TEST(Window, DrawsTheContentsLayersAtTheRunLoopsTimeOverACachedBacking) {
    Desk desk;
    auto window = desk.window({100, 100, 100, 100}, StyleMask::borderless);
    auto& content = Desk::content(window);
    auto layer = std::make_shared<Layer>();
    layer->contents = solid({20, 20}, 2, Color::hex(0xFF0000));
    layer->contentsScale = 2;
    layer->bounds = {0, 0, 20, 20};
    layer->position = {10, 10};
    layer->addAnimation({"opacity", {1, 0}, 1, 0}, "fade");
    content.layers = {{layer, {40, 40, 20, 20}, {}, 1, 0}};
    desk.loop->runUntilIdle();

    EXPECT_TRUE(sameColor(at(window->render(), 50, 50), Color::hex(0xFF0000)));
    desk.loop->advance(0.5);
    // Half the red over the blue content.
    EXPECT_TRUE(sameColor(at(window->render(), 50, 50), {(1 + 0.2) / 2, 0.4 / 2, 0.8 / 2, 1}, 2.5 / 255));
    EXPECT_TRUE(sameColor(at(window->render(), 20, 20), blue));
    // The content was drawn once; it draws again only when it asks.
    EXPECT_EQ(content.draws, 1);
    content.fill = Color::hex(0x00AA00);
    EXPECT_TRUE(sameColor(at(window->render(), 20, 20), blue));
    content.onNeedsDisplay();
    EXPECT_TRUE(sameColor(at(window->render(), 20, 20), Color::hex(0x00AA00)));
    EXPECT_EQ(content.draws, 2);
}

class KeyWindow : public Window {
public:
    using Window::Window;
    bool canBecomeKey() const override { return true; }
};

TEST(Window, AnOffScreenBorderlessKeyWindowCachesItsContentAtTheMainScreensScale) {
    Desk desk;
    auto window = std::make_shared<KeyWindow>(desk.server, Rect{0, 0, 120, 80}, StyleMask::borderless);
    auto content = std::make_shared<FakeContent>(Color::hex(0xECECEC));
    window->setContentView(content);
    window->setFrameOrigin({-10000, -10000});
    window->makeKeyAndOrderFront();
    window->setAppearance(Appearance::dark);
    EXPECT_TRUE(window->isKey());
    EXPECT_TRUE(content->states.back().dark);
    desk.loop->runUntilIdle();
    EXPECT_FALSE(window->occlusionVisible());
    Image cached = window->cacheDisplay();
    EXPECT_EQ(cached.scale(), 2);
    EXPECT_EQ(cached.pixelWidth(), 240);
    EXPECT_EQ(cached.pixelHeight(), 160);
    EXPECT_TRUE(sameColor(cached.pixel(239, 159), Color::hex(0xECECEC)));
}

/// The spread of a screenshot's pixels inside a screen rectangle (points, y upwards): the variance of
/// their green levels (0…255) and the largest step between neighbours in a row.
struct Spread {
    double variance = 0;
    double largestStep = 0;
};

Spread spreadIn(const Image& shot, Rect screenRect) {
    const double scale = shot.scale(), top = shot.size().height - screenRect.maxY();
    const int left = int(screenRect.x * scale), right = int(screenRect.maxX() * scale);
    const int first = int(top * scale), last = int((top + screenRect.height) * scale);
    double sum = 0, squares = 0, count = 0;
    Spread spread;
    for (int y = first; y < last; ++y) {
        for (int x = left; x < right; ++x) {
            const double level = shot.pixel(x, y).green * 255;
            sum += level;
            squares += level * level;
            ++count;
            if (x > left)
                spread.largestStep =
                    std::max(spread.largestStep, std::abs(level - shot.pixel(x - 1, y).green * 255));
        }
    }
    spread.variance = squares / count - (sum / count) * (sum / count);
    return spread;
}

TEST(Menu, ItsMaterialBlursWhatLiesBehindItUnderItsTintDrawnOnceForEachAppearance) {
    // Black text on white fills a window; the menu opens over it. Without a text system of its own
    // the server draws no titles, so nothing but the material lies inside the menu's rows.
    auto texts = TextSystem::make(QUORVEL_FONTS_CONF);
    ASSERT_TRUE(texts);
    Desk desk;
    // Borderless, so without a shadow of its own to draw at each composing.
    auto window = desk.window({200, 300, 520, 300}, StyleMask::borderless);
    Desk::content(window).drawing = [&](Painter& painter, Size size) {
        painter.fillRect({0, 0, size.width, size.height}, Color::white(1));
        auto line =
            texts->layout(TextSpec::plain("the Mac stays awake · Auto · 20% · Ends after", Font::system(13)));
        for (double y = 4; y < size.height; y += 17) {
            for (double x = 6; x < size.width; x += line->size().width + 6)
                painter.drawText(*line, {x, y}, Color::white(0));
        }
    };
    window->setNeedsDisplay();
    auto menu = std::make_shared<Menu>();
    for (const char* title : {"Never", "1 hour", "2 hours", "4 hours"})
        menu->addItem({title, [] {}});
    menu->setMinimumWidth(300);
    const auto display = macsim::SimEngineWorld::builtinDisplay;
    // Clear of the menu's rounded corners and border.
    const Rect inside{318, 460, 264, 80};
    const Spread behind = spreadIn(desk.server.composeDisplay(display), inside);
    ASSERT_GT(behind.variance, 1000);

    ASSERT_TRUE(menu->popUp(desk.server, {310, 550}));
    desk.loop->runUntilIdle();
    const std::uint64_t drawn = menu->menuWindow()->picture().generation;
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        desk.server.setSystemAppearance(appearance);
        const Image shot = desk.server.composeDisplay(display);
        const Color tint = WindowChrome::menuMaterial(appearance);
        // Unblurred, the text would show through the tint by what it leaves, (1 − alpha) of each level.
        const double leak = 1 - tint.alpha;
        const Spread seen = spreadIn(shot, inside);
        EXPECT_LT(seen.variance, leak * leak * behind.variance / 20) << behind.variance;
        // Its edges are smoothed away, where unblurred they would step by five levels at least.
        EXPECT_LE(seen.largestStep, 1.0);
        EXPECT_GE(leak * behind.largestStep, 5.0);
        EXPECT_TRUE(sameColor(shot.pixel(900, 2 * (900 - 500)), {tint.red, tint.green, tint.blue, 1}, 0.05));
        // Drawn once for the appearance: composing the display again draws nothing of it anew.
        const std::uint64_t generation = menu->menuWindow()->picture().generation;
        EXPECT_EQ(generation, drawn + (appearance == Appearance::dark ? 1 : 0));
        desk.server.composeDisplay(display);
        desk.loop->advance(1);
        EXPECT_EQ(menu->menuWindow()->picture().generation, generation);
    }
}

TEST(WindowServer, ComposesTheMenuBarWithTemplateImagesInItsTextColour) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        Desk desk;
        desk.server.setSystemAppearance(appearance);
        auto item = desk.server.statusBar().statusItem();
        item->button()->setImage(solid({18, 18}, 2, Color::white(0)), true);
        auto window = desk.window({100, 100, 300, 200}, standard);
        window->makeKey();

        Image shot = desk.server.composeDisplay(macsim::SimEngineWorld::builtinDisplay);
        ASSERT_EQ(shot.pixelWidth(), 2880);
        ASSERT_EQ(shot.pixelHeight(), 1800);
        Rect frame = item->button()->frame();
        double y = 900 - frame.midY();
        Color bar = at(shot, frame.x - 40, y);
        Color icon = at(shot, frame.midX(), y);
        if (appearance == Appearance::light) {
            // Black at 0.85 over the bar's material.
            EXPECT_TRUE(sameColor(icon, {bar.red * 0.15, bar.green * 0.15, bar.blue * 0.15, 1}));
        } else {
            EXPECT_TRUE(sameColor(icon, Color::white(1)));
        }
        // The window lies where its frame says, its content and its key close button drawn.
        EXPECT_TRUE(sameColor(at(shot, 250, 900 - 200), blue));
        EXPECT_TRUE(sameColor(at(shot, 100 + 18, 900 - 328 + 14), Color::hex(0xFF5F57)));
    }
    // A sleeping display shows black.
    Desk desk;
    desk.world.displays->setAsleep(macsim::SimEngineWorld::builtinDisplay, true);
    EXPECT_TRUE(sameColor(at(desk.server.composeDisplay(macsim::SimEngineWorld::builtinDisplay), 700, 400),
                          Color::white(0)));
    EXPECT_FALSE(desk.server.composeDisplay(99).isValid());
}

TEST(MenuBarClock, TellsTheTimeAsTheRegionsLocaleWritesItInItsZone) {
    for (const auto& c : clockcases::cases)
        EXPECT_EQ(MenuBarClock(c.region).text(clockcases::moment), c.clock)
            << c.region.locale << " " << c.region.timeZone;
    // Before 15 October 1582 ICU's calendar is the Julian: 1 January 1500 as reckoned now was 23 December.
    EXPECT_EQ(MenuBarClock().text(dispatch::Date::fromUnix(-14831769600)), "Mon, Dec 23, 12:00\u202FAM");
    // A date no calendar can place shows no clock.
    for (double seconds : {std::nan(""), 1e300, -1e300})
        EXPECT_EQ(MenuBarClock().text(dispatch::Date::fromUnix(seconds)), "") << seconds;

    // The window server's clock is in en_US and UTC until it is told the Mac's region.
    Desk desk;
    EXPECT_EQ(desk.server.clockText(), "Wed, Dec 16, 3:42\u202FPM");
    desk.server.setRegionSettings({"en_GB", "Asia/Tokyo"});
    EXPECT_EQ(desk.server.clockText(), "Thu, 17 Dec, 00:42");
}

} // namespace
} // namespace viewkit
