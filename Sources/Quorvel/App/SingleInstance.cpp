#include "Quorvel/App/SingleInstance.hpp"

#include "QuorvelCore/Support/ProductName.hpp"

namespace quorvel {

const std::string& SingleInstance::showRequest() {
    static const std::string name = std::string(bundleIdentifier) + ".show";
    return name;
}

bool SingleInstance::handOverToRunningInstance(FileLog& log, const ShellPlatform& platform) {
    const auto& identifier = platform.mainBundle.bundleIdentifier;
    if (!identifier)
        return false;
    macsim::ProcessID self = platform.runningApps->currentProcessIdentifier();
    for (const auto& other : platform.runningApps->runningApplications(*identifier)) {
        // The list is in launch order. A copy listed after this one is launching too and asks this
        // one (or one before it), so two copies that start together never both give way.
        if (other.processIdentifier == self)
            break;
        if (other.isTerminated)
            continue;
        platform.distributedCenter->postNotificationName(showRequest(), *identifier, true);
        platform.runningApps->activate(other.processIdentifier);
        log.info(std::string(productDisplayName) + " is already running (pid " +
                 std::to_string(other.processIdentifier) + "); asked it to show its window.");
        return true;
    }
    return false;
}

} // namespace quorvel
