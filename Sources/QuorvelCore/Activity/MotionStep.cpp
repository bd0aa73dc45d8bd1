#include "QuorvelCore/Activity/MotionStep.hpp"

#include <cmath>

namespace quorvel {

double MotionStep::progress(double t) const {
    double u = 1;
    if (duration > 0) {
        u = t / duration;
        if (u <= 0)
            u = 0;
        else if (u > 1)
            u = 1;
    }
    switch (ease) {
    case Ease::inOut:
        return u * u * (3 - 2 * u);
    case Ease::out:
        return 1 - std::pow(1 - u, 3.0);
    }
    return u;
}

ScreenPoint MotionStep::position(double t) const {
    double p = progress(t);
    double dx = to.x - from.x;
    double dy = to.y - from.y;
    double midX = (from.x + to.x) / 2;
    double midY = (from.y + to.y) / 2;
    // The control point sits beside the midpoint, perpendicular to the step.
    double cx = midX - bend * dy;
    double cy = midY + bend * dx;
    double a = (1 - p) * (1 - p);
    double b = 2 * p * (1 - p);
    double c = p * p;
    return ScreenPoint{a * from.x + b * cx + c * to.x, a * from.y + b * cy + c * to.y};
}

} // namespace quorvel
