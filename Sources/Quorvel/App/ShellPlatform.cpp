/*
 * Builds the set of services for one simulated Mac. Each service that needs the machine's sandbox
 * is given that same sandbox. The files service is rooted at the machine's home folder, converted
 * through the sandbox's macPath. Exiting ends the real process.
 */
#include "Quorvel/App/ShellPlatform.hpp"

#include <cstdlib>

namespace quorvel {

ShellPlatform ShellPlatform::make(const std::shared_ptr<macsim::SimMac>& mac, macsim::SimBundle mainBundle,
                                  std::shared_ptr<dispatch::RunLoop> runLoop) {
    const macsim::Sandbox& sandbox = mac->sandbox();
    ShellPlatform platform;
    platform.mainBundle = std::move(mainBundle);
    platform.runningApps = std::make_shared<macsim::SimRunningApps>(sandbox);
    platform.distributedCenter = std::make_shared<macsim::SimDistributedCenter>(sandbox);
    platform.application = std::make_shared<macsim::SimSharedApplication>();
    platform.alerts = std::make_shared<macsim::SimAlerts>();
    platform.files = std::make_shared<macsim::SimFiles>(sandbox, sandbox.macPath(mac->homeFolder().string()));
    platform.volumes = std::make_shared<macsim::SimVolumes>(sandbox);
    platform.security = std::make_shared<macsim::SimTranslocation>();
    platform.launcher = std::make_shared<macsim::SimLauncher>(mac);
    platform.runLoop = std::move(runLoop);
    // std::exit does not return, so no code after an exitProcess call runs; the member is a plain
    // std::function and can be replaced after make returns.
    platform.exitProcess = [](int status) { std::exit(status); };
    return platform;
}

} // namespace quorvel
