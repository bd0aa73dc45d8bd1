#include "QuorvelCore/Support/AutoOff.hpp"

namespace quorvel {

std::optional<Date> AutoOff::deadline(std::int64_t hours, bool enabled, Date countFrom, double hourLength) {
    if (hours <= 0 || !enabled)
        return std::nullopt;
    return countFrom.addingSeconds(static_cast<double>(hours) * hourLength);
}

bool AutoOff::hasPassed(std::optional<Date> deadline, Date now) {
    return deadline && now >= *deadline;
}

bool AutoOff::settlePassedDeadline(AppSettings& settings, Date now) {
    if (!settings.enabled || !hasPassed(settings.autoOffUntil, now))
        return false;
    settings.enabled = false;
    // The stop is dated at the deadline itself, not at the launch or wake that noticed it.
    settings.autoOffStoppedAt = settings.autoOffUntil;
    settings.autoOffUntil.reset();
    // A lid-mode wish does not survive an auto turn-off.
    settings.lidModeOn = false;
    settings.lidEndsAt.reset();
    return true;
}

} // namespace quorvel
