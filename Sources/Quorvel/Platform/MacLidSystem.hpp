#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "MacSim/CoreGraphics.hpp"
#include "MacSim/DisplayServices.hpp"
#include "MacSim/PropertyList.hpp"
#include "QuorvelCore/Lid/LidSystem.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// The two brightness entry points of the private display-services library.
struct DisplayServicesAPI {
    macsim::DisplayServicesGetBrightnessFunction getBrightness = nullptr;
    macsim::DisplayServicesSetBrightnessFunction setBrightness = nullptr;

    /// Opens the library with lazy binding and resolves both entry points; none when either
    /// fails. The library is never closed again.
    static std::optional<DisplayServicesAPI> load();
    /// The process's one instance, loaded on first use under a one-time initialisation.
    static const std::optional<DisplayServicesAPI>& shared();
};

/// Lid mode's Mac: the root power domain, the power sources, the display list and the thermal
/// state; sleep switched off and on through sudo and pmset under the sudoers rule; the built-in
/// display darkened through display services; and the crash guard, a session marker plus a
/// per-user launch agent that puts sleep back on when the application is gone. Every command is
/// bounded by a time-out. Used from one thread at a time (the lid queue, or the main thread at
/// start-up); no lock guards the saved brightness.
class MacLidSystem final : public LidSystem {
public:
    static constexpr std::string_view guardLabel = "example.quorvel.Quorvel.lid-guard";
    static constexpr std::string_view fallbackBundleIdentifier = "example.quorvel.Quorvel";

    /// `bundleIdentifier` is the application bundle's, none when it runs without one.
    explicit MacLidSystem(std::shared_ptr<FileLog> log,
                          std::optional<std::string> bundleIdentifier = std::nullopt);

    bool hasLid() override;
    bool isAdmin() override;
    bool ruleAllowsCommands() override;
    bool ruleFileExists() override;
    std::optional<bool> sleepDisabled() override;
    std::optional<std::string> setSleepDisabled(bool disabled) override;
    bool sleepNow() override;
    bool clamshellAwake() override;
    std::optional<bool> lidClosed() override;
    std::optional<BatteryReading> battery() override;
    ThermalLevel thermal() override;
    /// Restoring reports false when the saved brightness could not be set back; the saved level
    /// and its file then stay for a later attempt.
    bool setInternalDisplayDark(bool dark) override;
    void restoreSavedBrightness() override;
    bool beginGuard(Date until) override;
    void endGuard() override;
    /// Also removes what writes of the lid files cut short by a crash or a kill left behind.
    bool staleSession() override;

    /// A property of the I/O registry's root power domain; none when it or the domain is missing.
    static std::optional<macsim::PropertyList> rootDomain(std::string_view property);
    /// Whether the power-source list holds an internal battery.
    static bool hasInternalBattery();
    /// The first online display that is built in.
    static std::optional<macsim::CGDirectDisplayID> builtInDisplay();
    /// The kernel's boot session identifier; none when it cannot be read or is empty.
    static std::optional<std::string> bootSession();

    /// The files of lid mode, looked up anew for the current user each time; none when the
    /// user's folders cannot be found.
    static std::optional<std::filesystem::path> supportFolder();
    static std::optional<std::filesystem::path> markerURL();
    static std::optional<std::filesystem::path> brightnessURL();
    static std::optional<std::filesystem::path> restoredFlagURL();
    static std::optional<std::filesystem::path> agentURL();

    /// Where the brightness entry points come from: the process's one library by default.
    std::function<std::optional<DisplayServicesAPI>()> displayServices = [] {
        return DisplayServicesAPI::shared();
    };

private:
    bool restoreBrightness(const DisplayServicesAPI& api, macsim::CGDirectDisplayID display);
    /// The marker and the agent's property list, with their folders.
    std::optional<PlatformError> writeGuardFiles(Date until, const std::filesystem::path& plist);

    std::shared_ptr<FileLog> log;
    std::optional<std::string> bundleIdentifier;
    std::optional<float> savedBrightness;
};

} // namespace quorvel
