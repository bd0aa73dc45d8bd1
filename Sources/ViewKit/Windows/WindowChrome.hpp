#pragma once

#include "ViewKit/Color.hpp"
#include "ViewKit/Geometry.hpp"
#include "ViewKit/Path.hpp"
#include "ViewKit/Windows/Appearance.hpp"
#include "ViewKit/Windows/Window.hpp"

namespace viewkit {

class Painter;

/// The drawing the system does around content: title bars, window buttons, borders, the materials of
/// popovers and menus, and shadows. Everything is drawn from plain shapes.
struct WindowChrome {
    static Color titleBarFill(Appearance appearance);
    static Color titleBarSeparator(Appearance appearance);
    /// A window button: a filled circle with a faint rim, in its colour when active (a button that works,
    /// on the key window) and grey otherwise.
    static void drawButton(Painter& painter, Rect rect, WindowButton button, bool active,
                           Appearance appearance);
    static Color buttonFill(WindowButton button, bool active, Appearance appearance);
    /// A hairline just inside the outline; in the dark appearance also a faint light rim inside it.
    static void drawBorder(Painter& painter, const Path& outline, Appearance appearance);
    /// The fill of popovers: #F6F6F6 light, #2B2B2B dark, nearly opaque.
    static Color popoverMaterial(Appearance appearance);
    /// The tint of menus, over what lies behind them blurred by `menuBlurRadius`.
    static Color menuMaterial(Appearance appearance);
    /// How strongly a menu's material blurs what lies behind it, as a blur radius in points (the
    /// Gaussian's standard deviation is half of it): nothing of the text behind reads.
    static constexpr double menuBlurRadius = 30;
    /// The shadow of an outline drawn at `origin` (points in the painter's coordinates).
    static void drawShadow(Painter& painter, const Path& outline, Point origin, const ShadowStyle& style);
};

} // namespace viewkit
