/*
 * Supplies the colours and drawing routines for window decoration: title bar fills, window
 * buttons, borders, popover and menu materials, and shadows. Each picks its values from whether
 * the appearance is dark. Line widths come from the painter's scale, so borders and button rims
 * stay one device pixel wide at any backing scale. A shadow is a filled copy of the outline inside
 * a group that is blurred as a whole, clipped to a margin around the shape so the blur touches
 * only nearby pixels.
 */
#include "ViewKit/Windows/WindowChrome.hpp"

#include <algorithm>
#include <cmath>

#include "ViewKit/Graphics/Painter.hpp"

namespace viewkit {

namespace {

bool isDark(Appearance appearance) {
    return appearance == Appearance::dark;
}

/// One device pixel, in points.
double hairline(const Painter& painter) {
    // At scale 2 this gives 0.5 points. Scales below 1 are treated as 1, so a hairline is never
    // wider than one point.
    return 1 / std::max(1.0, painter.scale());
}

void drawBlurredOutline(Painter& painter, const Path& outline, Point origin, const Color& color,
                        double radius, Point offset) {
    // A fully transparent shadow would draw nothing visible, so the clip, group and blur are
    // skipped entirely.
    if (color.alpha <= 0)
        return;
    Rect box = outline.controlPointBounds().offsetBy(origin.x + offset.x, origin.y + offset.y);
    // The clip leaves room for the blur's tail on every side: a radius of 20 gives a margin of 32
    // points.
    double margin = radius * 1.5 + 2;
    // The saved painter state lasts until the function returns, so the clip set below stays
    // limited to this shadow.
    auto saved = painter.saved();
    // The group covers the clip, so a clip around the shadow keeps the blur to its own pixels.
    painter.clipRect(box.insetBy(-margin, -margin).integral());
    painter.beginGroup();
    painter.fill(outline.applying(AffineTransform::translation(origin.x + offset.x, origin.y + offset.y)),
                 color);
    painter.endGroupBlurred(radius);
}

} // namespace

Color WindowChrome::titleBarFill(Appearance appearance) {
    return isDark(appearance) ? Color::hex(0x3A3A3C) : Color::hex(0xE8E8E8);
}

Color WindowChrome::titleBarSeparator(Appearance appearance) {
    return isDark(appearance) ? Color::white(0, 0.5) : Color::white(0, 0.1);
}

Color WindowChrome::buttonFill(WindowButton button, bool active, Appearance appearance) {
    if (!active)
        return isDark(appearance) ? Color::hex(0x56565A) : Color::hex(0xD3D3D3);
    switch (button) {
    case WindowButton::close:
        return Color::hex(0xFF5F57);
    case WindowButton::miniaturize:
        return Color::hex(0xFEBC2E);
    case WindowButton::zoom:
        return Color::hex(0x28C840);
    }
    // Reached only when `button` holds none of the three enumerators; it returns the same grey as
    // an inactive button in the light appearance.
    return Color::hex(0xD3D3D3);
}

void WindowChrome::drawButton(Painter& painter, Rect rect, WindowButton button, bool active,
                              Appearance appearance) {
    Path circle;
    circle.addEllipse(rect);
    painter.fill(circle, buttonFill(button, active, appearance));
    painter.strokeInside(circle, isDark(appearance) ? Color::white(0, 0.22) : Color::white(0, 0.12),
                         hairline(painter));
}

void WindowChrome::drawBorder(Painter& painter, const Path& outline, Appearance appearance) {
    double line = hairline(painter);
    if (isDark(appearance)) {
        // Dark windows have a faint light rim one pixel inside their dark edge.
        painter.strokeInside(outline, Color::white(1, 0.14), 2 * line);
        // The order matters. This one-pixel dark line covers the outer half of the two-pixel light
        // stroke, which leaves only the inner pixel light.
        painter.strokeInside(outline, Color::white(0, 0.75), line);
    } else {
        painter.strokeInside(outline, Color::white(0, 0.22), line);
    }
}

Color WindowChrome::popoverMaterial(Appearance appearance) {
    return isDark(appearance) ? Color::hex(0x2B2B2B, 0.97) : Color::hex(0xF6F6F6, 0.97);
}

Color WindowChrome::menuMaterial(Appearance appearance) {
    return isDark(appearance) ? Color::hex(0x2C2C2E, 0.96) : Color::hex(0xF2F2F2, 0.95);
}

void WindowChrome::drawShadow(Painter& painter, const Path& outline, Point origin, const ShadowStyle& style) {
    // The wide soft shadow is shifted by the style's offset. The tight rim shadow is drawn after
    // it with no offset, so it hugs the outline on every side.
    drawBlurredOutline(painter, outline, origin, style.color, style.radius, style.offset);
    drawBlurredOutline(painter, outline, origin, style.rimColor, style.rimRadius, {0, 0});
}

} // namespace viewkit
