/*
 * Maps thermal levels to and from their raw integers, and gives the stop message that only
 * `failed` has.
 */
#include "QuorvelCore/Lid/LidTypes.hpp"

namespace quorvel {

std::optional<ThermalLevel> thermalLevel(std::int64_t rawValue) {
    // Example: 2 gives serious; -1 and 4 give none instead of an out-of-range enum value.
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return static_cast<ThermalLevel>(rawValue);
}

std::int64_t rawValue(ThermalLevel level) {
    return static_cast<std::int64_t>(level);
}

std::optional<std::string> message(LidStopReason reason) {
    if (reason == LidStopReason::failed)
        return "Couldn’t turn sleep back on. Quorvel keeps trying; quitting it tries again too.";
    return std::nullopt;
}

} // namespace quorvel
