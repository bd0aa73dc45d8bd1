#pragma once

namespace quorvel {

/// An easing curve from (0, 0) to (1, 1) through two inner control points, as CSS's cubic-bezier().
class CubicBezier {
public:
    constexpr CubicBezier(double x1, double y1, double x2, double y2)
        : x1Value(x1), y1Value(y1), x2Value(x2), y2Value(y2) {}

    constexpr double x1() const { return x1Value; }
    constexpr double y1() const { return y1Value; }
    constexpr double x2() const { return x2Value; }
    constexpr double y2() const { return y2Value; }

    /// The eased value at progress x: 0 up to 0 (and for not-a-number), 1 from 1 on. The curve
    /// parameter is found by at most eight Newton steps, so the cost is bounded on every input.
    double y(double x) const;

    bool operator==(const CubicBezier&) const = default;

private:
    double x1Value;
    double y1Value;
    double x2Value;
    double y2Value;
};

} // namespace quorvel
