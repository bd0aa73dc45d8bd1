#include "QuorvelCore/Activity/MoveGate.hpp"

#include <algorithm>

namespace quorvel {

bool MoveGate::add(double distance, double now) {
    if (distance > 0)
        trail.push_back(Entry{now, distance});
    std::erase_if(trail, [now](const Entry& entry) { return now - entry.at > window; });
    if (trail.empty())
        return false;
    double sum = 0;
    for (const auto& entry : trail)
        sum += entry.distance;
    return sum >= threshold;
}

} // namespace quorvel
