#include "ViewKit/Views/TimingCurve.hpp"

#include <cmath>

namespace viewkit {
namespace {

// The curve's coordinates as polynomials in the Bézier parameter t: c·t³ + b·t² + a·t.
struct Polynomial {
    double a = 0, b = 0, c = 0;

    Polynomial(double p1, double p2) {
        a = 3 * p1;
        b = 3 * (p2 - p1) - a;
        c = 1 - a - b;
    }
    double at(double t) const { return ((c * t + b) * t + a) * t; }
    double slope(double t) const { return (3 * c * t + 2 * b) * t + a; }
};

} // namespace

double TimingCurve::value(double fraction) const {
    if (!(fraction > 0))
        return 0;
    if (fraction >= 1)
        return 1;
    Polynomial x(x1, x2), y(y1, y2);
    // Newton's method is fast near the answer; bisection below catches the flat stretches where it
    // would wander off.
    double t = fraction;
    for (int i = 0; i < 8; ++i) {
        double error = x.at(t) - fraction;
        if (std::fabs(error) < 1e-9)
            return y.at(t);
        double slope = x.slope(t);
        if (std::fabs(slope) < 1e-7)
            break;
        t -= error / slope;
    }
    double low = 0, high = 1;
    t = fraction;
    for (int i = 0; i < 60; ++i) {
        double current = x.at(t);
        if (std::fabs(current - fraction) < 1e-9)
            break;
        if (current < fraction)
            low = t;
        else
            high = t;
        t = (low + high) / 2;
    }
    return y.at(t);
}

} // namespace viewkit
