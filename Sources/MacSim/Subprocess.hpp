#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace macsim {

struct ProcessResult {
    /// The exit status; the signal number when a signal ended it; -1 when it could not start.
    int status = 0;
    /// Standard output and standard error together, as written.
    std::string output;

    bool operator==(const ProcessResult&) const = default;
};

/// Runs a program to its end the way the simulated system starts its own processes (launchd's
/// agents, the administrator prompt's shell): input from the null device, output and errors in
/// one pipe, in the given folder with exactly the given environment.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment, const std::filesystem::path& folder);

} // namespace macsim
