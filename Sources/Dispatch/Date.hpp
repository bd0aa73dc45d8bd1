#pragma once

#include <compare>
#include <cstdint>

namespace dispatch {

/// A wall-clock instant: seconds since 2001-01-01 00:00:00 UTC. The settings and lid-end files
/// store exactly this number.
struct Date {
    /// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
    static constexpr double unixEpochOffset = 978307200.0;

    double secondsSinceReference = 0;

    static Date fromUnix(double unixSeconds) { return Date{unixSeconds - unixEpochOffset}; }
    /// The real wall clock of this machine.
    static Date now();

    double unixSeconds() const { return secondsSinceReference + unixEpochOffset; }
    Date addingSeconds(double seconds) const { return Date{secondsSinceReference + seconds}; }
    double secondsSince(Date other) const { return secondsSinceReference - other.secondsSinceReference; }

    bool operator==(const Date&) const = default;
    auto operator<=>(const Date&) const = default;
};

/// A day of the proleptic Gregorian calendar.
struct CivilDay {
    std::int64_t year = 1970;
    int month = 1;
    int day = 1;

    bool operator==(const CivilDay&) const = default;

    /// The day a count of days after 1970-01-01 falls on (negative counts before it), and back.
    static CivilDay fromDaysSince1970(std::int64_t days);
    std::int64_t daysSince1970() const;
};

/// The quotient rounded down (towards minus infinity, where `/` rounds towards zero), so that a count
/// before its zero falls in the unit before: second -1 lies in the day before 1970-01-01. For a
/// positive divisor.
constexpr std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

} // namespace dispatch
