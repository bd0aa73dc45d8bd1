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
    /// The fill of menus.
    static Color menuMaterial(Appearance appearance);
    /// The shadow of an outline drawn at `origin` (points in the painter's coordinates).
    static void drawShadow(Painter& painter, const Path& outline, Point origin, const ShadowStyle& style);
};

} // namespace viewkit
