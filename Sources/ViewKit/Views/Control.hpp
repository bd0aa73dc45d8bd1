#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ViewKit/Views/Button.hpp"
#include "ViewKit/Views/Element.hpp"

// The interactive element behind buttons, switches, segments and pop-up buttons, and what the
// platform's controls share: sizes per control size and their faces.

namespace viewkit {

struct ControlDefinition {
    View label;
    std::function<void()> action;
    ButtonStyle::Body body;
    AccessibilityRole role = AccessibilityRole::button;
    Traits traits;
    std::optional<std::string> accessibilityLabel;
    std::optional<std::string> accessibilityValue;
    bool focusable = true;
    bool actsOnPress = false;
    std::optional<MenuDefinition> menu;
    std::function<bool(const Event&)> keyHandler;
    /// The outline the focus ring follows, in the control's frame; none: the body's content shape.
    ShapeFn focusShape;
    /// Whether the body's layout depends only on the proposal and the environment's layout values.
    bool layoutIsStable = true;
};

View Control(ControlDefinition definition);

/// The platform's measures for a control size.
struct ControlMetrics {
    double height;
    double fontSize;
    double horizontalPadding;
    double cornerRadius;
    Size switchSize;

    static ControlMetrics of(ControlSize size);
};

/// The colours of the platform's bezels.
struct BezelColors {
    static Color face(const Environment& environment, bool pressed);
    static Color border(const Environment& environment);
};

/// How far, in points, a control's soft shadow (one point, half a point down) may reach past its shape,
/// with room to spare: the shadow's group is clipped to the shape grown by this much.
inline constexpr double shadowMargin = 8;

/// The push-button bezel: a face with a hairline edge and a soft shadow, or the tint's fill.
void drawBezel(Painter& painter, Rect rect, double radius, const Environment& environment, bool pressed,
               bool prominent);

} // namespace viewkit
