#include "Quorvel/UI/MenuBarArt/MenuBarArt.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "ViewKit/Graphics/Painter.hpp"

namespace quorvel {

using viewkit::Color;
using viewkit::Image;
using viewkit::Painter;
using viewkit::Path;
using viewkit::Point;
using viewkit::Rect;
using viewkit::StrokeStyle;

namespace {

const Color ink = Color::white(0);

// The orb is centred in the square and 15 pt across, a little under the menu bar's 16-pt glyphs since a
// solid disc looks larger than a line drawing; its sides fall on pixel edges at 2x.
constexpr Point center{9, 9};
constexpr double fullRadius = 7.5;
constexpr double ringWidth = 1.5;
// Straight strokes are two points wide about the centre line: whole pixels at 1x and at 2x.
constexpr double glyphWidth = 2;

constexpr double degrees = std::numbers::pi / 180;

Path circle(Point middle, double radius) {
    Path path;
    path.addEllipse({middle.x - radius, middle.y - radius, 2 * radius, 2 * radius});
    return path;
}

StrokeStyle roundStroke(double width) {
    return {width, viewkit::LineCap::round, viewkit::LineJoin::round};
}

/// The power sign: an open ring of `radius` (its stroke's centre line) with a bar through its gap, drawn
/// as strokes; the bar reaches a little above the ring.
Path powerSign(double radius) {
    constexpr double halfGap = 42 * degrees;
    Path path;
    path.addArc(center, radius, -std::numbers::pi / 2 + halfGap, 1.5 * std::numbers::pi - halfGap, true);
    path.moveTo({center.x, center.y - 1.1 * radius});
    path.lineTo({center.x, center.y - radius / 16});
    return path;
}

enum class Look { on, paused, problem };

/// The orb at `radius` with the power sign at `signRadius`: solid with the sign cut out of it when on, a
/// ring around the drawn sign when paused, solid with an exclamation mark cut out when something needs
/// attention.
void drawOrb(Painter& painter, Look look, double radius, double signRadius) {
    const auto clear = viewkit::BlendMode::clear;
    switch (look) {
    case Look::on:
        painter.fill(circle(center, radius), ink);
        painter.stroke(powerSign(signRadius), ink, roundStroke(glyphWidth), clear);
        break;
    case Look::paused:
        painter.stroke(circle(center, radius - ringWidth / 2), ink, StrokeStyle{ringWidth});
        painter.stroke(powerSign(signRadius), ink, roundStroke(glyphWidth));
        break;
    case Look::problem: {
        painter.fill(circle(center, radius), ink);
        Path bar;
        bar.moveTo({center.x, 4.75});
        bar.lineTo({center.x, 9.5});
        painter.stroke(bar, ink, roundStroke(glyphWidth), clear);
        painter.fill(circle({center.x, 13}, 1.25), ink, clear);
        break;
    }
    }
}

struct Picture {
    std::string_view name;
    Look look;
    double radius;
    double signRadius;
};

// The switch frames swap one look for the other the way a pressed button springs back: turning on, the
// ring draws in, comes back filled and small, and grows to full size; pausing, the filled orb draws in
// and comes back as a ring. Their radii are whole points, so their sides fall on pixel edges at 1x too,
// and the sign keeps 1.5 pt clear of a ring around it.
constexpr std::array pictures{
    Picture{"menubar-on", Look::on, fullRadius, 3.5},
    Picture{"menubar-paused", Look::paused, fullRadius, 3.5},
    Picture{"menubar-problem", Look::problem, fullRadius, 3.5},
    Picture{"menubar-anim-on-1", Look::paused, 7, 3},
    Picture{"menubar-anim-on-2", Look::on, 6, 3},
    Picture{"menubar-anim-on-3", Look::on, 7, 3.5},
    Picture{"menubar-anim-off-1", Look::on, 6, 3},
    Picture{"menubar-anim-off-2", Look::paused, 7, 3},
};

constexpr std::array<std::string_view, pictures.size()> pictureNames = [] {
    std::array<std::string_view, pictures.size()> names{};
    for (std::size_t i = 0; i < pictures.size(); ++i)
        names[i] = pictures[i].name;
    return names;
}();

} // namespace

std::span<const std::string_view> MenuBarArt::names() {
    return pictureNames;
}

Image MenuBarArt::draw(std::string_view name, double scale) {
    for (const auto& picture : pictures) {
        if (picture.name != name)
            continue;
        Image image = Image::make({side, side}, scale);
        if (!image.isValid())
            return image;
        Painter painter(image);
        drawOrb(painter, picture.look, picture.radius, picture.signRadius);
        return image;
    }
    return {};
}

} // namespace quorvel
