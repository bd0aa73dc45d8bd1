#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuorvelCore/Support/AppLocation.hpp"

namespace quorvel {

/// The system calls the application model makes itself, beside the engine's and lid mode's
/// protocols and the shortcut, login-item, notification and workspace services. Main thread only.
class AppSystem {
public:
    using ActivityToken = std::uint64_t;

    /// NSActivityUserInitiated, which includes keeping idle system sleep off.
    static constexpr std::uint64_t activityUserInitiated = 0x00FFFFFF;
    static constexpr const char* appearanceAqua = "NSAppearanceNameAqua";
    static constexpr const char* appearanceDarkAqua = "NSAppearanceNameDarkAqua";

    virtual ~AppSystem() = default;

    /// Whether a file exists at a path of the Mac.
    virtual bool fileExists(const std::string& macPath) = 0;

    virtual bool preflightPostEventAccess() = 0;
    virtual bool isProcessTrusted() = 0;
    /// The system may show its own request.
    virtual void requestPostEventAccess() = 0;

    virtual ActivityToken beginActivity(std::uint64_t options, const std::string& reason) = 0;
    virtual void endActivity(ActivityToken token) = 0;

    /// Calls the handler on the main thread each time the Mac wakes from sleep, for good.
    virtual void observeWake(std::function<void()> handler) = 0;
    /// The bundle identifiers of the running applications, in the workspace's order; none for one
    /// without an identifier.
    virtual std::vector<std::optional<std::string>> runningBundleIdentifiers() = 0;
    /// The application object's appearance by name; none follows the system's.
    virtual void setAppearance(const std::optional<std::string>& name) = 0;

    /// The main bundle's identifier; none for a bare executable.
    virtual std::optional<std::string> bundleIdentifier() = 0;
    /// Where the running copy lives.
    virtual AppLocation location() = 0;
    /// The owner's preferred languages, most preferred first.
    virtual std::vector<std::string> preferredLanguages() = 0;

    /// Whether the root power domain reports a clamshell state.
    virtual bool hasClamshellState() = 0;
    virtual bool hasInternalBattery() = 0;
    /// The root power domain's sleep-disabled flag on the calling thread; none when unreadable.
    virtual std::optional<bool> readSleepDisabled() = 0;
};

} // namespace quorvel
