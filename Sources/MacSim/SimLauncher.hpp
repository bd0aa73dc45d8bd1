#pragma once

#include <optional>
#include <string>
#include <vector>

#include "MacSim/SimError.hpp"
#include "MacSim/SimPathMap.hpp"

namespace macsim {

struct SimLaunch {
    std::string executable;
    std::vector<std::string> arguments;

    bool operator==(const SimLaunch&) const = default;
};

/// Starts programs as real processes of this machine without waiting for them, as the platform's
/// process launch does; they run on after this process ends (in a session of their own). The real
/// kernel knows nothing of the sandbox, so the launcher resolves Mac paths for it: a program that has a
/// stand-in in the sandbox runs as that stand-in, and every Mac path of a stand-in tool that appears in
/// an argument (such as "/usr/bin/open" inside a shell command) is rewritten to the stand-in's file.
/// Any other program, such as /bin/sh, is this machine's own.
class SimLauncher {
public:
    /// With `startsProcesses` false, launches are only recorded.
    explicit SimLauncher(SimPathMap paths, bool startsProcesses = true);

    // The platform's call.

    /// None once the process runs, else why it could not start.
    std::optional<SimError> launch(const std::string& executable, const std::vector<std::string>& arguments);

    // The simulated machine.

    const std::vector<SimLaunch>& launches() const { return recorded; }

private:
    std::string translated(const std::string& argument) const;

    SimPathMap paths;
    bool startsProcesses = true;
    std::vector<SimLaunch> recorded;
};

} // namespace macsim
