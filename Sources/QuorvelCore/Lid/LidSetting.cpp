/*
 * Turns the saved wish into a start, a run-out timer or nothing, and computes timer ends capped at
 * 8 hours.
 */
#include "QuorvelCore/Lid/LidSetting.hpp"

#include <algorithm>

namespace quorvel {

LidSetting::Decision LidSetting::Decision::start(std::optional<Date> endsAt) {
    Decision decision;
    decision.which = Case::start;
    decision.endsAt = endsAt;
    return decision;
}

LidSetting::Decision LidSetting::Decision::timerRanOut(Date at) {
    Decision decision;
    decision.which = Case::timerRanOut;
    decision.at = at;
    return decision;
}

LidSetting::Decision LidSetting::decide(bool wanted, std::optional<Date> endsAt, bool running, Date now) {
    if (!wanted || !running)
        return Decision::none();
    // With minimumLeft at 300 seconds, an end 4 minutes ahead counts as run out; an end already
    // past is reported at that past time, since min picks the earlier one.
    if (endsAt && endsAt->secondsSince(now) < minimumLeft)
        return Decision::timerRanOut(std::min(now, *endsAt));
    return Decision::start(endsAt);
}

std::optional<Date> LidSetting::endsAt(std::int64_t hours, Date from) {
    if (hours <= 0)
        return std::nullopt;
    return from.addingSeconds(static_cast<double>(std::min<std::int64_t>(hours, 8)) * 3600);
}

} // namespace quorvel
