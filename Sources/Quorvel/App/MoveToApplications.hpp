#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Quorvel/App/ShellPlatform.hpp"
#include "QuorvelCore/Support/AppLocation.hpp"
#include "QuorvelCore/Support/FileLog.hpp"
#include "QuorvelCore/Support/PlatformError.hpp"

namespace quorvel {

/// Offers, at the start of a normal launch from a disk image or a translocated place, to copy the
/// application into an Applications folder and start it from there.
class MoveToApplications {
public:
    static constexpr const char* alertTitle = "Move Quorvel to Applications?";
    static constexpr const char* alertText =
        "It’s running from the disk image. In Applications it keeps starting "
        "at login and keeps its permissions after you eject the disk image.";
    static constexpr const char* moveButton = "Move to Applications";
    static constexpr const char* notNowButton = "Not Now";
    static constexpr const char* failureTitle = "Couldn’t move Quorvel";
    static constexpr const char* failureText =
        "Drag Quorvel from the disk image to the Applications folder, then open it from there.";
    static constexpr const char* systemApplications = "/Applications";
    static constexpr const char* relaunchProgram = "/bin/sh";
    /// $0 the new place, $1 the volume to detach or the empty text, $2 this process's identifier: the
    /// script waits until this process is gone, so the new copy never meets the old one.
    static constexpr const char* relaunchScript =
        "while kill -0 \"$2\" 2>/dev/null; do sleep 0.1; done; /usr/bin/open \"$0\"; [ -n \"$1\" ] && "
        "/usr/bin/hdiutil detach \"$1\" -quiet; exit 0";
    static constexpr double quitWait = 5;
    static constexpr double quitPoll = 0.1;

    /// Returns when there is nothing to move, the owner declines or the move fails; after a move it
    /// starts the new copy and ends the process through the platform.
    static void offerIfNeeded(FileLog& log, const ShellPlatform& platform);

    /// Where the running copy lives.
    static AppLocation location(const macsim::SimBundle& mainBundle, const std::string& home);
    static AppLocation location(const ShellPlatform& platform);

    /// The mount point "/Volumes/<name>" a path lies on, or none.
    static std::optional<std::string> volume(const std::string& path);

private:
    static std::optional<std::string> originalBundlePath(const ShellPlatform& platform, AppLocation location);
    static std::variant<std::string, PlatformError> move(const std::string& source, FileLog& log,
                                                         const ShellPlatform& platform);
    static void quitOtherInstances(const ShellPlatform& platform);
    static std::optional<std::string> diskImageVolume(const std::string& path, const ShellPlatform& platform);
    static void relaunch(const std::string& destination, const std::optional<std::string>& ejecting,
                         const ShellPlatform& platform);
};

} // namespace quorvel
