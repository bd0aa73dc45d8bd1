/*
 * Checks the orb's ring timing and display-mode choice through the static helpers
 * OrbView::ringState and OrbView::mode, then renders orbs on a virtual desk to check ring drawing,
 * level animation, hover, press and focus. Time comes from a VirtualRunLoop that each test
 * advances by hand, so OrbMotion's scheduled ring clearing and animations happen at exact
 * instants. Rendered checks read pixels at twice the point coordinates from the window centre
 * (120, 120). They compare the ring radius of 59 points against the ring colour, and use a
 * luminance threshold to find the dark ball edge near 50 points.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/UI/KeyboardNavigation.hpp"
#include "Quorvel/UI/OrbView.hpp"
#include "Tests/Quorvel/UI/UIDesk.hpp"
#include "ViewKit/Views/Button.hpp"

namespace {

using namespace quorvel;
using uitest::UIDesk;
using viewkit::Animatable;
using viewkit::Color;
using Look = OrbView::Look;
using Ring = OrbView::RingState;

// Frame interval handed to desk.ticking to ask whether a timeline is still producing frames at 30
// per second.
constexpr double ringFrame = 1.0 / 30;

TEST(OrbView, TheRingFillsOverTwoAndAHalfSecondsThenFadesOverAThird) {
    // Fixed end instant. Each case sets now to end + (sinceBegin − 2.5), so the fill always begins
    // 2.5 s before the end.
    const Date end = Date::fromUnix(1797435720);
    struct Case {
        double sinceBegin;
        std::optional<Ring> ring;
    };
    // Progress during the fill is sinceBegin / 2.5, for example 1.25 → 0.5 and 1.5 → 0.6. After
    // the end the opacity falls linearly over 0.3 s, so 2.65 → 0.5 and 2.8 → 0. Just before the
    // begin and just after 2.8 there is no ring at all.
    const std::vector<Case> cases{
        {-0.01, std::nullopt}, {0, Ring{0, 1}},      {1.25, Ring{0.5, 1}}, {1.5, Ring{0.6, 1}},
        {2.5, Ring{1, 1}},     {2.65, Ring{1, 0.5}}, {2.8, Ring{1, 0}},    {2.81, std::nullopt},
    };
    for (const Case& c : cases) {
        auto ring = OrbView::ringState(end, end.addingSeconds(c.sinceBegin - 2.5));
        ASSERT_EQ(ring.has_value(), c.ring.has_value()) << c.sinceBegin;
        if (!ring)
            continue;
        EXPECT_NEAR(ring->progress, c.ring->progress, 1e-6) << c.sinceBegin;
        EXPECT_NEAR(ring->opacity, c.ring->opacity, 1e-6) << c.sinceBegin;
    }
    // Without an end there is no ring, whatever the time.
    EXPECT_EQ(OrbView::ringState(std::nullopt, end), std::nullopt);
}

TEST(OrbView, TheModeIsTheFirstRowThatHolds) {
    struct Case {
        bool contrast, running, reduceMotion, seen;
        OrbView::Mode mode;
    };
    using Mode = OrbView::Mode;
    // The rows are checked in priority order. Contrast gives highContrast whatever else holds.
    // Otherwise any one of not running, Reduce Motion or not yet seen gives still. Only running,
    // seen and motion allowed together give breathing.
    const std::vector<Case> cases{
        {true, true, false, true, Mode::highContrast}, {true, false, true, false, Mode::highContrast},
        {false, false, false, true, Mode::still},      {false, true, true, true, Mode::still},
        {false, true, false, false, Mode::still},      {false, true, false, true, Mode::breathing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrbView::mode(c.contrast, c.running, c.reduceMotion, c.seen), c.mode)
            << c.contrast << c.running << c.reduceMotion << c.seen;
}

TEST(OrbMotion, ARingIsCleared35HundredthsAfterItsEndUnlessAnotherHasStarted) {
    // Virtual loop starting at a fixed wall time. advance moves its clocks and fires due work
    // without real waiting.
    auto loop = std::make_shared<dispatch::VirtualRunLoop>(0, Date::fromUnix(1797435720));
    auto motion = OrbMotion::make(loop);
    const Date start = loop->wallNow();
    // End 1 s ahead, so the clearing is due 1.35 s from start: 1.34 keeps the end, and 1.36 finds
    // it cleared.
    motion->startRing(start.addingSeconds(1));
    loop->advance(1.34);
    EXPECT_EQ(motion->ringEnd.get(), start.addingSeconds(1));
    loop->advance(0.02);
    EXPECT_EQ(motion->ringEnd.get(), std::nullopt);

    // A new end while the first ring fills: the first clearing finds another ring and leaves it.
    motion->startRing(loop->wallNow().addingSeconds(1));
    loop->advance(0.5);
    const Date second = loop->wallNow().addingSeconds(2);
    // The second end lies 2.5 s after the first ring was started. At +1.5 the first ring's
    // clearing, due at +1.35, has run but found the newer end, so ringEnd still holds second.
    motion->startRing(second);
    loop->advance(1);
    EXPECT_EQ(motion->ringEnd.get(), second);
    // Now 2.86 s after the first start, just past second's end plus 0.35 (2.85), so the ring is
    // gone.
    loop->advance(1.36);
    EXPECT_EQ(motion->ringEnd.get(), std::nullopt);

    // An end already past: cleared 0.35 s from now.
    motion->startRing(loop->wallNow().addingSeconds(-5));
    loop->advance(0.34);
    EXPECT_TRUE(motion->ringEnd.get());
    loop->advance(0.02);
    EXPECT_EQ(motion->ringEnd.get(), std::nullopt);

    // A vanished orb is not kept alive by its clearing.
    std::weak_ptr<OrbMotion> gone = motion;
    motion->startRing(loop->wallNow().addingSeconds(1));
    // The pending clearing must not hold the motion strongly. Dropping the last shared_ptr expires
    // it, and advancing past the due time afterwards must not touch the dead object.
    motion.reset();
    EXPECT_TRUE(gone.expired());
    loop->advance(2);
}

/// An orb in a window of its own on the laptop, with its motion and inputs at hand.
struct OrbOnDesk : UIDesk {
    // The show closure reads look and startsAt from the fixture on every rebuild, so tests change
    // those fields and call rebuild() to present a new state.
    explicit OrbOnDesk(Look first = Look::running, std::optional<double> startsIn = std::nullopt)
        : look(first) {
        if (startsIn)
            startsAt = loop->wallNow().addingSeconds(*startsIn);
        window =
            show([this] { return OrbView(look, "12:34", false, startsAt, motion).body().frame(240, 240); });
    }
    // Makes the hosting view rerun the body closure now rather than on its next pass.
    void rebuild() { host(window).rebuildNow(); }
    /// The picture at a point of the window (points), as the screenshot shows it.
    Color at(double x, double y) {
        // The render holds two pixels per point, hence the doubled coordinates.
        auto picture = window->render();
        return picture.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2));
    }
    bool ballAt(double x, double y) {
        Color color = at(x, y);
        // A luminance below 0.3 counts as the dark ball.
        return viewkit::luminance(color) < 0.3;
    }

    Look look;
    std::optional<Date> startsAt;
    // Built on the desk's own loop, so its clearing and animations run on the virtual clock the
    // tests advance.
    std::shared_ptr<OrbMotion> motion = OrbMotion::make(loop);
    std::shared_ptr<viewkit::Window> window;
};

// Expected ring colour, sampled 59 points from the centre.
const Color ringGreen = Color::hex(0x07875E);

testing::AssertionResult sameColor(const Color& actual, const Color& expected) {
    // Each channel may differ by up to 2/255 to absorb blending and rounding. The failure message
    // gives the actual colour in 0–255 units.
    if (std::abs(actual.red - expected.red) <= 2.0 / 255 &&
        std::abs(actual.green - expected.green) <= 2.0 / 255 &&
        std::abs(actual.blue - expected.blue) <= 2.0 / 255)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "got (" << actual.red * 255 << ", " << actual.green * 255 << ", " << actual.blue * 255 << ")";
}

TEST(OrbView, AMovementOneSecondAheadShowsTheRingAtSixtyPercentOnceSeenAndClearsItAfterwards) {
    // Movement starts 1 s after the orb appears, so the 2.5 s fill began 1.5 s ago, giving
    // progress 1.5 / 2.5 = 0.6 once the orb counts as seen.
    OrbOnDesk desk(Look::running, 1);
    const Date appeared = desk.loop->wallNow();
    // Not yet reported seen: the still orb with the ring full, and no timeline.
    EXPECT_FALSE(desk.motion->seen.get());
    // Until it is seen, the orb is still and the ring drawn full, so even the left side (75 %
    // round) is already green.
    EXPECT_TRUE(sameColor(desk.at(120 - 59, 120), ringGreen));
    EXPECT_FALSE(desk.ticking(ringFrame));

    // Running the loop lets the view report itself seen, which switches on breathing and the ring
    // timeline.
    desk.loop->runUntilIdle();
    ASSERT_TRUE(desk.motion->seen.get());
    EXPECT_TRUE(desk.server.compositor().isAnimating());
    EXPECT_TRUE(desk.ticking(ringFrame));
    // A second view sharing desk.motion, used only to read the ring state at the current wall
    // time.
    auto ring = OrbView(Look::running, "", false, std::nullopt, desk.motion).ringState(desk.loop->wallNow());
    ASSERT_TRUE(ring);
    EXPECT_NEAR(ring->progress, 0.6, 1e-6);
    // Clockwise from the top: the right is filled, the left (at 75 %) not yet.
    EXPECT_TRUE(sameColor(desk.at(120 + 59, 120), ringGreen));
    EXPECT_FALSE(sameColor(desk.at(120 - 59, 120), ringGreen));

    // At the movement start the fill is complete, so the left side turns green too.
    desk.loop->advance(1);
    EXPECT_TRUE(sameColor(desk.at(120 - 59, 120), ringGreen));
    // The clearing falls 0.35 s after the end, which is 1.36 s after the orb appeared.
    desk.loop->advance(0.34);
    EXPECT_TRUE(desk.motion->ringEnd.get());
    desk.loop->advance(0.02);
    EXPECT_EQ(desk.motion->ringEnd.get(), std::nullopt);
    EXPECT_NEAR(desk.loop->wallNow().secondsSince(appeared), 1.36, 1e-6);
    // No ring, no timeline.
    EXPECT_FALSE(desk.ticking(ringFrame));
}

TEST(OrbView, MovementCalledOffWellBeforeItsStartClearsTheRingAtOnceAndLateItRunsOut) {
    struct Case {
        const char* name;
        double startsIn;
        double calledOffAfter;
        bool clearedAtOnce;
    };
    // startsIn is the delay from the rebuild to the movement start, and calledOffAfter is when
    // startsAt is withdrawn. With 1 s left the ring is cleared at once; with 0.1 s left it is
    // allowed to run out.
    const std::vector<Case> cases{
        {"called off a second before", 2, 1, true},
        {"called off a tenth before", 1, 0.9, false},
    };
    for (const Case& c : cases) {
        OrbOnDesk desk(Look::running);
        // The orb is seen first, so the start given next produces a live ring.
        desk.loop->runUntilIdle();
        desk.startsAt = desk.loop->wallNow().addingSeconds(c.startsIn);
        desk.rebuild();
        // Giving the view a start copies it into the motion as the ring end.
        EXPECT_EQ(desk.motion->ringEnd.get(), desk.startsAt) << c.name;
        desk.loop->advance(c.calledOffAfter);
        desk.startsAt.reset();
        desk.rebuild();
        EXPECT_EQ(!desk.motion->ringEnd.get(), c.clearedAtOnce) << c.name;
        // Either way, 0.36 s past the original start the ring is gone and no timeline remains.
        desk.loop->advance(c.startsIn - c.calledOffAfter + 0.36);
        EXPECT_FALSE(desk.motion->ringEnd.get()) << c.name;
        EXPECT_FALSE(desk.ticking(ringFrame)) << c.name;
    }
}

TEST(OrbView, ChangesOfRunningAnimateTheLevelAndTheBreathStart) {
    // Bézier control points for the starting and pausing curves.
    const viewkit::TimingCurve brighten{0.05, 0.7, 0.1, 1}, snappy{0.2, 0, 0, 1};
    struct Case {
        const char* name;
        Look from, to;
        bool reduceMotion;
        // The level's movement from the change on, and the breath start from the change (none: kept).
        double levelFrom, levelTo, duration;
        viewkit::TimingCurve curve;
        std::optional<double> breathStartsIn;
    };
    // Starting animates the level 0→1 over 0.4 s and moves the breath start 0.4 s ahead. Pausing
    // animates 1→0 over 0.25 s and keeps the breath start. Reduce Motion uses 0.15 s linear both
    // ways. Changes between looks that are not running leave the level constant at 0.
    const std::vector<Case> cases{
        {"started", Look::paused, Look::running, false, 0, 1, 0.4, brighten, 0.4},
        {"paused", Look::running, Look::paused, false, 1, 0, 0.25, snappy, std::nullopt},
        {"started with Reduce Motion", Look::stopped, Look::running, true, 0, 1, 0.15,
         viewkit::TimingCurve::linear, std::nullopt},
        {"paused with Reduce Motion", Look::running, Look::paused, true, 1, 0, 0.15,
         viewkit::TimingCurve::linear, std::nullopt},
        {"paused to stopped", Look::paused, Look::stopped, false, 0, 0, 0, viewkit::TimingCurve::linear,
         std::nullopt},
        {"locked to paused", Look::locked, Look::paused, false, 0, 0, 0, viewkit::TimingCurve::linear,
         std::nullopt},
    };
    for (const Case& c : cases) {
        OrbOnDesk desk(c.from);
        // Options as used in this file: Reduce Motion first, Increase Contrast second.
        desk.server.setAccessibilityDisplayOptions({c.reduceMotion, false});
        desk.loop->advance(1);
        // Kept so cases without breathStartsIn can check that the breath start is untouched.
        const Date breathStart = desk.motion->breathStart.get();
        const double now = desk.loop->now();
        desk.look = c.to;
        desk.rebuild();
        // A zero duration means no animation: the level is a constant at its start value.
        const Animatable expected = c.duration > 0
                                        ? Animatable{c.levelFrom, c.levelTo, now, c.duration, c.curve}
                                        : Animatable::constant(c.levelFrom);
        EXPECT_EQ(desk.motion->level.get(), expected) << c.name;
        EXPECT_EQ(desk.motion->breathStart.get(),
                  c.breathStartsIn ? desk.loop->wallNow().addingSeconds(*c.breathStartsIn) : breathStart)
            << c.name;
        // 0.5 s exceeds every duration above, so each case has reached levelTo.
        desk.loop->advance(0.5);
        EXPECT_DOUBLE_EQ(desk.motion->level.get().value(desk.loop->now()), c.levelTo) << c.name;
    }
}

TEST(OrbView, HoverGrowsTheOrbPressingShrinksItAndOnlyTheBallTakesClicks) {
    UIDesk desk;
    int presses = 0;
    auto motion = OrbMotion::make(desk.loop);
    auto window = desk.show([&] {
        return viewkit::Button(
                   viewkit::Text("Pause"), [&presses] { ++presses; },
                   OrbButtonStyle(Look::running, "12:34", std::nullopt, motion))
            .frame(240, 240);
    });
    desk.loop->runUntilIdle();
    // Whether the pixel dx points right of the centre, on the middle row (240 pixels = 120
    // points), is dark, meaning inside the ball.
    auto ball = [&](double dx) {
        auto picture = window->render();
        return viewkit::luminance(picture.pixel(static_cast<int>((120 + dx) * 2), 240)) < 0.3;
    };
    // Window (400, 300) at the bottom-left; the orb's centre is 120 points in from the top-left.
    const viewkit::Point centre{400 + 120, 300 + 240 - 120};
    // At rest the ball's edge lies between 49 and 51 points from the centre.
    EXPECT_TRUE(ball(49));
    EXPECT_FALSE(ball(51));
    auto owner = desk.owner();
    owner.moveTo(centre);
    EXPECT_TRUE(motion->hovering.get());
    desk.loop->advance(0.2);
    // Hovering grows the ball past 51 points within 0.2 s.
    EXPECT_TRUE(ball(51));
    owner.press(centre);
    desk.loop->advance(0.2);
    // Holding the press shrinks it inside 49 points.
    EXPECT_FALSE(ball(49));
    owner.release(centre);
    // Releasing over the ball fires the action exactly once, and the ball then regrows.
    EXPECT_EQ(presses, 1);
    desk.loop->advance(0.2);
    EXPECT_TRUE(ball(51));

    // Inside the 136-point frame but off the ball: nobody's click.
    owner.click({centre.x + 60, centre.y - 5});
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(motion->hovering.get());
}

TEST(OrbView, ItsFocusRingShowsWhileItHasFocusAndTheKeyboardIsInUse) {
    struct Case {
        bool tabbed, navigating, ring;
    };
    // The ring should appear only when focus arrived by Tab and keyboard navigation is active;
    // either alone shows nothing.
    for (const Case c : std::vector<Case>{{true, true, true}, {true, false, false}, {false, true, false}}) {
        UIDesk desk;
        auto window = desk.show([] {
            return viewkit::Button(
                       viewkit::Text("Pause"), [] {}, OrbButtonStyle(Look::paused, "12:34"))
                .focusEffectDisabled()
                .frame(240, 240);
        });
        // The window must be able to become key, and be made key, for Tab to move focus into it.
        window->setCanBecomeKey(true);
        window->makeKey();
        desk.loop->runUntilIdle();
        // Sampled 65 points right of the centre, on the 130-point ring, before anything has focus.
        const double before = window->render().pixel((120 + 65) * 2, 240).red;
        if (c.tabbed)
            desk.owner().key(viewkit::KeyCode::tab, "\t");
        KeyboardNavigation::shared().active.set(c.navigating);
        desk.loop->runUntilIdle();
        // A ring 130 points across in the focus colour: the accent, blue, at half strength.
        const double after = window->render().pixel((120 + 65) * 2, 240).red;
        // The focus colour has less red than what lies under it, so a drop of more than 0.2 marks
        // the ring.
        EXPECT_EQ(before - after > 0.2, c.ring)
            << c.tabbed << c.navigating << ": " << before << " → " << after;
        // KeyboardNavigation::shared() is process-wide, so it is reset for the next case and later
        // tests.
        KeyboardNavigation::shared().active.set(false);
    }
}

TEST(OrbView, UnderIncreaseContrastTheOrbIsAFlatDiscWithTheRingFullAtOnce) {
    // Movement is 5 s away, yet under Increase Contrast the ring must be full at once.
    OrbOnDesk desk(Look::running, 5);
    desk.server.setAccessibilityDisplayOptions({false, true});
    desk.loop->runUntilIdle();
    EXPECT_TRUE(desk.motion->seen.get());
    auto environment = uitest::environment();
    // 30 points left of the centre the disc shows the plain accent colour.
    EXPECT_TRUE(sameColor(desk.at(120 - 30, 120), environment.color(viewkit::SemanticColor::systemAccent)));
    EXPECT_TRUE(sameColor(desk.at(120 - 59, 120), ringGreen));
    // Nothing breathes: no layers, no frames.
    EXPECT_FALSE(desk.server.compositor().isAnimating());
    EXPECT_FALSE(desk.ticking(ringFrame));
}

} // namespace
