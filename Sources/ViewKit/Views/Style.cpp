/*
 * Turns styles into concrete colours and fills for an environment. resolve maps each named colour
 * from the environment's dark, increasedContrast and enabled flags, and resolves the accent
 * through the environment's tint, itself a Style. Style keeps one variant value and an alpha
 * multiplier; color and fill dispatch on the variant, fill turning gradient unit points into
 * points of the rectangle and fading each stop by alpha.
 */
#include "ViewKit/Views/Style.hpp"

#include <cmath>
#include <type_traits>

#include "ViewKit/Views/Environment.hpp"

namespace viewkit {
namespace {

Color ink(const Environment& environment, double alpha) {
    return Color::white(environment.dark ? 1 : 0, alpha);
}

// A unit point scales into the rectangle: (0.5, 1) in a rectangle at (10, 20), 100×40, is (60,
// 60).
Point at(UnitPoint point, const Rect& rect) {
    return {rect.x + point.x * rect.width, rect.y + point.y * rect.height};
}

std::vector<GradientStop> faded(std::vector<GradientStop> stops, double alpha) {
    for (auto& stop : stops)
        stop.color = stop.color.opacity(alpha);
    return stops;
}

} // namespace

// Linearises each sRGB channel and weights it by the standard relative-luminance coefficients;
// white gives 1, pure blue 0.0722.
double luminance(const Color& color) {
    auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

Color resolve(SemanticColor color, const Environment& environment) {
    const bool contrast = environment.increasedContrast;
    // Labels in a disabled part of the tree read as the platform's disabled text.
    const bool enabled = environment.enabled;
    switch (color) {
    case SemanticColor::primary:
    case SemanticColor::label:
        // Disabled wins over Increase Contrast: a disabled label is 0.25 either way.
        return ink(environment, !enabled ? 0.25 : contrast ? 1.0 : 0.85);
    case SemanticColor::secondary:
        return ink(environment, !enabled ? 0.2 : contrast ? 0.7 : 0.5);
    case SemanticColor::tertiary:
        // Tertiary and quaternary ignore the enabled flag.
        return ink(environment, contrast ? 0.45 : 0.25);
    case SemanticColor::quaternary:
        return ink(environment, contrast ? 0.3 : 0.1);
    case SemanticColor::separator:
        return ink(environment, contrast ? 0.3 : 0.1);
    case SemanticColor::windowBackground:
        return environment.dark ? Color::hex(0x323232) : Color::hex(0xECECEC);
    case SemanticColor::controlBackground:
        return environment.dark ? Color::hex(0x1E1E1E) : Color::white(1);
    case SemanticColor::systemAccent:
        return environment.dark ? Color::hex(0x0A84FF) : Color::hex(0x007AFF);
    case SemanticColor::accent:
        // A tint that names the accent itself would never end: it falls back to the system's.
        if (environment.tint.isSemantic(SemanticColor::accent))
            return resolve(SemanticColor::systemAccent, environment);
        return environment.tint.color(environment);
    case SemanticColor::keyboardFocusIndicator:
        return resolve(SemanticColor::accent, environment).opacity(0.5);
    case SemanticColor::textOnAccent:
        // Dark text only on a light accent: white (luminance 1) gets black, pure blue (0.0722)
        // gets white.
        return luminance(resolve(SemanticColor::accent, environment)) > 0.25 ? Color::white(0)
                                                                             : Color::white(1);
    }
    // Reached only for a value outside the listed enumerators.
    return Color::clear();
}

Style Style::dynamic(DynamicColor resolve) {
    Style style;
    style.value = std::move(resolve);
    return style;
}

Style Style::dynamic(Color light, Color dark) {
    return dynamic([light, dark](const Environment& environment) { return environment.dark ? dark : light; });
}

Style Style::opacity(double factor) const {
    Style copy = *this;
    // Opacities multiply: opacity(0.5) twice leaves alpha 0.25.
    copy.alpha *= factor;
    return copy;
}

Color Style::color(const Environment& environment) const {
    Color base = std::visit(
        [&](const auto& v) -> Color {
            using T = std::decay_t<decltype(v)>;
            // A null dynamic colour and an empty gradient both give clear; the style's alpha is
            // applied to whatever is chosen.
            if constexpr (std::is_same_v<T, Color>)
                return v;
            else if constexpr (std::is_same_v<T, SemanticColor>)
                return resolve(v, environment);
            else if constexpr (std::is_same_v<T, DynamicColor>)
                return v ? v(environment) : Color::clear();
            else
                return v.stops.empty() ? Color::clear() : v.stops.front().color;
        },
        value);
    return base.opacity(alpha);
}

Fill Style::fill(const Environment& environment, const Rect& rect) const {
    // Gradient radii stay in points and are not scaled by the rectangle; only the centre and ends
    // move with it.
    if (auto linear = std::get_if<UnitLinearGradient>(&value))
        return LinearGradient{faded(linear->stops, alpha), at(linear->start, rect), at(linear->end, rect)};
    if (auto radial = std::get_if<UnitRadialGradient>(&value))
        return RadialGradient{faded(radial->stops, alpha), at(radial->center, rect), radial->startRadius,
                              radial->endRadius};
    return color(environment);
}

bool Style::isSemantic(SemanticColor color) const {
    auto semantic = std::get_if<SemanticColor>(&value);
    // A faded semantic colour does not count as the plain named colour.
    return semantic && *semantic == color && alpha == 1;
}

} // namespace viewkit
