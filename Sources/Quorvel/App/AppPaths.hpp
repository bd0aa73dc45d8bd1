#pragma once

#include <filesystem>
#include <string>

#include "MacSim/SimBundle.hpp"

namespace quorvel {

/// The application's version texts, from the main bundle's information entries.
struct AppPaths {
    /// For the log: the short version with the build in parentheses, such as "2.1 (57)"; "0.0.0"
    /// stands in for a missing short version.
    static std::string version(const macsim::SimBundle& mainBundle);
    /// For the update user agent and the feedback page: the short version, or the empty text.
    static std::string shortVersion(const macsim::SimBundle& mainBundle);
    /// The bundle's Contents/Resources beside the running executable (Contents/MacOS/Quorvel), on
    /// the host's file system.
    static std::filesystem::path resourcesFolder();
};

} // namespace quorvel
