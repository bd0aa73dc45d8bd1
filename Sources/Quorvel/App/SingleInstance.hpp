#pragma once

#include <string>
#include <string_view>

#include "Quorvel/App/ShellPlatform.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// Only one copy of the application runs for a user: a second launch asks the running copy to show
/// itself and ends.
struct SingleInstance {
    /// The application's bundle identifier; the running copy observes the show request from it.
    static constexpr std::string_view bundleIdentifier = "example.quorvel.Quorvel";

    /// The distributed notification "example.quorvel.Quorvel.show".
    static const std::string& showRequest();

    /// True when another copy with this bundle's identifier, launched before this one, runs and was
    /// asked to show itself (the caller then exits with status 0); false when this process is the only
    /// or the first copy, or has no bundle identifier.
    static bool handOverToRunningInstance(FileLog& log, const ShellPlatform& platform);
};

} // namespace quorvel
