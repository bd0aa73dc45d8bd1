#include "QuorvelCore/Activity/Platform.hpp"

#include <cstdio>

namespace quorvel {

std::string ScreenPoint::description() const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.1f,%.1f", x, y);
    return buffer;
}

} // namespace quorvel
