#pragma once

#include <vector>

namespace quorvel {

/// Decides when the owner's own pointer travel during guarded movement is a deliberate move: 120 points
/// within one second. One large jerk trips it at once; slow drifting never does.
struct MoveGate {
    struct Entry {
        double at = 0;       // seconds on the engine's monotonic clock
        double distance = 0; // points

        bool operator==(const Entry&) const = default;
    };

    static constexpr double threshold = 120; // points
    static constexpr double window = 1;      // seconds

    std::vector<Entry> trail;

    /// Records the owner's travel since the last call and drops entries older than the window (an
    /// entry exactly one window old still counts); true when the travel left reaches the threshold.
    bool add(double distance, double now);

    bool operator==(const MoveGate&) const = default;
};

} // namespace quorvel
