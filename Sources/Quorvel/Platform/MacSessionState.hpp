#pragma once

#include <memory>
#include <optional>

#include "MacSim/SimSession.hpp"
#include "QuorvelCore/Activity/Platform.hpp"

namespace quorvel {

/// The screen lock as the current session's dictionary reports it.
class MacSessionState final : public SessionState {
public:
    explicit MacSessionState(std::shared_ptr<macsim::SimSession> system);

    /// A session that is not on the console (another user switched in) counts as locked.
    std::optional<bool> isLocked() override;

private:
    std::shared_ptr<macsim::SimSession> system;
};

} // namespace quorvel
