#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace macsim {

/// The pointers exec and posix_spawn take: one per text, then a null one. Valid while the texts are.
std::vector<char*> cStrings(const std::vector<std::string>& texts);

struct Spawned {
    /// The child's process id; 0 when it did not start.
    pid_t pid = 0;
    /// posix_spawn's error number; 0 when the child started.
    int error = 0;

    bool operator==(const Spawned&) const = default;
};

/// Starts a program the way the Mac starts its processes: input from the null device, output and
/// errors both on `output`, every signal at its default disposition and none blocked (whatever the
/// calling thread has), in `folder` when one is given, with exactly the given environment.
Spawned spawnProcess(const std::string& program, const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, int output,
                     const std::optional<std::filesystem::path>& folder = std::nullopt);

} // namespace macsim
