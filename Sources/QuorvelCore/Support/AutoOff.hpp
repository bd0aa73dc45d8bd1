#pragma once

#include <cstdint>
#include <optional>

#include "QuorvelCore/Support/AppSettings.hpp"
#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// The arithmetic of auto turn-off: pause after 2, 4 or 8 hours.
struct AutoOff {
    /// `countFrom` plus `hours` hours of `hourLength` seconds (3600, or 10 under the test-timing
    /// override) when hours is above 0 and the application is enabled; otherwise none.
    static std::optional<Date> deadline(std::int64_t hours, bool enabled, Date countFrom, double hourLength);
    /// An absent deadline never passes; a present one has passed from its own instant on.
    static bool hasPassed(std::optional<Date> deadline, Date now);
    /// Pauses the settings when the application is enabled and its deadline has passed: the deadline
    /// becomes `autoOffStoppedAt` and the lid-mode wish ends. True when the settings changed.
    static bool settlePassedDeadline(AppSettings& settings, Date now);
};

} // namespace quorvel
