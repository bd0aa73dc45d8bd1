#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Tests/ViewKit/PixelTesting.hpp"
#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Layers/Layer.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Views/PlatformView.hpp"
#include "ViewKit/Windows/Compositor.hpp"

namespace viewkit {
namespace {

const Color red = Color::hex(0xFF0000);
const Color blue = Color::hex(0x3366CC);
const Color green = Color::hex(0x00AA00);
constexpr auto display = macsim::SimEngineWorld::builtinDisplay;

Image solid(Size size, double scale, Color color) {
    Image image = Image::make(size, scale);
    Painter painter(image);
    painter.fillRect({0, 0, size.width, size.height}, color);
    return image;
}

/// A red 40-point square centred at its position.
std::shared_ptr<Layer> redSquare() {
    auto layer = std::make_shared<Layer>();
    layer->contents = solid({40, 40}, 2, red);
    layer->contentsScale = 2;
    layer->bounds = {0, 0, 40, 40};
    layer->position = {20, 20};
    return layer;
}

KeyframeAnimation animation(std::string keyPath, std::vector<double> values, double duration, bool forever) {
    KeyframeAnimation made;
    made.keyPath = std::move(keyPath);
    made.values = std::move(values);
    made.duration = duration;
    made.repeatForever = forever;
    made.removedOnCompletion = false;
    return made;
}

Color at(const Image& image, double x, double y) {
    return image.pixel(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
}

/// A window at (100, 100) on the laptop (its content's top-left corner at (100, 700) of the display)
/// whose content shows a layer at (40, 40).
struct AnimatedDesk : Desk {
    AnimatedDesk() {
        window = this->Desk::window({100, 100, 200, 100}, StyleMask::borderless, blue);
        content().layers = {{layer, {40, 40, 40, 40}, {}, 1, 0}};
        content().onNeedsDisplay();
        loop->runUntilIdle();
    }
    FakeContent& content() { return Desk::content(window); }
    Compositor& compositor() { return server.compositor(); }
    /// Whether anything at all is set to wake the run loop.
    bool hasFrameTimer() const { return loop->pendingTimerCount() > 0; }

    std::shared_ptr<Layer> layer = redSquare();
    std::shared_ptr<Window> window;
};

TEST(Compositor, CompositesOnlyWhileAnAnimatedLayerCanBeSeen) {
    AnimatedDesk desk;
    EXPECT_FALSE(desk.compositor().isAnimating()); // a still layer needs no frames
    desk.layer->addAnimation(animation("opacity", {1, 0.2, 1}, 2, true), "breath");
    desk.content().onNeedsDisplay();
    desk.loop->runUntilIdle();
    ASSERT_TRUE(desk.compositor().isAnimating());
    EXPECT_DOUBLE_EQ(desk.compositor().frameInterval(), 1.0 / 60);
    // Sixty frame times add up to a hair more than a second.
    desk.loop->advance(1.001);
    EXPECT_EQ(desk.compositor().frameCount(), 60u);

    struct Step {
        const char* name;
        std::function<void(AnimatedDesk&)> change;
        bool animating;
    };
    std::shared_ptr<Window> cover;
    const std::vector<Step> steps{
        {"covered by an opaque window",
         [&](AnimatedDesk& d) {
             cover = d.Desk::window({50, 50, 400, 300}, StyleMask::borderless);
         },
         false},
        {"uncovered", [&](AnimatedDesk&) { cover->orderOut(); }, true},
        {"displays asleep",
         [](AnimatedDesk& d) {
             d.world.displays->setAsleep(display, true);
             d.server.screensChanged();
         },
         false},
        {"displays awake",
         [](AnimatedDesk& d) {
             d.world.displays->setAsleep(display, false);
             d.server.screensChanged();
         },
         true},
        {"moved off every screen",
         [](AnimatedDesk& d) {
             d.window->setFrameOrigin({-5000, -5000});
         },
         false},
        {"back on screen",
         [](AnimatedDesk& d) {
             d.window->setFrameOrigin({100, 100});
         },
         true},
        {"its layer faded out by its view",
         [](AnimatedDesk& d) {
             d.content().layers.front().opacity = 0;
             d.content().onNeedsDisplay();
         },
         false},
        {"shown again",
         [](AnimatedDesk& d) {
             d.content().layers.front().opacity = 1;
             d.content().onNeedsDisplay();
         },
         true},
        {"ordered out", [](AnimatedDesk& d) { d.window->orderOut(); }, false},
    };
    for (const Step& step : steps) {
        step.change(desk);
        desk.loop->runUntilIdle();
        EXPECT_EQ(desk.compositor().isAnimating(), step.animating) << step.name;
        // Nothing to show, nothing that wakes: no repeating timer at all.
        EXPECT_EQ(desk.hasFrameTimer(), step.animating) << step.name;
        const auto frames = desk.compositor().frameCount();
        desk.loop->advance(0.5);
        EXPECT_EQ(desk.compositor().frameCount() - frames, step.animating ? 30u : 0u) << step.name;
    }
}

TEST(Compositor, FramesFollowTheDisplaysRefreshRateAndEndWithTheAnimation) {
    AnimatedDesk desk;
    auto displays = desk.world.displays->displays();
    displays.front().refreshRate = 120;
    desk.world.displays->setDisplays(displays);
    desk.layer->addAnimation(animation("opacity", {1, 0}, 0.5, false), "fade");
    desk.content().onNeedsDisplay();
    desk.loop->runUntilIdle();
    EXPECT_DOUBLE_EQ(desk.compositor().frameInterval(), 1.0 / 120);
    desk.loop->advance(0.25);
    EXPECT_EQ(desk.compositor().frameCount(), 30u);
    desk.loop->advance(0.5);
    EXPECT_FALSE(desk.compositor().isAnimating());
    EXPECT_FALSE(desk.hasFrameTimer());
}

TEST(Compositor, EachFrameCompositesWhereTheLayersWereAndAreAsTheScreenshotShowsThem) {
    AnimatedDesk desk;
    // The square grows from 40 to 80 points over a second about its centre at (160, 760).
    desk.layer->addAnimation(animation("transform.scale", {1, 2}, 1, false), "grow");
    desk.content().onNeedsDisplay();
    desk.loop->runUntilIdle();
    desk.loop->advance(0.5);
    // The first frame was whole; since then only the square: at 1.5 now, a hair smaller before.
    EXPECT_EQ(desk.compositor().lastDamage(display), (Rect{130, 730, 60, 60}));
    Image frame = desk.compositor().frame(display);
    ASSERT_EQ(frame.pixelWidth(), 2880);
    EXPECT_TRUE(sameColor(at(frame, 160 + 28, 760), red));
    EXPECT_TRUE(sameColor(at(frame, 160 + 32, 760), blue));
    Image shot = desk.server.composeDisplay(display);
    for (double x = 100; x < 300; x += 7)
        for (double y = 700; y < 800; y += 7)
            ASSERT_EQ(at(frame, x, y), at(shot, x, y)) << x << ", " << y;

    // Fading by less than half a level moves no pixel: the frames are slept through, at most half a
    // second at a time, and nothing is composited.
    desk.loop->advance(0.6);
    desk.layer->addAnimation(animation("opacity", {1, 0.999}, 5, false), "slow");
    desk.content().onNeedsDisplay();
    desk.loop->advance(0.1);
    const auto frames = desk.compositor().frameCount();
    desk.loop->advance(1);
    EXPECT_TRUE(desk.compositor().isAnimating());
    EXPECT_LE(desk.compositor().frameCount() - frames, 2u);
    EXPECT_TRUE(desk.compositor().lastDamage(display).isEmpty());
}

/// A platform view of 40 × 40 points that shows a red square layer.
struct SquareObject : PlatformObject {
    std::shared_ptr<Layer> layer = redSquare();
    Size sizeThatFits(const Proposal&) override { return {40, 40}; }
    std::vector<std::shared_ptr<Layer>> layers() const override { return {layer}; }
};

TEST(Compositor, LayersSitBetweenTheViewsBeforeAndAfterTheirViewAndFollowItsEffects) {
    struct Case {
        const char* name;
        std::function<View(View)> around;
        // Sampled 18 points right of the centre, inside the square; and 28 points right, outside it
        // unless it is scaled.
        Color inside;
        Color outside;
    };
    const Color half{(1 + blue.red) / 2, blue.green / 2, blue.blue / 2, 1};
    const std::vector<Case> cases{
        {"plain", [](View view) { return view; }, red, blue},
        {"at half opacity", [](View view) { return view.opacity(0.5); }, half, blue},
        {"scaled twice", [](View view) { return view.scaleEffect(2); }, red, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto window = desk.server.makeWindow({100, 100, 100, 100}, StyleMask::borderless);
        Environment environment;
        window->setContentView(std::make_shared<HostingView>(
            desk.loop,
            [&c] {
                return ZStack(Alignment::center,
                              {ShapeView(Rectangle(), blue), c.around(PlatformView<SquareObject>([] {
                                   return std::make_shared<SquareObject>();
                               })),
                               ShapeView(Circle(), green).frame(10, 10)})
                    .frame(100, 100);
            },
            environment));
        window->orderFront();
        desk.loop->runUntilIdle();
        Image picture = window->render();
        // The view after the square's covers its layer; the one before lies under it.
        EXPECT_TRUE(sameColor(at(picture, 50, 50), green));
        EXPECT_TRUE(sameColor(at(picture, 68, 50), c.inside));
        EXPECT_TRUE(sameColor(at(picture, 78, 50), c.outside));
        Image shot = desk.server.composeDisplay(display);
        EXPECT_TRUE(sameColor(at(shot, 150, 750), green));
        EXPECT_TRUE(sameColor(at(shot, 168, 750), c.inside));
    }
}

} // namespace
} // namespace viewkit
