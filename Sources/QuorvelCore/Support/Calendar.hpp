#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// A date broken down in one time zone.
struct CivilTime {
    int year = 2001;
    int month = 1; // 1...12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool operator==(const CivilTime&) const = default;
};

/// The time zone and locale through which dates are shown. The running application uses the
/// machine's zone and the en_US locale; tests pin both.
class Calendar {
public:
    Calendar(std::string timeZoneId, std::string localeId);
    /// The machine's time zone with the en_US locale.
    static Calendar current();

    const std::string& timeZoneId() const { return zoneId; }
    const std::string& localeId() const { return locale; }

    int utcOffsetSeconds(Date date) const;
    CivilTime civil(Date date) const;
    /// Like `civil`, but nothing when the calendar cannot place the date (not finite, or refused).
    std::optional<CivilTime> checkedCivil(Date date) const;
    bool isSameDay(Date a, Date b) const;
    /// Midnight at the start of the date's day in this zone.
    Date startOfDay(Date date) const;

    /// Fixed-format text in the en_US_POSIX locale, with a date-format pattern such as
    /// "yyyy-MM-dd HH:mm:ss.SSS ZZZZZ". Fractions of a millisecond are cut, not rounded.
    std::string format(Date date, std::string_view pattern) const;
    /// The locale's short time style ("3:05 PM" in en_US, with its narrow no-break space).
    std::string shortTime(Date date) const;
    /// The locale's abbreviated date with its short time ("Nov 14, 2023, 3:05 PM" in en_US).
    std::string abbreviatedDateShortTime(Date date) const;

private:
    std::string zoneId;
    std::string locale;
};

} // namespace quorvel
