#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimAlerts.hpp"
#include "MacSim/SimBundle.hpp"
#include "MacSim/SimDistributedCenter.hpp"
#include "MacSim/SimFiles.hpp"
#include "MacSim/SimLauncher.hpp"
#include "MacSim/SimMac.hpp"
#include "MacSim/SimRunningApps.hpp"
#include "MacSim/SimSharedApplication.hpp"
#include "MacSim/SimTranslocation.hpp"
#include "MacSim/SimVolumes.hpp"

namespace quorvel {

/// The system services that the start-up steps before the application object call (the move to
/// Applications and the single-instance hand-over), one object of each.
struct ShellPlatform {
    macsim::SimBundle mainBundle;
    std::shared_ptr<macsim::SimRunningApps> runningApps;
    std::shared_ptr<macsim::SimDistributedCenter> distributedCenter;
    std::shared_ptr<macsim::SimSharedApplication> application;
    std::shared_ptr<macsim::SimAlerts> alerts;
    std::shared_ptr<macsim::SimFiles> files;
    std::shared_ptr<macsim::SimVolumes> volumes;
    std::shared_ptr<macsim::SimTranslocation> security;
    std::shared_ptr<macsim::SimLauncher> launcher;
    /// The main run loop, turned while the move waits for other copies to quit.
    std::shared_ptr<dispatch::RunLoop> runLoop;
    /// Ends the process with a status.
    std::function<void(int status)> exitProcess;

    /// The services of the simulated Mac `mac` for a process whose main bundle is `mainBundle`: the
    /// owner's home is the machine's, processes really start and the process really exits.
    static ShellPlatform make(const std::shared_ptr<macsim::SimMac>& mac, macsim::SimBundle mainBundle,
                              std::shared_ptr<dispatch::RunLoop> runLoop);
};

} // namespace quorvel
