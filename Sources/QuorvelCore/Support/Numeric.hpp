#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvel {

/// The double truncated towards zero and clamped to the 64-bit range; not-a-number gives 0.
/// Converting an out-of-range double straight to an integer is undefined behaviour.
inline std::int64_t saturatingInt64(double value) {
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace quorvel
