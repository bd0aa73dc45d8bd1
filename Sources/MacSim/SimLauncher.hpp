#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/SimError.hpp"
#include "MacSim/SimMac.hpp"

namespace macsim {

struct SimLaunch {
    std::string executable;
    std::vector<std::string> arguments;

    bool operator==(const SimLaunch&) const = default;
};

/// Starts a program of the simulated Mac as a real process without waiting for it, as the platform's
/// process launch does: the program at its Mac path (so /bin/sh is the Mac's shell, which moves the
/// Mac paths of its command into the sandbox), in the machine's environment, in a session of its
/// own so it runs on after this process ends.
class SimLauncher {
public:
    /// With `startsProcesses` false, launches are only recorded.
    explicit SimLauncher(std::shared_ptr<const SimMac> mac, bool startsProcesses = true);

    // The platform's call.

    /// None once the process runs, else why it could not start.
    std::optional<SimError> launch(const std::string& executable, const std::vector<std::string>& arguments);

    // The simulated machine.

    const std::vector<SimLaunch>& launches() const { return recorded; }

private:
    std::shared_ptr<const SimMac> mac;
    bool startsProcesses = true;
    std::vector<SimLaunch> recorded;
};

} // namespace macsim
