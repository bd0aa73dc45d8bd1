#include "Quorvel/App/ShellPlatform.hpp"

#include <cstdlib>

namespace quorvel {

ShellPlatform ShellPlatform::make(const macsim::SimPathMap& paths, macsim::SimBundle mainBundle,
                                  const std::string& home, std::shared_ptr<dispatch::RunLoop> runLoop) {
    ShellPlatform platform;
    platform.mainBundle = std::move(mainBundle);
    platform.runningApps = std::make_shared<macsim::SimRunningApps>(paths);
    platform.distributedCenter = std::make_shared<macsim::SimDistributedCenter>(paths);
    platform.application = std::make_shared<macsim::SimSharedApplication>();
    platform.alerts = std::make_shared<macsim::SimAlerts>();
    platform.files = std::make_shared<macsim::SimFiles>(paths, home);
    platform.volumes = std::make_shared<macsim::SimVolumes>(paths);
    platform.security = std::make_shared<macsim::SimTranslocation>();
    platform.launcher = std::make_shared<macsim::SimLauncher>(paths);
    platform.runLoop = std::move(runLoop);
    platform.exitProcess = [](int status) { std::exit(status); };
    return platform;
}

} // namespace quorvel
