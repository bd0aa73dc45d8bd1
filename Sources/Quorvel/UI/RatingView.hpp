#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ViewKit/Color.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Views/Animatable.hpp"
#include "ViewKit/Views/Button.hpp"
#include "ViewKit/Views/TimingCurve.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// Which star the pointer or keyboard focus is on, owned by the strip for its life.
struct RatingHover {
    /// 0 when no star is pointed at or focused, else that star's number (1 to 5).
    int lit = 0;
    /// The star that had keyboard focus at the last build; 0 for none.
    int focused = 0;

    // The movement of the stars towards the look of `lit`: set by the strip when `lit` changes.
    int shownLit = 0;
    std::array<viewkit::Animatable, 5> scales{
        viewkit::Animatable::constant(1), viewkit::Animatable::constant(1), viewkit::Animatable::constant(1),
        viewkit::Animatable::constant(1), viewkit::Animatable::constant(1)};
    std::array<viewkit::Animatable, 5> levels{
        viewkit::Animatable::constant(0), viewkit::Animatable::constant(0), viewkit::Animatable::constant(0),
        viewkit::Animatable::constant(0), viewkit::Animatable::constant(0)};
};

/// The star's colours, opaque sRGB.
struct Gem {
    static constexpr viewkit::Color hi = viewkit::Color::hex(0xFFF0B8);
    static constexpr viewkit::Color body = viewkit::Color::hex(0xF5B82A);
    static constexpr viewkit::Color rim = viewkit::Color::hex(0xB5740A);
    static viewkit::Color glow(bool dark) { return viewkit::Color::hex(dark ? 0xFFC23D : 0xFFC53D); }
    static viewkit::Color edge(bool dark) { return viewkit::Color::hex(dark ? 0xC88A1C : 0x9A6206); }
};

/// How far one star has come towards its look: its scale and how much of the gem shows (0 the
/// outline, 1 the gem). Without one a star shows its look at once.
struct StarMotion {
    viewkit::Animatable scale = viewkit::Animatable::constant(1);
    viewkit::Animatable level = viewkit::Animatable::constant(0);
};

/// The drawing of one star in a 25 × 28 point frame that is all hit area: a lit star is a golden gem
/// with a soft glow, an unlit one a grey outline.
struct StarFace {
    static constexpr double box = 19;
    static constexpr double frameWidth = 25;
    static constexpr double frameHeight = 28;
    static constexpr double pressedScale = 0.9;
    static constexpr double raisedScale = 1.1;
    static constexpr double pressedBrightness = -0.08;

    bool lit = false;
    bool raised = false;
    bool pressed = false;
    bool reduceMotion = false;
    std::function<void(bool)> onFocus;
    bool dark = false;
    /// The star has keyboard focus.
    bool focused = false;
    std::optional<StarMotion> motion;

    /// The scale without presses, for a star that is raised or not.
    static double restingScale(bool raised, bool reduceMotion) {
        return reduceMotion || !raised ? 1 : raisedScale;
    }
    /// The gem in the 19-point square `box`, its colours shifted by `brightness`.
    static void drawGem(viewkit::Painter& painter, viewkit::Rect box, bool dark, double brightness);
    /// The outline in `color`.
    static void drawOutline(viewkit::Painter& painter, viewkit::Rect box, viewkit::Color color);

    viewkit::View body(double now) const;
};

/// The button style of one star.
struct StarButtonStyle {
    bool lit = false;
    bool raised = false;
    bool reduceMotion = false;
    /// Told each build whether the star has keyboard focus; the strip acts on changes.
    std::function<void(bool)> onFocus;
    std::optional<StarMotion> motion;

    operator viewkit::ButtonStyle() const;
};

/// The strip at the foot of the popover that asks for a rating: "Rate us", five stars and a close
/// button. It decides nothing about when it shows or what a rating does.
struct RatingView {
    static constexpr double height = 28;
    static constexpr viewkit::TimingCurve curve{0.2, 0, 0, 1};
    static constexpr double duration = 0.15;

    /// Called with the clicked star's number (1 to 5).
    std::function<void(std::int64_t)> rate;
    std::function<void()> close;
    std::shared_ptr<RatingHover> state;
    /// Asks the host to build again: keyboard focus lights stars while the tree is built.
    std::function<void()> needsRebuild;

    /// The lighting rule for the pointer: entering star `star` lights it; leaving it clears the light
    /// only while it is still that star's, so the order of a leave and the next enter does not matter.
    static void pointer(RatingHover& state, int star, bool inside);
    /// The same rule for keyboard focus; true when anything changed.
    static bool focus(RatingHover& state, int star, bool focused);

    viewkit::View body() const;
};

} // namespace quorvel
