#pragma once

#include <vector>

#include "ViewKit/Geometry.hpp"

namespace viewkit {

/// A vector outline: subpaths of straight and curved segments, in view coordinates (y downwards).
/// A plain value; drawing it is the painter's work.
class Path {
public:
    enum class Kind { move, line, quadCurve, curve, close };
    /// One segment. `points` holds, by kind: move and line the end point; quadCurve the control and
    /// the end point; curve the two controls and the end point; close nothing.
    struct Element {
        Kind kind = Kind::move;
        Point points[3] = {};

        bool operator==(const Element& other) const;
    };

    /// How a rounded rectangle turns its corners: circular quarter arcs, or the smoother continuous
    /// curve the platform draws (its curvature starts before the arc would).
    enum class CornerStyle { circular, continuous };

    void moveTo(Point point);
    void lineTo(Point point);
    void quadCurveTo(Point control, Point end);
    void curveTo(Point control1, Point control2, Point end);
    void closeSubpath();

    /// Appends the other path's elements unchanged.
    void addPath(const Path& other);
    void addRect(const Rect& rect);
    /// The ellipse inscribed in the rectangle, as four cubic curves starting at its rightmost point
    /// and running clockwise on screen.
    void addEllipse(const Rect& rect);
    /// Radii larger than half the shorter side are reduced to it.
    void addRoundedRect(const Rect& rect, double radius, CornerStyle style = CornerStyle::continuous);
    /// Ends of radius half the shorter side.
    void addCapsule(const Rect& rect);
    /// A circular arc from `startAngle` to `endAngle` (radians, 0 along +x, positive towards +y, which
    /// is clockwise on screen); `clockwise` on screen when true. Joins the current point with a line.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);

    Path applying(const AffineTransform& transform) const;

    const std::vector<Element>& elements() const { return items; }
    bool isEmpty() const { return items.empty(); }
    /// The end of the last segment; the origin for an empty path.
    Point currentPoint() const;
    /// The smallest rectangle holding every point and control point; empty for an empty path.
    Rect controlPointBounds() const;

    bool operator==(const Path&) const = default;

private:
    std::vector<Element> items;
    Point subpathStart;
};

} // namespace viewkit
