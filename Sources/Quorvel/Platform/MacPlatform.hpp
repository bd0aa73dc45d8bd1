#pragma once

#include <memory>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "QuorvelCore/Activity/Platform.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// Builds the engine's eight platform objects for the Mac.
struct MacPlatform {
    /// `system` is the machine the adapters call; the motion guard's release timer runs on `mainLoop`.
    static EnginePlatform make(std::shared_ptr<FileLog> log, const macsim::SimEngineWorld& system,
                               std::shared_ptr<dispatch::RunLoop> mainLoop);
};

} // namespace quorvel
