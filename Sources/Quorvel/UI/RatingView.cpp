/*
 * Draws the five-star rating strip. Each star is a `StarFace` that cross-fades an outline into a
 * gem by a level from 0 to 1 and scales itself. `StarButtonStyle` turns a face into a button
 * style, reading press, focus, dark mode and time from the button. `RatingView::body` builds the
 * strip from a shared `RatingHover`: `pointer` and `focus` set which star is lit, and `follow`
 * retargets each star's scale and level animations when that changes. Disappearing resets the
 * state.
 */
#include "Quorvel/UI/RatingView.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Quorvel/UI/LucideImage.hpp"
#include "Quorvel/UI/LucideShape.hpp"
#include "Quorvel/UI/Theme.hpp"

namespace quorvel {

using namespace viewkit;

namespace {

// Sizes on the icon's 24-unit grid, scaled to the 19-point box.
constexpr double unit = StarFace::box / 24;
// Grid-based sizes scale with `StarFace::box`.
constexpr double glowRadius = 1.8 * unit;
constexpr double outlineWidth = 1.75 * unit;
constexpr double edgeWidth = 0.7;
constexpr double gradientRadius = 0.7 * StarFace::box;
constexpr Size highlightSize{10 * unit, 6 * unit};
constexpr Point highlightShift{-2.6 * unit, -3.4 * unit};
// A turn of -28 degrees, in radians.
constexpr double highlightTurn = -28 * std::numbers::pi / 180;

// Adds `brightness` to each colour channel and clamps the result to 0…1, keeping alpha. For
// example, 0.9 + 0.2 gives 1.0, and 0.1 − 0.3 gives 0.
Color shifted(Color color, double brightness) {
    auto channel = [brightness](double value) { return std::clamp(value + brightness, 0.0, 1.0); };
    return {channel(color.red), channel(color.green), channel(color.blue), color.alpha};
}

Path star(Rect box) {
    return LucideShape{Lucide::star}.path(box);
}

} // namespace

// Paints four layers in order: a blurred glow, the radial-gradient body, a thin edge stroke, and a
// highlight masked to a smaller star.
void StarFace::drawGem(Painter& painter, Rect box, bool dark, double brightness) {
    const Path shape = star(box);
    // The glow spreads beyond the shape: it is blurred, not clipped.
    painter.beginGroup();
    painter.fill(shape, shifted(Gem::glow(dark), brightness));
    // The glow is stronger in dark mode (0.6) than in light mode (0.4).
    painter.endGroupBlurred(glowRadius, dark ? 0.6 : 0.4);

    // The gradient is centred up and to the left of the box centre, at 42% and 34%. It runs from
    // the highlight colour through the body colour at 0.62 to the rim.
    RadialGradient gem{{{shifted(Gem::hi, brightness), 0},
                        {shifted(Gem::body, brightness), 0.62},
                        {shifted(Gem::rim, brightness), 1}},
                       {box.x + 0.42 * box.width, box.y + 0.34 * box.height},
                       0,
                       gradientRadius};
    painter.fill(shape, gem);
    painter.stroke(shape, shifted(Gem::edge(dark), brightness),
                   StrokeStyle{edgeWidth, LineCap::butt, LineJoin::round, 10});

    // The highlight: an ellipse centred in the box, turned and moved up and to the left, seen through
    // a star laid out in the ellipse's own frame before it was moved.
    const Rect frame{box.midX() - highlightSize.width / 2, box.midY() - highlightSize.height / 2,
                     highlightSize.width, highlightSize.height};
    // The mask is a star sized to the highlight ellipse's frame, so only the part of the highlight
    // inside that small star shows.
    painter.beginMask();
    painter.fill(star(frame), Color::white(1));
    painter.endMaskBeginContent();
    {
        auto saved = painter.saved();
        // Together these turn the ellipse about its own centre by `highlightTurn`, then move it by
        // `highlightShift`.
        painter.translate(highlightShift.x, highlightShift.y);
        painter.translate(frame.midX(), frame.midY());
        painter.rotate(highlightTurn);
        painter.translate(-frame.midX(), -frame.midY());
        Path ellipse;
        ellipse.addEllipse(frame);
        Color white = shifted(Color::white(1), brightness);
        // The gradient fades from 0.85 to 0 opacity over 4 points from the frame centre.
        painter.fill(ellipse,
                     RadialGradient{{{white.opacity(0.85), 0}, {white.opacity(0), 1}}, frame.center(), 0, 4});
    }
    painter.endMasked();
}

void StarFace::drawOutline(Painter& painter, Rect box, Color color) {
    painter.stroke(star(box), color, StrokeStyle{outlineWidth, LineCap::round, LineJoin::round, 10});
}

// Scale comes from the resting value or the running motion. A press overrides it, and reduced
// motion forces it to 1. `level` cross-fades the outline at 1 − level against the gem at level, so
// level 0.25 shows the outline at 0.75 and the gem at 0.25.
View StarFace::body(double now) const {
    // Reports focus on every build, so the callback must cope with repeated, unchanged values.
    if (onFocus)
        onFocus(focused);
    double scale = restingScale(raised, reduceMotion);
    double level = lit ? 1 : 0;
    // `-infinity` means nothing is animating. Otherwise the view keeps redrawing until the later
    // of the two animations ends.
    double until = -infinity;
    if (motion) {
        scale = motion->scale.value(now);
        level = motion->level.value(now);
        until = std::max(motion->scale.endTime(), motion->level.endTime());
    }
    // A press shows at once, without the movement of the strip.
    if (pressed)
        scale = pressedScale;
    if (reduceMotion)
        scale = 1;
    // Brightening applies only to a pressed star that is lit.
    const double brightness = pressed && lit ? pressedBrightness : 0;
    // Copied into a local so the canvas closure holds the value, not `this`.
    const bool isDark = dark;
    return Canvas([level, brightness, isDark](Painter& painter, Rect rect, const Environment& environment) {
               // A square of side `box`, centred in the canvas rectangle.
               const Rect square{rect.midX() - box / 2, rect.midY() - box / 2, box, box};
               if (level < 1) {
                   painter.beginGroup();
                   drawOutline(painter, square, Theme::secondaryText.style().color(environment));
                   painter.endGroup(1 - level);
               }
               if (level > 0) {
                   painter.beginGroup();
                   drawGem(painter, square, isDark, brightness);
                   painter.endGroup(level);
               }
           })
        .frame(frameWidth, frameHeight)
        .scaleEffect(scale)
        .contentShape(Rectangle())
        .animating(until);
}

// The closure keeps its own copy of the style. Press, focus, dark mode and time come from each
// configuration.
StarButtonStyle::operator ButtonStyle() const {
    return ButtonStyle([style = *this](const ButtonConfiguration& configuration) {
        const Environment& environment = configuration.environment;
        return StarFace{style.lit,     style.raised,     configuration.isPressed, style.reduceMotion,
                        style.onFocus, environment.dark, configuration.isFocused, style.motion}
            .body(environment.now);
    });
}

namespace {

// The stars move towards the look of the lit one; a change in the middle of a movement goes on from
// where it is.
void follow(RatingHover& state, double now, bool reduceMotion) {
    // Returning when nothing changed means the animations are retargeted only once per change, not
    // on every build.
    if (state.lit == state.shownLit)
        return;
    state.shownLit = state.lit;
    const double duration = reduceMotion ? 0 : RatingView::duration;
    for (int n = 1; n <= 5; ++n) {
        auto& scale = state.scales[std::size_t(n - 1)];
        auto& level = state.levels[std::size_t(n - 1)];
        // Retargeting starts from the current animated value, so an interrupted movement continues
        // rather than jumping.
        scale = scale.retargeted(StarFace::restingScale(state.lit == n, reduceMotion), now, duration,
                                 RatingView::curve);
        // With lit = 3, stars 1–3 move to the gem and stars 4–5 to the outline; only star 3 is
        // raised.
        level = level.retargeted(state.lit >= n ? 1 : 0, now, duration, RatingView::curve);
    }
}

} // namespace

// Leaving a star clears the rating only if that star is the lit one. Entering 3 and then leaving 2
// keeps 3 lit.
void RatingView::pointer(RatingHover& state, int star, bool inside) {
    if (inside)
        state.lit = star;
    else if (state.lit == star)
        state.lit = 0;
}

// Returns whether focus changed. A repeated report for the same state returns false and leaves the
// lit star alone.
bool RatingView::focus(RatingHover& state, int star, bool focused) {
    if ((state.focused == star) == focused)
        return false;
    state.focused = focused ? star : 0;
    pointer(state, star, focused);
    return true;
}

View RatingView::body() const {
    auto strip = [rate = rate, close = close, state = state,
                  needsRebuild = needsRebuild](const Environment& environment) {
        const bool reduceMotion = environment.reduceMotion;
        // Runs before the stars are built, so each `StarMotion` reflects the current lit value.
        follow(*state, environment.now, reduceMotion);
        std::vector<View> stars;
        for (int n = 1; n <= 5; ++n) {
            // Focus lights the stars as the pointer does; losing it clears only its own star.
            auto onFocus = [state, n, needsRebuild](bool focused) {
                // Asks for a rebuild only on a real change. Since `onFocus` runs on every build,
                // an unconditional rebuild would loop.
                if (focus(*state, n, focused) && needsRebuild)
                    needsRebuild();
            };
            StarMotion motion{state->scales[std::size_t(n - 1)], state->levels[std::size_t(n - 1)]};
            // Stars up to `lit` are shown lit, and only star number `lit` is raised.
            StarButtonStyle style{state->lit >= n, state->lit == n, reduceMotion, onFocus, motion};
            stars.push_back(Button(
                                View(),
                                [rate, n] {
                                    // `rate` may be empty, and then a tap does nothing.
                                    if (rate)
                                        rate(n);
                                },
                                style)
                                .onHover([state, n](bool inside) { pointer(*state, n, inside); })
                                .accessibilityLabel(std::to_string(n) + " of 5 stars"));
        }
        View closeButton = Button(LucideImage(Lucide::x, 16, 2)
                                      .body()
                                      .foregroundStyle(Theme::secondaryText.style())
                                      .frame(28, 28)
                                      .contentShape(Rectangle()),
                                  close, ButtonStyle::plain())
                               .accessibilityLabel("Close");
        return HStack(VerticalAlignment::center, 4.0,
                      {Text("Rate us")
                           .font(Font::system(13, FontWeight::medium))
                           .foregroundStyle(SemanticColor::primary),
                       Spacer(8),
                       HStack(VerticalAlignment::center, 0.0, std::move(stars))
                           .accessibilityElement(AccessibilityChildren::contain)
                           .accessibilityLabel("Rate us"),
                       closeButton.padding(EdgeInsets{0, 8, 0, 0})});
    };
    // A strip that comes back starts with no star lit.
    return EnvironmentReader(strip)
        .padding(EdgeInsets{0, 10, 0, 0})
        .frame(std::nullopt, height)
        .onDisappear([state = state] { *state = RatingHover{}; });
}

} // namespace quorvel
