#pragma once

#include <compare>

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

} // namespace dispatch
