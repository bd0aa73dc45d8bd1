#pragma once

#include <algorithm>
#include <cmath>

namespace viewkit {

/// Points throughout. Inside a window and in every view the origin is the top-left corner and y grows
/// downwards; screens and window frames use the platform's screen coordinates (origin at the
/// bottom-left corner of the primary screen, y upwards).
struct Point {
    double x = 0;
    double y = 0;

    Point operator+(Point other) const { return {x + other.x, y + other.y}; }
    Point operator-(Point other) const { return {x - other.x, y - other.y}; }
    Point operator*(double factor) const { return {x * factor, y * factor}; }
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

/// A rectangle by its origin (the corner with the smallest coordinates) and its size.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Rect() = default;
    Rect(double x, double y, double width, double height) : x(x), y(y), width(width), height(height) {}
    Rect(Point origin, Size size) : x(origin.x), y(origin.y), width(size.width), height(size.height) {}

    double minX() const { return x; }
    double minY() const { return y; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return !(width > 0 && height > 0); }

    /// Half-open: the far edges lie outside.
    bool contains(Point point) const {
        return point.x >= x && point.y >= y && point.x < maxX() && point.y < maxY();
    }
    Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
    /// Positive insets shrink the rectangle, negative ones grow it.
    Rect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    /// The common part, or an empty rectangle at the origin when there is none.
    Rect intersection(const Rect& other) const {
        double left = std::max(x, other.x), top = std::max(y, other.y);
        double right = std::min(maxX(), other.maxX()), bottom = std::min(maxY(), other.maxY());
        if (right <= left || bottom <= top)
            return {};
        return {left, top, right - left, bottom - top};
    }
    /// The smallest rectangle holding both; an empty rectangle counts as nothing.
    Rect united(const Rect& other) const {
        if (isEmpty())
            return other;
        if (other.isEmpty())
            return *this;
        double left = std::min(x, other.x), top = std::min(y, other.y);
        return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
    }
    /// The smallest rectangle of whole units holding this one.
    Rect integral() const {
        double left = std::floor(x), top = std::floor(y);
        return {left, top, std::ceil(maxX()) - left, std::ceil(maxY()) - top};
    }

    bool operator==(const Rect&) const = default;
};

/// Space on each edge; leading is the left and trailing the right edge (the interface is left to right).
struct EdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    static EdgeInsets all(double amount) { return {amount, amount, amount, amount}; }
    static EdgeInsets symmetric(double horizontal, double vertical) {
        return {vertical, horizontal, vertical, horizontal};
    }
    bool operator==(const EdgeInsets&) const = default;
};

/// An affine map: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static AffineTransform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    /// Positive angles turn x towards y: clockwise on screen, where y grows downwards.
    static AffineTransform rotation(double radians) {
        double cosine = std::cos(radians), sine = std::sin(radians);
        return {cosine, sine, -sine, cosine, 0, 0};
    }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// A rectangle through the map: the bounds of its corners.
    Rect apply(const Rect& rect) const {
        if (isIdentity())
            return rect;
        const Point corners[] = {
            apply(Point{rect.minX(), rect.minY()}), apply(Point{rect.maxX(), rect.minY()}),
            apply(Point{rect.minX(), rect.maxY()}), apply(Point{rect.maxX(), rect.maxY()})};
        double left = corners[0].x, right = left, top = corners[0].y, bottom = top;
        for (const Point& corner : corners) {
            left = std::min(left, corner.x);
            right = std::max(right, corner.x);
            top = std::min(top, corner.y);
            bottom = std::max(bottom, corner.y);
        }
        return {left, top, right - left, bottom - top};
    }
    /// This map followed by `then`.
    AffineTransform concatenating(const AffineTransform& then) const {
        return {a * then.a + b * then.c,
                a * then.b + b * then.d,
                c * then.a + d * then.c,
                c * then.b + d * then.d,
                tx * then.a + ty * then.c + then.tx,
                tx * then.b + ty * then.d + then.ty};
    }
    bool isIdentity() const { return *this == AffineTransform{}; }

    bool operator==(const AffineTransform&) const = default;
};

} // namespace viewkit
