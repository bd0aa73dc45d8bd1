#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/RunLoop.hpp"
#include "Dispatch/Timer.hpp"
#include "MacSim/ConsoleProtocol.hpp"
#include "MacSim/KeptMachineState.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "MacSim/SimMac.hpp"

namespace macsim {

class SimConsole;

/// The owner's hands on the simulated machine as console commands: the lid, the power source, the
/// owner's presence, the screen lock, Accessibility access, the appearance and the display options.
/// Each changes the machine where the application reads it (the Mac's hardware, the engine's session
/// and input, the window server) and posts what a Mac posts. Main thread only.
/// Given the Mac's kept state, each command keeps what it changed there, so the next start of an
/// application finds the Mac as the owner left it.
class SimMachineCommands : public std::enable_shared_from_this<SimMachineCommands> {
    struct Private {
        explicit Private() = default;
    };

public:
    /// How often an owner who uses the Mac moves the pointer.
    static constexpr double ownerInputInterval = 0.5;
    static constexpr const char* screenLockedNotice = "com.apple.screenIsLocked";
    static constexpr const char* screenUnlockedNotice = "com.apple.screenIsUnlocked";
    static constexpr const char* willSleepNotice = "NSWorkspaceWillSleepNotification";
    static constexpr const char* didWakeNotice = "NSWorkspaceDidWakeNotification";

    static std::shared_ptr<SimMachineCommands> make(std::shared_ptr<SimMac> mac, SimEngineWorld world,
                                                    std::shared_ptr<dispatch::RunLoop> mainLoop,
                                                    std::shared_ptr<KeptMachineState> kept = nullptr);
    SimMachineCommands(Private, std::shared_ptr<SimMac> mac, SimEngineWorld world,
                       std::shared_ptr<dispatch::RunLoop> mainLoop, std::shared_ptr<KeptMachineState> kept);

    /// Registers lid, battery, owner, lock, unlock, access, appearance and display; the handlers hold
    /// this object weakly.
    void registerWith(SimConsole& console);

    bool ownerIsActive() const { return ownerTimer.isValid(); }

    /// Told each change of the display settings once the Mac keeps it; the window server shows it.
    std::function<void(const DisplaySettings&)> onDisplaySettingsChange;

private:
    // The commands. The console hands them only arguments its table says they take.

    /// `open` or `close`. A lid that closes with sleep allowed and no external display on AC power
    /// puts the Mac to sleep, and opening it wakes the Mac; so does opening a lid found closed at start.
    ConsoleReply lid(const std::vector<std::string>& arguments);
    /// A percentage of the internal battery's charge (0 to 100), and which source powers the Mac now:
    /// `ac` or `battery` (the current one when left out).
    ConsoleReply battery(const std::vector<std::string>& arguments);
    /// `active`: the owner uses the Mac from now on, moving the pointer all the time, until `idle`:
    /// no input from then on.
    ConsoleReply owner(const std::vector<std::string>& arguments);
    ConsoleReply lock(const std::vector<std::string>& arguments);
    ConsoleReply unlock(const std::vector<std::string>& arguments);
    /// `on` or `off`: post-event access and accessibility trust together.
    ConsoleReply access(const std::vector<std::string>& arguments);
    /// `light` or `dark`: the system's appearance.
    ConsoleReply appearance(const std::vector<std::string>& arguments);
    /// `reduce-motion` or `contrast`, then `on` or `off`: Reduce Motion or Increase Contrast.
    ConsoleReply display(const std::vector<std::string>& arguments);

    /// What the Mac did when the lid closed.
    struct ClosedLid {
        bool slept = false;
        int sleepRequests = 0;
    };

    ConsoleReply setLocked(bool locked);
    /// "<subject> is <state>.", or "is already" when the Mac had it so.
    ConsoleReply setDisplaySetting(bool DisplaySettings::*setting, bool value, const std::string& subject,
                                   const std::string& state);
    void ownerMoves();
    /// Keeps what the Mac holds now, when it is given its kept state.
    void keep();

    std::shared_ptr<SimMac> mac;
    SimEngineWorld world;
    std::shared_ptr<dispatch::RunLoop> mainLoop;
    std::shared_ptr<KeptMachineState> kept;
    dispatch::Timer ownerTimer;
    double nextNudge = 1;
    std::optional<ClosedLid> closedLid;
};

} // namespace macsim
