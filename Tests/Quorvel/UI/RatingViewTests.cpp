#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "Quorvel/UI/RatingView.hpp"
#include "Quorvel/UI/Theme.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"
#include "Tests/ViewKit/PixelTesting.hpp"
#include "Tests/ViewKit/ViewTestSupport.hpp"

namespace {

using namespace quorvel;
using namespace viewkit;
using viewtest::keyEvent;
using viewtest::move;
using viewtest::pointerEvent;

const Color lightBackground = Color::hex(0xECECEC);

/// The strip alone at a width that leaves room for "Rate us", with a record of what it was asked.
class RatingStrip : public ::testing::Test {
protected:
    std::unique_ptr<HostingView> host(bool reduceMotion = false, bool dark = false) {
        // The strip comes and goes with `shown`, as the popover shows and hides it.
        Environment environment = uitest::environment(dark, 2);
        environment.reduceMotion = reduceMotion;
        auto made = std::make_unique<HostingView>(
            loop,
            [this] {
                if (!shown)
                    return View();
                return RatingView{[this](std::int64_t stars) { rated.push_back(stars); },
                                  [this] { ++closes; }, state, [this] { hosted->setNeedsRebuild(); }}
                    .body()
                    .frame(296, std::nullopt);
            },
            environment);
        hosted = made.get();
        made->rebuildNow();
        return made;
    }
    Rect frameOf(HostingView& view, const std::string& label) {
        for (const auto& element : view.accessibilityElements())
            if (element.label == label)
                return element.frame;
        ADD_FAILURE() << "no element " << label;
        return {};
    }
    Point starCentre(HostingView& view, int n) {
        return frameOf(view, std::to_string(n) + " of 5 stars").center();
    }
    /// The side of a square as large as what stands out of the background in the star's frame, in
    /// points: it grows and shrinks with the star's scale.
    double drawnSize(HostingView& view, int n) {
        Image image = view.render(lightBackground);
        Rect frame = frameOf(view, std::to_string(n) + " of 5 stars");
        int count = 0;
        for (int x = int(frame.minX() * 2); x < int(frame.maxX() * 2); ++x) {
            for (int y = int(frame.minY() * 2); y < int(frame.maxY() * 2); ++y) {
                Color p = image.pixel(x, y);
                if (std::abs(p.red - lightBackground.red) + std::abs(p.green - lightBackground.green) +
                        std::abs(p.blue - lightBackground.blue) >
                    0.3)
                    ++count;
            }
        }
        return std::sqrt(count) / 2;
    }

    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    std::shared_ptr<RatingHover> state = std::make_shared<RatingHover>();
    HostingView* hosted = nullptr;
    bool shown = true;
    std::vector<std::int64_t> rated;
    int closes = 0;
};

TEST(RatingLighting, PointerAndFocusLightTheirStarAndClearOnlyTheirOwn) {
    struct Event {
        bool focus;
        int star;
        bool on;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        int lit;
    };
    const std::vector<Case> cases{
        {"pointing at star 3", {{false, 3, true}}, 3},
        {"3 to 4, the leave first", {{false, 3, true}, {false, 3, false}, {false, 4, true}}, 4},
        {"3 to 4, the enter first", {{false, 3, true}, {false, 4, true}, {false, 3, false}}, 4},
        {"leaving the row", {{false, 3, true}, {false, 3, false}}, 0},
        {"focus on star 2", {{true, 2, true}}, 2},
        {"focus leaves while the pointer lit another star",
         {{true, 2, true}, {false, 5, true}, {true, 2, false}},
         5},
        {"focus moves from 2 to 3", {{true, 2, true}, {true, 2, false}, {true, 3, true}}, 3},
    };
    for (const auto& c : cases) {
        RatingHover state;
        for (const auto& event : c.events) {
            if (event.focus)
                RatingView::focus(state, event.star, event.on);
            else
                RatingView::pointer(state, event.star, event.on);
        }
        EXPECT_EQ(state.lit, c.lit) << c.name;
    }
    // Focus acts on changes only: hearing the same state again does nothing.
    RatingHover state;
    EXPECT_FALSE(RatingView::focus(state, 2, false));
    EXPECT_TRUE(RatingView::focus(state, 2, true));
    EXPECT_FALSE(RatingView::focus(state, 2, true));
}

TEST_F(RatingStrip, StarsAndCloseSpeakTheirLabelsAndReportClicksOnce) {
    auto view = host();
    EXPECT_EQ(view->fittingSize().height, 28);
    std::vector<std::string> labels;
    for (const auto& element : view->accessibilityElements())
        labels.push_back(element.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Rate us", "Rate us", "1 of 5 stars", "2 of 5 stars",
                                                "3 of 5 stars", "4 of 5 stars", "5 of 5 stars", "Close"}));
    // Five 25 × 28 targets side by side, with no gap between them.
    Rect first = frameOf(*view, "1 of 5 stars");
    EXPECT_EQ(first.size(), (Size{25, 28}));
    EXPECT_EQ(frameOf(*view, "5 of 5 stars").minX(), first.minX() + 100);
    EXPECT_EQ(frameOf(*view, "Close").size(), (Size{28, 28}));

    EXPECT_TRUE(view->press("3 of 5 stars"));
    EXPECT_TRUE(view->press("Close"));
    // The edge between two stars belongs to one of them.
    Point edge{first.maxX(), first.midY()};
    move(*view, edge);
    view->mouseEvent(pointerEvent(EventType::leftMouseDown, edge));
    view->mouseEvent(pointerEvent(EventType::leftMouseUp, edge));
    EXPECT_EQ(rated.size(), 2u);
    EXPECT_EQ(rated.front(), 3);
    EXPECT_EQ(closes, 1);
}

