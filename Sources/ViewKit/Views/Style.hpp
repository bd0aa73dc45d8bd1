#pragma once

#include <functional>
#include <variant>
#include <vector>

#include "ViewKit/Color.hpp"
#include "ViewKit/Geometry.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Views/Alignment.hpp"

namespace viewkit {

struct Environment;

/// The platform's named colours, resolved for the environment they are drawn in (light or dark,
/// Increase Contrast, enabled).
enum class SemanticColor {
    /// Text and glyphs of the first rank (the label colour).
    primary,
    secondary,
    tertiary,
    quaternary,
    /// The system label colour; the same as primary.
    label,
    separator,
    windowBackground,
    controlBackground,
    /// The environment's tint.
    accent,
    /// The system's own accent, the tint when nobody sets one.
    systemAccent,
    keyboardFocusIndicator,
    /// Text and glyphs on a fill of the accent: white or black, whichever reads on it.
    textOnAccent,
};

/// A linear gradient whose ends are unit points of the rectangle it fills.
struct UnitLinearGradient {
    std::vector<GradientStop> stops;
    UnitPoint start = UnitPoint::top;
    UnitPoint end = UnitPoint::bottom;
};

/// A radial gradient centred at a unit point of the rectangle it fills; radii in points.
struct UnitRadialGradient {
    std::vector<GradientStop> stops;
    UnitPoint center = UnitPoint::center;
    double startRadius = 0;
    double endRadius = 0;
};

/// A colour worked out anew each time it is drawn, from the environment it is drawn in.
using DynamicColor = std::function<Color(const Environment&)>;

/// What a fill or a foreground is: a fixed colour, a named colour, a dynamic colour or a gradient,
/// with an opacity on top.
class Style {
public:
    Style() = default; // clear
    Style(Color color) : value(color) {}
    Style(SemanticColor color) : value(color) {}
    Style(UnitLinearGradient gradient) : value(std::move(gradient)) {}
    Style(UnitRadialGradient gradient) : value(std::move(gradient)) {}
    static Style dynamic(DynamicColor resolve);
    /// One colour in a light appearance and another in a dark one.
    static Style dynamic(Color light, Color dark);

    /// The same style with its alpha multiplied by `factor`.
    Style opacity(double factor) const;

    /// The colour in `environment`; a gradient gives its first stop's colour.
    Color color(const Environment& environment) const;
    /// What the painter fills `rect` with.
    Fill fill(const Environment& environment, const Rect& rect) const;
    bool isSemantic(SemanticColor color) const;

private:
    std::variant<Color, SemanticColor, DynamicColor, UnitLinearGradient, UnitRadialGradient> value =
        Color::clear();
    double alpha = 1;
};

/// The colour of a named colour in an environment.
Color resolve(SemanticColor color, const Environment& environment);
/// The relative luminance of an sRGB colour (0 black, 1 white), alpha ignored.
double luminance(const Color& color);

} // namespace viewkit
