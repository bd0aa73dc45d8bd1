#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/UI/OrbArt.hpp"
#include "Quorvel/UI/OrbColors.hpp"
#include "Quorvel/UI/OrbLayer.hpp"
#include "Quorvel/UI/OrbView.hpp"
#include "Tests/Quorvel/UI/UIDesk.hpp"

namespace {

using namespace quorvel;
using uitest::UIDesk;
using viewkit::Color;

/// Whether two colours match within two levels per premultiplied component, as the pixels hold them.
testing::AssertionResult near(const Color& actual, const Color& expected, double tolerance = 2.0 / 255) {
    auto close = [&](double a, double b) {
        return std::abs(a * actual.alpha - b * expected.alpha) <= tolerance;
    };
    if (close(actual.red, expected.red) && close(actual.green, expected.green) &&
        close(actual.blue, expected.blue) && std::abs(actual.alpha - expected.alpha) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got (" << actual.red * 255 << ", " << actual.green * 255 << ", "
                                       << actual.blue * 255 << ", " << actual.alpha << ")";
}

/// A view drawn alone at 2x over nothing, read back by its points.
struct Drawn {
    explicit Drawn(viewkit::View view, bool dark = false) {
        viewkit::HostingView host(
            loop, [view] { return view; }, uitest::environment(dark));
        host.rebuildNow();
        image = host.render();
    }
    Color at(double x, double y) const {
        return image.pixel(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
    }

    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    viewkit::Image image;
};

TEST(OrbArt, TheBallBlendsItsStopsAlongASmoothstep) {
    struct Case {
        double k, blend;
    };
    for (const Case c : std::vector<Case>{{0, 0}, {0.25, 0.15625}, {0.5, 0.5}, {1, 1}}) {
        EXPECT_DOUBLE_EQ(OrbView::smoothstep(c.k), c.blend) << c.k;
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const auto& off = scheme == ColorScheme::dark ? OrbColors::offDark : OrbColors::offLight;
            const auto stops = OrbView::sphereStops(c.k, scheme);
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(stops[i], OrbColors::mix(off[i], OrbColors::on[i], c.blend))
                    << c.k << " stop " << i;
        }
    }
    // The ends are the palettes themselves.
    EXPECT_EQ(OrbView::sphereStops(0, ColorScheme::dark)[0], OrbColors::offDark[0]);
    EXPECT_EQ(OrbView::sphereStops(1, ColorScheme::light)[2], OrbColors::on[2]);
    // Every breathing curve loops seamlessly.
    for (auto part : allCases<OrbBreath::Part>()) {
        auto frames = OrbBreath::keyframes(part);
        EXPECT_EQ(frames.opacity.front(), frames.opacity.back()) << toText(part);
        EXPECT_EQ(frames.scale.front(), frames.scale.back()) << toText(part);
    }
}

TEST(OrbArt, KeysNameThePartTheSchemeAndTheShortestScaleThatReadsBack) {
    struct Case {
        double scale;
        std::string text;
    };
    const std::vector<Case> cases{
        {2, "2.0"},
        {1, "1.0"},
        {1.81, "1.81"},
        {2 * 1.81, "3.62"},
        {1.5 * 1.81, "2.715"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrbArt::scaleText(c.scale), c.text);
        EXPECT_EQ(std::stod(c.text), c.scale);
    }
    EXPECT_EQ(OrbArt::key(OrbBreath::Part::wave, ColorScheme::dark, 2 * 1.81), "wave-dark-3.62");
    EXPECT_EQ(OrbArt::key(OrbBreath::Part::ambient, ColorScheme::light, 2), "ambient-light-2.0");
}

TEST(OrbArt, EachPartSchemeAndScaleIsRenderedOnceAtItsNaturalSize) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    struct Case {
        OrbBreath::Part part;
        ColorScheme scheme;
        double scale;
        int pixels;
    };
    const std::vector<Case> cases{
        {OrbBreath::Part::halo, ColorScheme::light, 2, 410},
        {OrbBreath::Part::halo, ColorScheme::dark, 2, 410},
        {OrbBreath::Part::glow, ColorScheme::light, 1, 172},
        {OrbBreath::Part::wave, ColorScheme::light, 2 * 1.81, 428},
    };
    for (const Case& c : cases) {
        const std::string key = OrbArt::key(c.part, c.scheme, c.scale);
        auto first = OrbArt::image(c.part, c.scheme, c.scale, loop);
        ASSERT_TRUE(first) << key;
        EXPECT_EQ(first->pixelWidth(), c.pixels) << key;
        ASSERT_EQ(OrbArt::cache().count(key), 1u);
        // The second time it is the same bitmap, not a new one.
        auto again = OrbArt::image(c.part, c.scheme, c.scale, loop);
        EXPECT_EQ(again->surface(), first->surface()) << key;
        EXPECT_EQ(OrbArt::cache().at(key).surface(), first->surface()) << key;
    }
    EXPECT_EQ(OrbArt::image(OrbBreath::Part::halo, ColorScheme::light, 0, loop), std::nullopt);
    EXPECT_EQ(OrbArt::cache().count(OrbArt::key(OrbBreath::Part::halo, ColorScheme::light, 0)), 0u);
}

TEST(OrbArt, SoftLayersRingAndDiscDrawAsWritten) {
    // The ambient light is transparent beyond 77 points from its centre; the halo keeps its inner
    // colour out to 0.449 of its radius.
    Drawn ambient(OrbView::part(OrbBreath::Part::ambient, ColorScheme::light));
    EXPECT_EQ(ambient.image.size(), (viewkit::Size{220, 160}));
    EXPECT_TRUE(near(ambient.at(110, 80), Color::hex(0x0BA454, 0.1)));
    EXPECT_EQ(ambient.at(110 + 78, 80).alpha, 0);
    Drawn halo(OrbView::part(OrbBreath::Part::halo, ColorScheme::dark), true);
    EXPECT_TRUE(near(halo.at(102.5 + 40, 102.5), OrbColors::haloDark.opacity(0.26)));

    // The ring fills clockwise from the top: at 60 % the right and the bottom are drawn, the left
    // only has the faint track.
    const Color ring = Color::hex(0x07875E);
    Drawn partial(OrbView::ring(0.6, 1));
    EXPECT_EQ(partial.image.size(), (viewkit::Size{118, 118}));
    EXPECT_TRUE(near(partial.at(59, 0.5), ring));
    EXPECT_TRUE(near(partial.at(117.5, 59), ring));
    EXPECT_TRUE(near(partial.at(59, 117.5), ring));
    EXPECT_TRUE(near(partial.at(0.5, 59), ring.opacity(0.16)));
    Drawn empty(OrbView::ring(0, 0.5));
    EXPECT_TRUE(near(empty.at(117.5, 59), ring.opacity(0.08)));
    Drawn dark(OrbView::ring(1, 1), true);
    EXPECT_TRUE(near(dark.at(0.5, 59), Color::hex(0x3DD087)));

    // The flat disc: accent while running, control background with a label outline when not.
    auto environment = uitest::environment();
    Drawn running(OrbView::highContrastOrb(true));
    EXPECT_TRUE(near(running.at(50, 50), environment.color(viewkit::SemanticColor::systemAccent)));
    EXPECT_TRUE(near(running.at(50, 0.5), environment.color(viewkit::SemanticColor::systemAccent), 0.1));
    Drawn paused(OrbView::highContrastOrb(false));
    EXPECT_TRUE(near(paused.at(50, 50), environment.color(viewkit::SemanticColor::controlBackground)));
    // The outline in the label colour over the light fill.
    EXPECT_LT(viewkit::luminance(paused.at(50, 0.25)), 0.1);

    // The still orb at level 0 is the grey ball alone; at level 1 the halo shows around it.
    Drawn grey(OrbView::drawing(0.5, std::nullopt, 0, false));
    EXPECT_EQ(grey.image.size(), (viewkit::Size{220, 220}));
    EXPECT_EQ(grey.at(110, 110 - 55).alpha, 0);
    EXPECT_EQ(grey.at(110, 110 + 49).alpha, 1);
    Drawn green(OrbView::drawing(0.5, std::nullopt, 1, true));
    EXPECT_GT(green.at(110, 110 - 55).alpha, 0.2);
}

/// The orb's four breathing layers, dark and breathing from `start`, in a window on the desk.
struct ShownOrbLayers {
    std::shared_ptr<viewkit::Window> window;
    std::vector<std::shared_ptr<OrbLayerView>> views;
};

ShownOrbLayers showOrbLayers(UIDesk& desk, Date start) {
    ShownOrbLayers shown;
    shown.window = desk.show([start] {
        std::vector<viewkit::View> layers;
        for (auto part : allCases<OrbBreath::Part>())
            layers.push_back(OrbLayer{part, ColorScheme::dark, start}.body());
        return viewkit::ZStack(viewkit::Alignment::center, layers).frame(240, 240);
    });
    desk.loop->runUntilIdle();
    for (const auto& object : UIDesk::host(shown.window).platformObjects())
        shown.views.push_back(std::dynamic_pointer_cast<OrbLayerView>(object));
    return shown;
}

TEST(OrbLayer, BreathesFromTheCacheWithLoopsThatBeginAtItsStart) {
    UIDesk desk;
    const Date start = desk.loop->wallNow().addingSeconds(1.5);
    auto [window, views] = showOrbLayers(desk, start);
    ASSERT_EQ(views.size(), 4u);

    for (const auto& view : views) {
        const auto part = view->currentPart();
        const auto& layer = *view->imageLayer();
        const std::string name(toText(part));
        // On the 2x display; the wave with 1.81 times the pixels, at its point size.
        const double scale = part == OrbBreath::Part::wave ? 2 * 1.81 : 2;
        EXPECT_EQ(view->shown(), (OrbLayerView::Shown{part, ColorScheme::dark, start, 2})) << name;
        EXPECT_EQ(layer.contents->surface(),
                  OrbArt::cache().at(OrbArt::key(part, ColorScheme::dark, scale)).surface());
        EXPECT_DOUBLE_EQ(layer.contentsScale, scale) << name;
        EXPECT_DOUBLE_EQ(layer.bounds.width, layer.contents->pixelWidth() / scale) << name;
        EXPECT_EQ(view->sizeThatFits({}), (viewkit::Size{220, 220}));
        EXPECT_EQ(layer.position, (viewkit::Point{110, 110})) << name;

        const auto frames = OrbBreath::keyframes(part);
        const auto& animations = layer.animations();
        ASSERT_EQ(animations.count("breath.opacity"), 1u) << name;
        const auto& breath = animations.at("breath.opacity");
        EXPECT_EQ(breath, OrbLayerView::loop("opacity", frames.opacity, desk.loop->now() + 1.5)) << name;
        EXPECT_EQ(breath.values.size(), 121u);
        EXPECT_TRUE(breath.repeatForever && breath.fillBackwards && !breath.removedOnCompletion);
        EXPECT_EQ(breath.duration, 4);
        const bool scales = part == OrbBreath::Part::glow || part == OrbBreath::Part::wave;
        EXPECT_EQ(animations.count("breath.scale"), scales ? 1u : 0u) << name;
        EXPECT_EQ(layer.opacity, static_cast<float>(frames.opacity.front())) << name;
        // Before its start the layer holds its first key frame.
        EXPECT_DOUBLE_EQ(layer.presentationOpacity(desk.loop->now() + 1), frames.opacity.front()) << name;
    }

    // The same inputs again leave the loops alone, however much later.
    desk.loop->advance(3);
    UIDesk::host(window).rebuildNow();
    EXPECT_DOUBLE_EQ(views[1]->imageLayer()->animations().at("breath.opacity").beginTime,
                     desk.loop->now() - 3 + 1.5);

    // On a display with another scale the parts are rendered again and breathe at the same phase.
    window->setFrameOrigin({1500, 300});
    macsim::SimDisplay external{9, {1440, 0, 1920, 1080}, false, false, 1};
    desk.world.displays->addDisplay(external, 0, 0);
    desk.server.screensChanged();
    desk.loop->runUntilIdle();
    EXPECT_EQ(window->backingScaleFactor(), 1);
    for (const auto& view : views) {
        const auto part = view->currentPart();
        const double scale = part == OrbBreath::Part::wave ? 1.81 : 1;
        EXPECT_EQ(view->shown()->scale, 1);
        EXPECT_EQ(view->imageLayer()->contents->surface(),
                  OrbArt::cache().at(OrbArt::key(part, ColorScheme::dark, scale)).surface());
        EXPECT_DOUBLE_EQ(view->imageLayer()->animations().at("breath.opacity").beginTime,
                         desk.loop->now() - 3 + 1.5);
    }
}

TEST(OrbLayer, LetsGoOfItsArtWhileItsWindowIsOrderedOut) {
    UIDesk desk;
    auto [window, views] = showOrbLayers(desk, desk.loop->wallNow());
    ASSERT_EQ(views.size(), 4u);
    auto key = [](const OrbLayerView& view) {
        const double scale =
            view.currentPart() == OrbBreath::Part::wave ? 2 * OrbLayerView::waveOversampling : 2;
        return OrbArt::key(view.currentPart(), ColorScheme::dark, scale);
    };
    std::vector<double> begins;
    for (const auto& view : views) {
        ASSERT_TRUE(view->imageLayer()->contents);
        begins.push_back(view->imageLayer()->animations().at("breath.opacity").beginTime);
    }

    // Closed, and built again while closed (its model changed): no layer holds a picture, so the
    // art nobody shows can go.
    window->orderOut();
    desk.loop->runUntilIdle();
    UIDesk::host(window).rebuildNow();
    desk.loop->advance(1);
    for (const auto& view : views)
        EXPECT_FALSE(view->imageLayer()->contents) << toText(view->currentPart());
    EXPECT_GE(OrbArt::releaseUnused(), 4u);
    for (const auto& view : views)
        EXPECT_EQ(OrbArt::cache().count(key(*view)), 0u) << key(*view);

    // Shown again: drawn afresh, breathing at the phase it had.
    window->orderFront();
    desk.loop->runUntilIdle();
    for (std::size_t index = 0; index < views.size(); ++index) {
        const auto& view = *views[index];
        ASSERT_TRUE(view.imageLayer()->contents) << key(view);
        EXPECT_EQ(view.imageLayer()->contents->surface(), OrbArt::cache().at(key(view)).surface());
        EXPECT_DOUBLE_EQ(view.imageLayer()->animations().at("breath.opacity").beginTime, begins[index]);
    }
    // What is shown stays.
    EXPECT_EQ(OrbArt::releaseUnused(), 0u);
    EXPECT_EQ(OrbArt::cache().count(key(*views.front())), 1u);
}

} // namespace
