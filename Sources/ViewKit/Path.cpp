/*
 * Builds vector outlines as a flat list of elements. The four segment calls and closeSubpath each
 * append one element, and every shape helper is made only from those calls. pointCount says how
 * many of an element's three point slots are in use, and equality, transforms, the current point
 * and the bounds read only those. The start of the latest subpath is kept beside the list, so a
 * close element, which holds no point, still has a known end.
 */
#include "ViewKit/Path.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace viewkit {

namespace {

int pointCount(Path::Kind kind) {
    switch (kind) {
    case Path::Kind::move:
    case Path::Kind::line:
        return 1;
    case Path::Kind::quadCurve:
        return 2;
    case Path::Kind::curve:
        return 3;
    case Path::Kind::close:
        return 0;
    }
    return 0;
}

// The continuous corner: the corner's curvature ramps up over 1.528 radii of each edge instead of
// one, in three cubic pieces. Coordinates are multiples of the radius measured from the corner,
// along the edge the corner starts on (first) and across it (second).
constexpr double continuousExtent = 1.52866483;
struct CornerPiece {
    double c1[2], c2[2], end[2];
    bool lineFirst;
    double lineTo[2];
};

} // namespace

// Spare point slots are ignored, so two close elements compare equal whatever their slots hold.
bool Path::Element::operator==(const Element& other) const {
    if (kind != other.kind)
        return false;
    for (int i = 0; i < pointCount(kind); ++i) {
        if (!(points[i] == other.points[i]))
            return false;
    }
    return true;
}

void Path::moveTo(Point point) {
    items.push_back({Kind::move, {point}});
    subpathStart = point;
}

void Path::lineTo(Point point) {
    items.push_back({Kind::line, {point}});
}

void Path::quadCurveTo(Point control, Point end) {
    items.push_back({Kind::quadCurve, {control, end}});
}

void Path::curveTo(Point control1, Point control2, Point end) {
    items.push_back({Kind::curve, {control1, control2, end}});
}

void Path::closeSubpath() {
    items.push_back({Kind::close, {}});
}

void Path::addPath(const Path& other) {
    items.insert(items.end(), other.items.begin(), other.items.end());
    // An empty other path leaves the subpath start as it was.
    if (!other.items.empty())
        subpathStart = other.subpathStart;
}

void Path::addRect(const Rect& rect) {
    moveTo({rect.minX(), rect.minY()});
    lineTo({rect.maxX(), rect.minY()});
    lineTo({rect.maxX(), rect.maxY()});
    lineTo({rect.minX(), rect.maxY()});
    closeSubpath();
}

void Path::addEllipse(const Rect& rect) {
    // The usual four-arc approximation: handles of 0.5523 of each radius.
    constexpr double k = 0.5522847498307936;
    // Example: the rect {0, 0, 20, 10} gives centre (10, 5) and radii 10 and 5, so the curves pass
    // through (20, 5), (10, 10), (0, 5), (10, 0) and back to (20, 5).
    double cx = rect.midX(), cy = rect.midY(), rx = rect.width / 2, ry = rect.height / 2;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    closeSubpath();
}