TEST_F(RatingStrip, GemBodyFollowsItsGradientAndDarkensWhilePressed) {
    auto view = host();
    const Point centre = starCentre(*view, 2);
    // A point of the star's body clear of the highlight: 2 points right of and 3 below the centre.
    const Point sample{centre.x + 2, centre.y + 3};
    auto colourAt = [&](const Image& image) { return image.pixel(int(sample.x * 2), int(sample.y * 2)); };
    // The gradient's colour at the sample for a star drawn at `scale` about its centre.
    auto gemAt = [](double scale, double brightness) {
        const double box = StarFace::box;
        const double distance = std::hypot((0.5 - 0.42) * box + 2 / scale, (0.5 - 0.34) * box + 3 / scale);
        const double t = distance / (0.7 * box) / 0.62;
        auto mix = [t, brightness](double hi, double body) { return hi + (body - hi) * t + brightness; };
        return Color{mix(Gem::hi.red, Gem::body.red), mix(Gem::hi.green, Gem::body.green),
                     mix(Gem::hi.blue, Gem::body.blue), 1};
    };

    Image unlit = view->render(lightBackground);
    EXPECT_TRUE(sameColor(colourAt(unlit), lightBackground)) << "an outline is hollow";
    move(*view, centre);
    loop->advance(1);
    view->rebuildNow();
    EXPECT_EQ(state->lit, 2);
    EXPECT_TRUE(sameColor(colourAt(view->render(lightBackground)), gemAt(1.1, 0), 4 / 255.0));
    view->mouseEvent(pointerEvent(EventType::leftMouseDown, centre));
    EXPECT_TRUE(sameColor(colourAt(view->render(lightBackground)), gemAt(0.9, -0.08), 4 / 255.0));
    view->mouseEvent(pointerEvent(EventType::leftMouseUp, centre));
    EXPECT_EQ(rated, std::vector<std::int64_t>{2});

    // The glow spreads past the outline, at 0.6 in the dark scheme against 0.4 in the light one: just
    // below the notch between the star's lower legs, clear of the edge.
    auto draw = [](bool dark) {
        auto image = Image::make({StarFace::box, StarFace::box}, 8);
        Painter painter(image);
        StarFace::drawGem(painter, {0, 0, StarFace::box, StarFace::box}, dark, 0);
        return image;
    };
    Image lightGem = draw(false), darkGem = draw(true);
    const int x = int(12.0 / 24 * StarFace::box * 8);
    int y = int(18.5 / 24 * StarFace::box * 8);
    while (lightGem.pixel(x, y).alpha >= 0.35)
        ++y;
    Color light = lightGem.pixel(x, y + 1), dark = darkGem.pixel(x, y + 1);
    EXPECT_GT(light.alpha, 0.08);
    EXPECT_NEAR(dark.alpha / light.alpha, 1.5, 0.05);
    EXPECT_TRUE(sameColor(Color{light.red, light.green, light.blue, 1}, Gem::glow(false), 6 / 255.0));
}

