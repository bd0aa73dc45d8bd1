#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "QuorvelCore/Support/AppSettings.hpp"
#include "QuorvelCore/Support/Calendar.hpp"
#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// How usage is counted and when the rating prompt may be offered.
struct RatingPolicy {
    static constexpr double minRunSeconds = 36000;
    static constexpr std::int64_t minDays = 2;
    static constexpr std::int64_t againDays = 4;
    static constexpr double maxBeatGap = 180;
    static constexpr std::int64_t clockSlackDays = 7;

    /// What one usage beat adds.
    struct Beat {
        double seconds = 0;
        std::optional<std::string> newDay;

        bool operator==(const Beat&) const = default;
    };

    /// The gap since the previous beat counts as use when it is over 0 and at most `maxBeatGap`;
    /// a new day is counted only while running, when the last day is missing, earlier than today
    /// or past today plus `clockSlackDays` (the clock was set back).
    static Beat beat(std::optional<Date> previous, Date now, bool running,
                     const std::optional<std::string>& lastDay, const Calendar& calendar);
    /// The local date as "yyyy-mm-dd", so text order is date order; a date the calendar cannot
    /// place gives "0000-00-00".
    static std::string localDay(Date date, const Calendar& calendar);
    static bool shouldShow(const AppSettings& settings, const std::optional<std::string>& formURL);
    /// The prompt returns only after `againDays` more days of use.
    static void close(AppSettings& settings);
    /// Four and five stars.
    static bool isPositive(std::int64_t stars);
};

} // namespace quorvel