void Path::addRoundedRect(const Rect& rect, double radius, CornerStyle style) {
    double shorter = std::min(rect.width, rect.height);
    if (shorter <= 0)
        return;
    double r = std::clamp(radius, 0.0, shorter / 2);
    if (r == 0) {
        addRect(rect);
        return;
    }
    // A continuous corner uses 1.528 radii of each edge, so it falls back to circular when two
    // corners would overlap on the shorter side. Example: 100 by 40 with radius 10 needs 15.3 ≤ 20
    // and is continuous; radius 15 needs 22.9 > 20 and is circular.
    bool continuous = style == CornerStyle::continuous && r * continuousExtent <= shorter / 2;
    if (!continuous) {
        constexpr double k = 0.5522847498307936;
        double l = rect.minX(), t = rect.minY(), rr = rect.maxX(), b = rect.maxY();
        moveTo({l + r, t});
        lineTo({rr - r, t});
        curveTo({rr - r + k * r, t}, {rr, t + r - k * r}, {rr, t + r});
        lineTo({rr, b - r});
        curveTo({rr, b - r + k * r}, {rr - r + k * r, b}, {rr - r, b});
        lineTo({l + r, b});
        curveTo({l + r - k * r, b}, {l, b - r + k * r}, {l, b - r});
        lineTo({l, t + r});
        curveTo({l, t + r - k * r}, {l + r - k * r, t}, {l + r, t});
        closeSubpath();
        return;
    }
    // One corner in local terms: u runs back along the incoming edge, v along the outgoing one.
    static constexpr CornerPiece pieces[3] = {
        {{1.08849323, 0.0}, {0.86840689, 0.0}, {0.66993427, 0.06549600}, false, {0, 0}},
        {{0.37282392, 0.16905899},
         {0.16906013, 0.37282401},
         {0.07491176, 0.63149399},
         true,
         {0.63149399, 0.07491100}},
        {{0.0, 0.86840701}, {0.0, 1.08849299}, {0.0, 1.52866483}, false, {0, 0}},
    };
    // Corner origin, the direction along the incoming edge towards the corner (u), and across (v).
    struct Corner {
        Point origin;
        Point u; // from the corner back along the edge we arrive on
        Point v; // from the corner along the edge we leave on
    };
    const Corner corners[4] = {
        {{rect.maxX(), rect.minY()}, {-1, 0}, {0, 1}},
        {{rect.maxX(), rect.maxY()}, {0, -1}, {-1, 0}},
        {{rect.minX(), rect.maxY()}, {1, 0}, {0, -1}},
        {{rect.minX(), rect.minY()}, {0, 1}, {1, 0}},
    };
    // Maps (along, across) radius multiples in a corner's frame to view points; at(corners[0], 1,
    // 0) lies r to the left of the top-right corner.
    auto at = [r](const Corner& corner, double along, double across) {
        return Point{corner.origin.x + (corner.u.x * along + corner.v.x * across) * r,
                     corner.origin.y + (corner.u.y * along + corner.v.y * across) * r};
    };
    // Starts on the top edge where the top-left corner's last piece ends, so the fourth corner
    // brings the outline back here before the close.
    moveTo(at(corners[3], 0, continuousExtent));
    for (const auto& corner : corners) {
        // Corners run clockwise on screen from the top-right, each preceded by a straight run up
        // to where its curvature begins.
        lineTo(at(corner, continuousExtent, 0));
        for (const auto& piece : pieces) {
            if (piece.lineFirst)
                lineTo(at(corner, piece.lineTo[0], piece.lineTo[1]));
            curveTo(at(corner, piece.c1[0], piece.c1[1]), at(corner, piece.c2[0], piece.c2[1]),
                    at(corner, piece.end[0], piece.end[1]));
        }
    }
    closeSubpath();
}

void Path::addCapsule(const Rect& rect) {
    // With the radius at half the shorter side, the straight edges along that side have zero
    // length and each end is two quarter arcs.
    addRoundedRect(rect, std::min(rect.width, rect.height) / 2, CornerStyle::circular);
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    // Normalises the sweep to the requested direction: never negative when clockwise, never
    // positive otherwise. A sweep already beyond a full turn that way is kept, and equal angles
    // give 0.
    double sweep = endAngle - startAngle;
    constexpr double fullTurn = 2 * std::numbers::pi;
    if (clockwise) {
        while (sweep < 0)
            sweep += fullTurn;
    } else {
        while (sweep > 0)
            sweep -= fullTurn;
    }
    Point start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    if (items.empty() || items.back().kind == Kind::close)
        moveTo(start);
    else
        lineTo(start);
    // At most a quarter turn per cubic: a sweep of 3π/2 gives 3 segments. The epsilon keeps an
    // exact multiple such as π from rounding up to an extra segment, and a zero sweep still gets
    // one degenerate segment.
    int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    double delta = sweep / segments;
    // For a quarter turn this is 4/3·tan(π/8)·r ≈ 0.5523·r, the ellipse's factor. Its sign follows
    // delta, which flips the handles for counterclockwise arcs.
    double handle = 4.0 / 3.0 * std::tan(delta / 4) * radius;
    double angle = startAngle;
    for (int i = 0; i < segments; ++i) {
        double next = angle + delta;
        Point from{center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)};
        Point to{center.x + radius * std::cos(next), center.y + radius * std::sin(next)};
        Point c1{from.x - handle * std::sin(angle), from.y + handle * std::cos(angle)};
        Point c2{to.x + handle * std::sin(next), to.y - handle * std::cos(next)};
        curveTo(c1, c2, to);
        angle = next;
    }
}

Path Path::applying(const AffineTransform& transform) const {
    Path result = *this;
    for (auto& element : result.items) {
        for (int i = 0; i < pointCount(element.kind); ++i)
            element.points[i] = transform.apply(element.points[i]);
    }
    // Mapped too, so currentPoint after a close matches the mapped points.
    result.subpathStart = transform.apply(subpathStart);
    return result;
}

Point Path::currentPoint() const {
    // Only the last element is read: the loop returns on its first pass.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->kind == Kind::close)
            return subpathStart;
        return it->points[pointCount(it->kind) - 1];
    }
    return {};
}

// Control points count, so the box can exceed the drawn curve: move (0, 0) plus a curve with
// controls (10, -5), (20, 5) ending at (30, 0) gives {0, -5, 30, 10}.
Rect Path::controlPointBounds() const {
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const auto& element : items) {
        for (int i = 0; i < pointCount(element.kind); ++i) {
            const Point& p = element.points[i];
            if (!any) {
                left = right = p.x;
                top = bottom = p.y;
                any = true;
            }
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    return any ? Rect{left, top, right - left, bottom - top} : Rect{};
}

} // namespace viewkit
