/*
 * Eases progress by solving the curve's x polynomial for its parameter with Newton's method, then
 * reading the y polynomial at that parameter.
 */
#include "QuorvelCore/Support/CubicBezier.hpp"

#include <cmath>

namespace quorvel {

namespace {

// Bernstein form with end points 0 and 1: s 0.5 with inner values 0.25 and 0.75 gives 0.09375 +
// 0.28125 + 0.125 = 0.5.
double curve(double s, double first, double second) {
    double rest = 1 - s;
    return 3 * rest * rest * s * first + 3 * rest * s * s * second + s * s * s;
}

} // namespace

double CubicBezier::y(double x) const {
    if (!(x > 0))
        return 0;
    if (x >= 1)
        return 1;
    double s = x;
    for (int step = 0; step < 8; ++step) {
        double error = curve(s, x1Value, x2Value) - x;
        if (std::abs(error) < 1e-6)
            break;
        double rest = 1 - s;
        // The x derivative in s; near zero it would throw the step far off, so the search stops
        // there.
        double slope =
            3 * rest * rest * x1Value + 6 * rest * s * (x2Value - x1Value) + 3 * s * s * (1 - x2Value);
        if (std::abs(slope) < 1e-6)
            break;
        s -= error / slope;
    }
    // A wild step may leave the curve's range (or reach not-a-number on odd control points).
    if (!(s > 0))
        s = 0;
    else if (s > 1)
        s = 1;
    return curve(s, y1Value, y2Value);
}

} // namespace quorvel
