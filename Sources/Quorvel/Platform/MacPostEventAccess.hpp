#pragma once

#include <memory>

#include "MacSim/SimSession.hpp"
#include "QuorvelCore/Activity/Platform.hpp"

namespace quorvel {

/// Whether the application may post input events: post-event access, or failing that accessibility trust.
class MacPostEventAccess final : public PostEventAccess {
public:
    explicit MacPostEventAccess(std::shared_ptr<macsim::SimSession> system);

    bool isGranted() override;

private:
    std::shared_ptr<macsim::SimSession> system;
};

} // namespace quorvel
