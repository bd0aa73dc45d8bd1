#pragma once

#include <memory>

#include "MacSim/SimUptimeClock.hpp"
#include "QuorvelCore/Activity/Platform.hpp"

namespace quorvel {

/// The engine's clock: the system uptime, which does not advance while the Mac sleeps, and the date.
class MacClock final : public EngineClock {
public:
    explicit MacClock(std::shared_ptr<macsim::SimUptimeClock> system);

    double now() const override;
    Date wallNow() const override;

private:
    std::shared_ptr<macsim::SimUptimeClock> system;
};

} // namespace quorvel
