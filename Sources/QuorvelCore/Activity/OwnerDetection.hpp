#pragma once

#include <span>

#include "QuorvelCore/Activity/Platform.hpp"

namespace quorvel {

/// Tells whether the cursor is still where visible movement put it.
struct OwnerDetection {
    static constexpr double tolerance = 3; // points

    /// True when the point lies within `tolerance` of the path through the trail (oldest point first,
    /// newest last); an empty trail has nothing to compare against and gives true.
    static bool cursorIsOurs(ScreenPoint point, std::span<const ScreenPoint> trail);
};

} // namespace quorvel
