/*
 * Keeps uptime as an offset added to the followed source's progress since follow, and the wall
 * clock as a fixed distance from uptime. Advancing therefore moves both clocks, while setting the
 * wall time moves only that distance.
 */
#include "MacSim/SimUptimeClock.hpp"

#include <cmath>

namespace macsim {

SimUptimeClock::SimUptimeClock(double uptime, dispatch::Date wall)
    : offset(uptime), wallMinusUptime(wall.secondsSinceReference - uptime) {}

double SimUptimeClock::uptime() const {
    return base() + offset;
}

dispatch::Date SimUptimeClock::wallNow() const {
    return dispatch::Date{uptime() + wallMinusUptime};
}

void SimUptimeClock::advance(double seconds) {
    if (std::isfinite(seconds) && seconds > 0)
        offset += seconds;
}

void SimUptimeClock::setWallNow(dispatch::Date date) {
    wallMinusUptime = date.secondsSinceReference - uptime();
}

void SimUptimeClock::follow(std::function<double()> newSource) {
    double current = uptime();
    source = std::move(newSource);
    sourceOrigin = source ? source() : 0;
    offset = current;
}

} // namespace macsim
