#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MacSim/RegionSettings.hpp"
#include "MacSim/Sandbox.hpp"
#include "MacSim/SimState.hpp"
#include "MacSim/Subprocess.hpp"

namespace macsim {

/// A power source as the power-source list describes it.
struct PowerSource {
    std::string type = "InternalBattery";
    std::optional<std::int64_t> currentCapacity = 100;
    std::optional<std::int64_t> maxCapacity = 100;

    bool operator==(const PowerSource&) const = default;
};

struct Display {
    std::uint32_t id = 1;
    bool builtIn = true;
    float brightness = 1.0f;

    bool operator==(const Display&) const = default;
};

/// The machine's hardware as the I/O registry, the power sources, the display list and the
/// process information report it.
struct Hardware {
    /// The root power domain's "AppleClamshellState"; none when the Mac has no lid.
    std::optional<bool> clamshellClosed = false;
    std::vector<PowerSource> powerSources{PowerSource{}};
    /// "AC Power" or "Battery Power"; none when the power-source information is missing.
    std::optional<std::string> providingPowerType = "AC Power";
    /// The online displays, in the order the display list gives them.
    std::vector<Display> displays{Display{}};
    /// Whether the private display-services library can be loaded, and the statuses its brightness
    /// getter and setter answer with (0 is success).
    bool displayServicesPresent = true;
    std::int32_t brightnessReadStatus = 0;
    std::int32_t brightnessWriteStatus = 0;
    /// The process thermal state: 0 nominal … 3 critical.
    int thermalState = 0;

    static Hardware macBook();
    static Hardware desktop();

    bool operator==(const Hardware&) const = default;
};

/// What the owner chose in System Settings for the interface: the appearance, and two of Accessibility's
/// display options.
struct DisplaySettings {
    bool darkAppearance = false;
    bool reduceMotion = false;
    bool increaseContrast = false;

    bool operator==(const DisplaySettings&) const = default;
};

/// The administrator prompt's scripted answer.
enum class PromptAnswer { accept, cancel, wrongPassword };

struct PromptRecord {
    std::string prompt;
    std::string command;

    bool operator==(const PromptRecord&) const = default;
};

/// The account that owns the simulated Mac.
struct MacOwner {
    std::string loginName = "owner";
    std::uint32_t uid = 501;
    bool isAdmin = true;

    bool operator==(const MacOwner&) const = default;
};

/// The simulated Mac: its file system in a sandbox folder, its tools (stand-ins run as real
/// processes), its owner, power domain, hardware and administrator prompt. Any thread may use it.
class SimMac {
public:
    using Owner = MacOwner;

    /// A Mac in a fresh temporary sandbox, deleted with the machine; none when no folder can be made.
    static std::shared_ptr<SimMac> makeTemporary(const Owner& owner = {});
    /// A Mac whose sandbox is the given folder (created when missing) and stays after the machine;
    /// its owner and power state are kept from an earlier run. None for an unusable folder.
    static std::shared_ptr<SimMac> open(const std::filesystem::path& root, const Owner& owner = {});
    ~SimMac();
    SimMac(const SimMac&) = delete;
    SimMac& operator=(const SimMac&) = delete;

    /// The Mac this process runs on: what the platform calls (processes, the administrator prompt,
    /// folder lookups) reach. None until one is made current.
    static std::shared_ptr<SimMac> current();
    static void setCurrent(std::shared_ptr<SimMac> mac);

    const Sandbox& sandbox() const { return box; }
    /// The state the machine's tools share with it (power flag, agents, scripted tools, calls).
    SimState& state() { return shared; }
    const SimState& state() const { return shared; }
    std::string hostPath(std::string_view path) const { return box.hostPath(path); }

    std::string loginName() const { return shared.loginName(); }
    std::uint32_t uid() const { return shared.uid(); }
    /// The owner's home folder, ~/Library and ~/Library/Application Support as host paths.
    std::filesystem::path homeFolder() const;
    std::filesystem::path libraryFolder() const;
    std::filesystem::path applicationSupportFolder() const;

    /// How a program at a Mac path starts on this machine: its host file and the environment the
    /// simulated Mac's tools need (search path, sandbox root, identity).
    struct Launch {
        std::string executable;
        std::vector<std::string> environment;
    };
    Launch launch(std::string_view macPath, bool asRoot = false) const;

    /// Runs a command under the Mac's /bin/sh, in its root folder.
    ProcessResult runShellCommand(const std::string& command, bool asRoot) const;
    /// Runs a loaded launch agent's program once, as launchd does at load and at each interval;
    /// none when no agent has that label.
    std::optional<ProcessResult> runAgent(const std::string& label) const;

    /// The root power domain's sleep-disabled flag (what pmset switches); off when it cannot be read.
    bool sleepDisabled() const { return shared.sleepDisabled().value_or(false); }
    void setSleepDisabled(bool disabled) { shared.setSleepDisabled(disabled); }
    std::optional<std::string> bootSession() const;
    void setBootSession(const std::optional<std::string>& session);

    Hardware hardware() const;
    void setHardware(const Hardware& hardware);
    void updateHardware(const std::function<void(Hardware&)>& change);
    /// Heard after each change of the hardware, on the thread that made it; none by default.
    void setHardwareObserver(std::function<void()> observer);

    /// Kept while the machine runs, as its hardware is.
    DisplaySettings displaySettings() const;
    void setDisplaySettings(const DisplaySettings& settings);
    /// Kept while the machine runs; en_US in UTC until set.
    RegionSettings regionSettings() const;
    void setRegionSettings(const RegionSettings& settings);

    void setPromptAnswer(PromptAnswer answer);
    PromptAnswer promptAnswer() const;
    /// Every administrator prompt shown, in order.
    std::vector<PromptRecord> prompts() const;
    void notePrompt(const PromptRecord& record);

private:
    SimMac(Sandbox sandbox, bool temporary);
    bool install(const Owner& owner);

    Sandbox box;
    SimState shared;
    bool temporary = false;
    mutable std::mutex lock;
    Hardware machine = Hardware::macBook();
    std::function<void()> hardwareObserver;
    DisplaySettings display;
    RegionSettings region;
    PromptAnswer answer = PromptAnswer::accept;
    std::vector<PromptRecord> shownPrompts;
};

} // namespace macsim