TEST_F(RatingStrip, ScalesFollowRaisePressAndReduceMotion) {
    for (bool reduceMotion : {false, true}) {
        state = std::make_shared<RatingHover>();
        auto view = host(reduceMotion);
        move(*view, starCentre(*view, 3));
        // The raised star moves along the strip's curve over 0.15 s; Reduce Motion keeps its size.
        loop->advance(0.05);
        const double midway = state->scales[2].value(loop->now());
        loop->advance(0.2);
        view->rebuildNow();
        EXPECT_EQ(state->scales[2].value(loop->now()), reduceMotion ? 1 : 1.1) << reduceMotion;
        // Lit stars beside each other: star 2 at its own size, star 3 raised, then pressed.
        const double neighbour = drawnSize(*view, 2);
        const double raised = drawnSize(*view, 3);
        view->mouseEvent(pointerEvent(EventType::leftMouseDown, starCentre(*view, 3)));
        const double pressed = drawnSize(*view, 3);
        view->mouseEvent(pointerEvent(EventType::leftMouseUp, starCentre(*view, 3)));
        if (reduceMotion) {
            EXPECT_EQ(midway, 1);
            EXPECT_EQ(raised, neighbour);
            // Darkened, which moves a few edge pixels across the threshold, but not smaller.
            EXPECT_NEAR(pressed, neighbour, 0.25);
        } else {
            EXPECT_GT(midway, 1.02);
            EXPECT_LT(midway, 1.1);
            EXPECT_NEAR(raised / neighbour, 1.1, 0.03);
            EXPECT_NEAR(pressed / neighbour, 0.9, 0.03);
        }
    }
}

TEST_F(RatingStrip, KeyboardFocusLightsLikeThePointerAndAStripThatComesBackStartsDark) {
    auto view = host();
    auto tab = [&] {
        view->keyEvent(keyEvent(KeyCode::tab, "\t"));
        loop->runUntilIdle();
    };
    tab();
    tab();
    EXPECT_EQ(view->focusedLabel(), "2 of 5 stars");
    EXPECT_EQ(state->lit, 2);
    tab();
    EXPECT_EQ(state->lit, 3);
    // Focus on the close button: no star is lit.
    tab();
    tab();
    tab();
    EXPECT_EQ(view->focusedLabel(), "Close");
    EXPECT_EQ(state->lit, 0);

    // Hidden with star 2 lit by focus, the strip comes back with no star lit.
    tab();
    tab();
    EXPECT_EQ(state->lit, 2);
    shown = false;
    view->rebuildNow();
    shown = true;
    view->rebuildNow();
    EXPECT_EQ(state->lit, 0);
}

// Stars at rest, lit to 3 with 3 raised, and star 3 pressed, light and dark; then one star large.
TEST_F(RatingStrip, StarSheet) {
    auto frames = [&](bool dark) {
        std::vector<Image> images;
        state = std::make_shared<RatingHover>();
        auto view = host(false, dark);
        const Color background = dark ? Color::hex(0x323232) : lightBackground;
        images.push_back(view->render(background));
        move(*view, starCentre(*view, 3));
        loop->advance(1);
        view->rebuildNow();
        images.push_back(view->render(background));
        view->mouseEvent(pointerEvent(EventType::leftMouseDown, starCentre(*view, 3)));
        images.push_back(view->render(background));
        view->mouseEvent(pointerEvent(EventType::leftMouseUp, starCentre(*view, 3)));
        return images;
    };
    std::vector<Image> rows;
    for (bool dark : {false, true}) {
        auto images = frames(dark);
        auto column = Image::make({296, 28 * 3 + 16}, 2);
        Painter painter(column);
        for (std::size_t i = 0; i < images.size(); ++i)
            painter.drawImage(images[i], {0, i * (28.0 + 8), 296, 28});
        rows.push_back(column);
    }
    uitest::writeSheet(uitest::sideBySide(rows, 8), "rating-strip.png");

    // One lit star at 12 times its size, light then dark.
    std::vector<Image> large;
    for (bool dark : {false, true}) {
        auto image = Image::make({25, 28}, 24);
        Painter painter(image);
        painter.fillRect({0, 0, 25, 28}, dark ? Color::hex(0x323232) : lightBackground);
        StarFace::drawGem(painter, {3, 4.5, 19, 19}, dark, 0);
        large.push_back(image);
    }
    uitest::writeSheet(uitest::sideBySide(large), "rating-gem.png");
}

} // namespace
