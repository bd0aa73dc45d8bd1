/*
 * Forwards both readings to the shared uptime clock: now() is uptime in seconds and wallNow() is
 * the date.
 */
#include "Quorvel/Platform/MacClock.hpp"

namespace quorvel {

MacClock::MacClock(std::shared_ptr<macsim::SimUptimeClock> system) : system(std::move(system)) {}

double MacClock::now() const {
    return system->uptime();
}

Date MacClock::wallNow() const {
    return system->wallNow();
}

} // namespace quorvel
