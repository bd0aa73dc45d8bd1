#include "QuorvelCore/Activity/OwnerDetection.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

/// Distance to the segment a–b, the foot of the perpendicular kept on the segment.
double distanceToSegment(ScreenPoint p, ScreenPoint a, ScreenPoint b) {
    double abx = b.x - a.x;
    double aby = b.y - a.y;
    double lengthSquared = abx * abx + aby * aby;
    if (lengthSquared == 0)
        return distance(p, a);
    double t = ((p.x - a.x) * abx + (p.y - a.y) * aby) / lengthSquared;
    t = std::min(std::max(t, 0.0), 1.0);
    return distance(p, ScreenPoint{a.x + t * abx, a.y + t * aby});
}

} // namespace

bool OwnerDetection::cursorIsOurs(ScreenPoint point, std::span<const ScreenPoint> trail) {
    if (trail.empty())
        return true;
    if (distance(point, trail.back()) <= tolerance)
        return true;
    for (std::size_t i = 1; i < trail.size(); ++i) {
        if (distanceToSegment(point, trail[i - 1], trail[i]) <= tolerance)
            return true;
    }
    return false;
}

} // namespace quorvel
