#include "QuorvelCore/Support/RatingPolicy.hpp"

#include <cstdio>
#include <limits>

namespace quorvel {

RatingPolicy::Beat RatingPolicy::beat(std::optional<Date> previous, Date now, bool running,
                                      const std::optional<std::string>& lastDay, const Calendar& calendar) {
    Beat result;
    // A first beat, a clock set back or a long sleep add nothing.
    if (previous) {
        double gap = now.secondsSince(*previous);
        if (gap > 0 && gap <= maxBeatGap)
            result.seconds = gap;
    }
    if (!running)
        return result;
    std::string today = localDay(now, calendar);
    std::string limit = localDay(now.addingSeconds(static_cast<double>(clockSlackDays) * 86400), calendar);
    if (!lastDay || *lastDay < today || *lastDay > limit)
        result.newDay = today;
    return result;
}

std::string RatingPolicy::localDay(Date date, const Calendar& calendar) {
    CivilTime day = calendar.checkedCivil(date).value_or(CivilTime{0, 0, 0});
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

bool RatingPolicy::shouldShow(const AppSettings& settings, const std::optional<std::string>& formURL) {
    if (!formURL || settings.rating.answered || !settings.installedAt)
        return false;
    if (auto closedAt = settings.rating.closedAtDays) {
        // Counts from a hand-edited file may be too far apart to subtract; the sign of the true
        // difference then is the sign of useDays.
        std::int64_t since = 0;
        if (__builtin_sub_overflow(settings.useDays, *closedAt, &since))
            return settings.useDays > 0;
        return since >= againDays;
    }
    return settings.runSeconds >= minRunSeconds && settings.useDays >= minDays;
}

void RatingPolicy::close(AppSettings& settings) {
    settings.rating.closedAtDays = settings.useDays;
}

bool RatingPolicy::isPositive(std::int64_t stars) {
    return stars > 3;
}

} // namespace quorvel
