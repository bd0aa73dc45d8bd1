#pragma once

#include <memory>

#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/Platform/MainTimers.hpp"
#include "QuorvelCore/Activity/Platform.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// Builds the engine's eight platform objects for the Mac.
struct MacPlatform {
    /// `system` is the machine the adapters call; `timers` the main run loop's, for the motion guard.
    static EnginePlatform make(std::shared_ptr<FileLog> log, const macsim::SimEngineWorld& system,
                               std::shared_ptr<MainTimers> timers);
};

} // namespace quorvel
