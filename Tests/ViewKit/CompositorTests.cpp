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
    // Nothing of the display was kept meanwhile, so there is nothing to make up for: the next
    // animation's first frame composites the window it shows in, not the whole display.
    auto again = animation("opacity", {0, 1}, 0.5, false);
    again.beginTime = desk.loop->now();
    desk.layer->addAnimation(again, "fade");
    desk.content().onNeedsDisplay();
    desk.loop->advance(0.005);
    EXPECT_TRUE(desk.compositor().isAnimating());
    desk.loop->advance(1.0 / 120);
    EXPECT_EQ(desk.compositor().lastDamage(display), (Rect{100, 700, 200, 100}));
}

TEST(Compositor, EachFrameCompositesWhereTheLayersWereAndAreAsTheScreenshotShowsThem) {
    AnimatedDesk desk;
    // The square grows from 40 to 80 points over a second about its centre at (160, 760).
    desk.layer->addAnimation(animation("transform.scale", {1, 2}, 1, false), "grow");
    desk.content().onNeedsDisplay();
    desk.loop->runUntilIdle();
    desk.loop->advance(0.5);
    // The first frame was the window; since then only the square: at 1.5 now, a hair smaller before.
    const Rect damage = desk.compositor().lastDamage(display);
    EXPECT_EQ(damage, (Rect{130, 730, 60, 60}));
    Image frame = desk.compositor().frame(display);
    ASSERT_EQ(frame.size(), damage.size());
    ASSERT_EQ(frame.pixelWidth(), 120);
    auto shown = [&](double x, double y) { return at(frame, x - damage.x, y - damage.y); };
    EXPECT_TRUE(sameColor(shown(160 + 28, 760), red));
    Image shot = desk.server.composeDisplay(display);
    EXPECT_TRUE(sameColor(at(shot, 160 + 28, 760), red));
    EXPECT_TRUE(sameColor(at(shot, 160 + 32, 760), blue));
    for (double x = damage.minX(); x < damage.maxX(); x += 3)
        for (double y = damage.minY(); y < damage.maxY(); y += 3)
            ASSERT_EQ(shown(x, y), at(shot, x, y)) << x << ", " << y;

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

TEST(Compositor, KeepsOnlyWhatTheNextFramesNeedAndNothingOnceTheyStop) {
    // A frame is composited a band at a time, where it changed; a screenshot keeps nothing.
    struct Case {
        const char* name;
        bool opaque;
        std::size_t most;
    };
    // The opaque window hides the desktop: a band as wide as the window (400 × 200 pixels) is all.
    // Through the translucent one the desktop shows, and only its part under the window is kept.
    const std::size_t band = 400 * 200 * 4;
    const std::vector<Case> cases{{"opaque", true, band}, {"translucent", false, 2 * band}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimatedDesk desk;
        desk.window->setOpaque(c.opaque);
        if (!c.opaque)
            desk.window->setAlphaValue(0.9);
        Image shot = desk.server.composeDisplay(display);
        EXPECT_EQ(shot.pixelWidth(), 2880);
        EXPECT_EQ(desk.compositor().retainedBytes(), 0u);
        desk.layer->addAnimation(animation("opacity", {1, 0.2, 1}, 2, true), "breath");
        desk.content().onNeedsDisplay();
        desk.loop->advance(1);
        ASSERT_TRUE(desk.compositor().isAnimating());
        EXPECT_GT(desk.compositor().retainedBytes(), 0u);
        EXPECT_LE(desk.compositor().retainedBytes(), c.most);
        desk.window->orderOut();
        desk.loop->runUntilIdle();
        EXPECT_FALSE(desk.compositor().isAnimating());
        EXPECT_EQ(desk.compositor().retainedBytes(), 0u);
    }
}

TEST(Compositor, DamageFarApartIsCompositedApartAndTheDesktopKeptOnlyUnderWindowsThatStay) {
    // A translucent window breathes at the left while a small label follows the pointer across the
    // right half of the screen, as the popover's orb and the cursor hint do.
    AnimatedDesk desk;
    desk.window->setOpaque(false);
    desk.window->setAlphaValue(0.9);
    desk.layer->addAnimation(animation("opacity", {1, 0.2, 1}, 2, true), "breath");
    desk.content().onNeedsDisplay();
    auto label = desk.Desk::window({900, 500, 40, 20}, StyleMask::borderless, green);
    label->setOpaque(false);
    label->setAlphaValue(0.9);
    desk.loop->advance(0.1);
    for (int step = 0; step < 40; ++step) {
        label->setFrameOrigin({900 + 8.0 * step, 500 - 4.0 * step});
        desk.loop->advance(1.0 / 60);
        ASSERT_TRUE(desk.compositor().isAnimating());
    }
    // The band is as wide as the widest rectangle (the window's first frame, 400 × 200 pixels),
    // not as the box around the window and the label's path; the desktop is kept only under the
    // breathing square (80 × 80 pixels), not where the label was.
    EXPECT_LE(desk.compositor().retainedBytes(), std::size_t(400 * 200 * 4 + 80 * 80 * 4));
    // Around both when both changed.
    EXPECT_GE(desk.compositor().lastDamage(display).maxX(), 900 + 8.0 * 39);

    // The label stays and draws again: the desktop under it (80 × 40 pixels) is kept for its next
    // frames, and goes a second after the last frame that drew from it.
    label->setFrameOrigin({900, 500});
    desk.loop->advance(1.0 / 60);
    const std::size_t before = desk.compositor().retainedBytes();
    Desk::content(label).fill = blue;
    Desk::content(label).onNeedsDisplay();
    desk.loop->advance(1.0 / 60);
    EXPECT_GE(desk.compositor().retainedBytes(), before + 80 * 40 * 4);
    desk.loop->advance(2);
    EXPECT_EQ(desk.compositor().retainedBytes(), before);
}

TEST(Compositor, AWindowDrawnAgainWhereItStandsDamagesItsFrameAndMovedItsShadowToo) {
    Desk desk;
    auto window = desk.window({100, 100, 200, 100}, StyleMask::titled, blue);
    auto layer = redSquare();
    Desk::content(window).layers = {{layer, {40, 40, 40, 40}, {}, 1, 0}};
    layer->addAnimation(animation("transform.scale", {1, 1.2, 1}, 2, true), "breath");
    Desk::content(window).onNeedsDisplay();
    desk.loop->advance(0.1);
    // The titled window's frame is 28 points taller than its content: (100, 672) on the display.
    Desk::content(window).fill = green;
    Desk::content(window).onNeedsDisplay();
    desk.loop->advance(1.0 / 60);
    EXPECT_EQ(desk.server.compositor().lastDamage(display), (Rect{100, 672, 200, 128}));
    window->setFrameOrigin({110, 100});
    desk.loop->advance(1.0 / 60);
    const Rect moved = desk.server.compositor().lastDamage(display);
    EXPECT_EQ(moved.united(Rect{90, 660, 230, 160}), moved) << moved.x << ", " << moved.y;
}

TEST(Compositor, KeepsAWindowsShadowOnlyAlongItsEdgesAndShowsItAsDrawnWhole) {
    // Under an opaque window the shadow never shows; under a translucent one its inside is one
    // colour, kept as one pixel.
    // The shadow reaches 42 points beyond the frame, which is 28 points taller than the content: for
    // 200 × 100 points of content it is 284 × 212 points (568 × 424 pixels). A pixel stretched over
    // the inside covers it to its last row at any size, such as the popover's.
    struct Case {
        const char* name;
        bool opaque;
        Size content;
        Size shadowPixels;
    };
    const std::vector<Case> cases{{"opaque", true, {200, 100}, {568, 424}},
                                  {"translucent", false, {200, 100}, {568, 424}},
                                  {"translucent, the popover's size", false, {320, 460}, {808, 1144}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto window = desk.window({100, 100, c.content.width, c.content.height}, StyleMask::titled, blue);
        window->setOpaque(c.opaque);
        if (!c.opaque) {
            // The shadow shows through it.
            window->setBackgroundColor(Color::clear());
            Desk::content(window).fill = blue.opacity(0.5);
        }
        auto layer = redSquare();
        Desk::content(window).layers = {{layer, {40, 40, 40, 40}, {}, 1, 0}};
        layer->addAnimation(animation("opacity", {1, 0.2, 1}, 2, true), "breath");
        Desk::content(window).onNeedsDisplay();
        desk.loop->advance(1.0 / 60 + 0.001);
        // The window came: it and its shadow, the last band of them as a screenshot shows them. (Moved
        // into a band, Pixman's gradients of the desktop picture come out a level apart at a few
        // pixels in a hundred thousand.)
        const Rect damage = desk.server.compositor().lastDamage(display);
        Image band = desk.server.compositor().frame(display);
        const double top = damage.maxY() - band.size().height;
        Image shot = desk.server.composeDisplay(display);
        for (double x = damage.minX(); x < damage.maxX(); x += 2)
            for (double y = top; y < damage.maxY(); y += 2)
                ASSERT_TRUE(sameColor(at(band, x - damage.x, y - top), at(shot, x, y), 1.0 / 255))
                    << x << ", " << y;
        // The band is as wide as the shadow and 256 pixels high. Of the shadow, the edges stay, not half
        // of it.
        const auto width = std::size_t(c.shadowPixels.width), height = std::size_t(c.shadowPixels.height);
        const std::size_t whole = width * height * 4, bandBytes = width * Compositor::bandRows * 4;
        EXPECT_LE(desk.server.compositor().retainedBytes(), bandBytes + whole / 2);

        // Once nothing is kept, the shadow is drawn whole: the same pixels, but under the square.
        layer->removeAllAnimations();
        Desk::content(window).onNeedsDisplay();
        desk.loop->advance(0.1);
        ASSERT_FALSE(desk.server.compositor().isAnimating());
        Image drawnWhole = desk.server.composeDisplay(display);
        const Rect square{140, 800 - c.content.height + 40, 40, 40};
        for (double x = damage.minX(); x < damage.maxX(); x += 0.5)
            for (double y = damage.minY(); y < damage.maxY(); y += 0.5) {
                if (!square.contains({x, y})) {
                    ASSERT_EQ(at(shot, x, y), at(drawnWhole, x, y)) << x << ", " << y;
                }
            }
    }
}

TEST(Compositor, DamageTallerThanABandIsCompositedBandByBand) {
    Desk desk;
    auto window = desk.window({100, 100, 300, 400}, StyleMask::borderless, blue);
    auto layer = redSquare();
    Desk::content(window).layers = {{layer, {40, 40, 40, 40}, {}, 1, 0}};
    layer->addAnimation(animation("opacity", {1, 0.2, 1}, 2, true), "breath");
    Desk::content(window).onNeedsDisplay();
    desk.loop->advance(1.0 / 60 + 0.001);
    // The window came: 800 rows of it, in bands of 256; the last band is the last 32 rows.
    EXPECT_EQ(desk.server.compositor().lastDamage(display), (Rect{100, 400, 300, 400}));
    Image last = desk.server.compositor().frame(display);
    EXPECT_EQ(last.pixelWidth(), 600);
    EXPECT_EQ(last.pixelHeight(), 800 - 3 * Compositor::bandRows);
    EXPECT_TRUE(sameColor(last.pixel(300, 10), blue));
    EXPECT_LE(desk.server.compositor().retainedBytes(), std::size_t(600 * Compositor::bandRows * 4));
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

TEST(Compositor, APlatformViewThatDrawsNothingCostsItsWindowNoPictureUnderItsLayers) {
    // Two squares one after the other: a piece of their own would hold nothing between them.
    struct Case {
        const char* name;
        bool draws;
        std::vector<bool> pieces;
    };
    struct DrawingSquare : SquareObject {
        void draw(Painter& painter, Rect frame, const Environment&) override {
            painter.fillRect(frame.insetBy(18, 18), green);
        }
        bool drawsContent() const override { return true; }
    };
    const std::vector<Case> cases{{"drawing nothing", false, {true, false, true}},
                                  {"drawing under its layer", true, {true, true, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto window = desk.server.makeWindow({100, 100, 100, 100}, StyleMask::borderless);
        auto square = [draws = c.draws]() -> std::shared_ptr<SquareObject> {
            if (draws)
                return std::make_shared<DrawingSquare>();
            return std::make_shared<SquareObject>();
        };
        window->setContentView(std::make_shared<HostingView>(
            desk.loop,
            [square] {
                return ZStack(Alignment::center,
                              {ShapeView(Rectangle(), blue), PlatformView<SquareObject>(square),
                               PlatformView<SquareObject>(square), ShapeView(Circle(), green).frame(10, 10)})
                    .frame(100, 100);
            },
            Environment{}));
        window->orderFront();
        desk.loop->runUntilIdle();
        const WindowPicture& picture = window->picture();
        std::vector<bool> pieces;
        for (const auto& piece : picture.pieces)
            pieces.push_back(piece.image.isValid());
        EXPECT_EQ(pieces, c.pieces);
        Image drawn = window->render();
        EXPECT_TRUE(sameColor(at(drawn, 50, 50), green));
        EXPECT_TRUE(sameColor(at(drawn, 68, 50), red));
    }
}

TEST(Compositor, AWindowsPicturesGoWhenItIsOrderedOut) {
    AnimatedDesk desk;
    Image backing = desk.window->picture().pieces.front().image;
    ASSERT_TRUE(backing.isValid());
    EXPECT_FALSE(backing.isOnlyCopy());
    desk.window->orderOut();
    desk.loop->runUntilIdle();
    EXPECT_TRUE(backing.isOnlyCopy());
    // Shown again, it is drawn afresh.
    desk.window->orderFront();
    desk.loop->runUntilIdle();
    EXPECT_TRUE(sameColor(at(desk.window->render(), 10, 10), blue));
}

} // namespace
} // namespace viewkit
