#pragma once

#include <memory>
#include <optional>
#include <string>

#include "MacSim/SimPower.hpp"
#include "QuorvelCore/Activity/Platform.hpp"

namespace quorvel {

/// The keep-awake request as one power assertion. Destroying the adapter does not release it; the
/// engine's stop does.
class MacKeepAwake final : public KeepAwake {
public:
    static constexpr const char* assertionName = "Quorvel keeps the Mac awake";

    explicit MacKeepAwake(std::shared_ptr<macsim::SimPower> system);

    /// Takes the new assertion before letting go of the old one, so the Mac is never without one.
    std::optional<std::string> hold(bool displayOn) override;
    std::optional<std::string> release() override;

    /// The assertion held, 0 for none.
    macsim::AssertionID assertion() const { return held; }

private:
    std::shared_ptr<macsim::SimPower> system;
    macsim::AssertionID held = 0;
};

} // namespace quorvel
