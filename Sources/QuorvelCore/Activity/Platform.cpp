#include "QuorvelCore/Activity/Platform.hpp"

#include <cmath>
#include <cstdio>

namespace quorvel {

std::string ScreenPoint::description() const {
    // A coordinate as large as a double allows has over 300 digits; size the text to fit.
    int length = std::snprintf(nullptr, 0, "%.1f,%.1f", x, y);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.1f,%.1f", x, y);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// sqrt is correctly rounded everywhere while hypot differs between math libraries, and a seed must give
// the same steps on every build.
double distance(ScreenPoint a, ScreenPoint b) {
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace quorvel
