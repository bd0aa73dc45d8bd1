#pragma once

#include <functional>

#include "Dispatch/Date.hpp"

namespace macsim {

/// The simulated machine's clocks for input, windows and accessibility: the system uptime and the wall
/// clock. Uptime is advanced by hand, or follows another time base (a virtual run loop) plus whatever the
/// simulated calls themselves consumed (a blocking accessibility message, say).
class SimUptimeClock {
public:
    explicit SimUptimeClock(double uptime = 0,
                            dispatch::Date wall = dispatch::Date::fromUnix(1741352709)); // 2025-03-07

    /// Seconds since boot; never goes backwards.
    double uptime() const;
    dispatch::Date wallNow() const;

    /// Moves both clocks on; negative and non-finite amounts are ignored.
    void advance(double seconds);
    /// Sets the wall clock; uptime does not jump.
    void setWallNow(dispatch::Date date);
    /// Uptime from now on is `source()` plus the time advanced since; the current reading is kept as base.
    void follow(std::function<double()> source);

private:
    double base() const { return source ? source() - sourceOrigin : 0; }

    std::function<double()> source;
    double sourceOrigin = 0;
    double offset = 0;
    double wallMinusUptime = 0;
};

} // namespace macsim
