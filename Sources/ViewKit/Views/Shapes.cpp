/*
 * Shape factories return functions that give a path for a rectangle, so one shape can be outlined
 * at whatever frame it is laid out in. pathContains tests a point against any path: it flattens
 * each curve into 16 chords, feeds every edge to crossing to sum the winding of a ray going right
 * from the point, and reports inside on a non-zero sum.
 */
#include "ViewKit/Views/Shapes.hpp"

#include <algorithm>

namespace viewkit {

ShapeFn Rectangle() {
    return [](Rect rect) {
        Path path;
        path.addRect(rect);
        return path;
    };
}

ShapeFn RoundedRect(double radius) {
    return [radius](Rect rect) {
        Path path;
        path.addRoundedRect(rect, radius);
        return path;
    };
}

ShapeFn Capsule() {
    return [](Rect rect) {
        Path path;
        path.addCapsule(rect);
        return path;
    };
}

// A 40×20 rectangle gives a circle of diameter 20 with the same centre.
ShapeFn Circle() {
    return [](Rect rect) {
        double side = std::min(rect.width, rect.height);
        Path path;
        path.addEllipse({rect.midX() - side / 2, rect.midY() - side / 2, side, side});
        return path;
    };
}

ShapeFn Ellipse() {
    return [](Rect rect) {
        Path path;
        path.addEllipse(rect);
        return path;
    };
}

ShapeFn InsetShape(ShapeFn shape, double amount) {
    // The rectangle is inset before the wrapped shape sees it, so the shape is built at the
    // smaller size rather than scaled.
    return [shape = std::move(shape), amount](Rect rect) { return shape(rect.insetBy(amount, amount)); };
}

namespace {

// Adds the winding contribution of the segment from a to b for a ray going right from point.
int crossing(Point a, Point b, Point point) {
    // The half-open test (a.y at or above, b.y below) counts a vertex shared by two edges once;
    // the cross product's sign says whether the point lies left of the edge, giving +1 one way, -1
    // the other.
    if (a.y <= point.y) {
        if (b.y > point.y && (b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y) > 0)
            return 1;
    } else if (b.y <= point.y && (b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y) < 0) {
        return -1;
    }
    return 0;
}

} // namespace

bool pathContains(const Path& path, Point point) {
    // Curves are flattened finely enough for pointer positions: a hit test is about whole points.
    constexpr int steps = 16;
    int winding = 0;
    Point current, start;
    bool open = false;
    // An open subpath is closed with an edge back to its start at the next move and at the end, as
    // a fill would.
    auto lineTo = [&](Point next) {
        winding += crossing(current, next, point);
        current = next;
    };
    auto close = [&] {
        if (open)
            lineTo(start);
        open = false;
    };
    for (const auto& element : path.elements()) {
        switch (element.kind) {
        case Path::Kind::move:
            close();
            current = start = element.points[0];
            open = true;
            break;
        case Path::Kind::line:
            lineTo(element.points[0]);
            break;
        case Path::Kind::quadCurve: {
            Point p0 = current, c = element.points[0], p1 = element.points[1];
            for (int i = 1; i <= steps; ++i) {
                double t = double(i) / steps, u = 1 - t;
                lineTo(p0 * (u * u) + c * (2 * u * t) + p1 * (t * t));
            }
            break;
        }
        case Path::Kind::curve: {
            Point p0 = current, c1 = element.points[0], c2 = element.points[1], p1 = element.points[2];
            for (int i = 1; i <= steps; ++i) {
                double t = double(i) / steps, u = 1 - t;
                lineTo(p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p1 * (t * t * t));
            }
            break;
        }
        case Path::Kind::close:
            close();
            // After a close the pen stands at the subpath's start, so a following curve begins
            // there.
            current = start;
            break;
        }
    }
    close();
    return winding != 0;
}

} // namespace viewkit
