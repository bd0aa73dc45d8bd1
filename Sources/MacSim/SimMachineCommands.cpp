/*
 * Turns console commands into changes to the simulated Mac and its engine world. make creates the
 * object under a shared_ptr so that registerWith can give each console handler a weak reference; a
 * handler checks that the object still exists and that it runs on the main loop's thread before
 * calling its member. Each command changes the hardware, the session or the display settings,
 * calls keep to save through the kept machine state when one was given, and then posts what a Mac
 * would post. The lid command records what happened at the close in closedLid, so that opening the
 * lid can decide whether to post a wake.
 */
#include "MacSim/SimMachineCommands.hpp"

#include <algorithm>

#include "MacSim/ConsoleArguments.hpp"
#include "MacSim/SimConsole.hpp"

namespace macsim {

namespace {

constexpr const char* acPower = "AC Power";
constexpr const char* batteryPower = "Battery Power";

/// A Mac sleeps with its lid closed unless sleep is off or an external display on AC power keeps it
/// awake (clamshell mode).
bool sleepsWhenClosed(const SimMac& mac, const Hardware& hardware) {
    const bool external = std::any_of(hardware.displays.begin(), hardware.displays.end(),
                                      [](const Display& display) { return !display.builtIn; });
    // The Mac stays awake only with an external display and power reported as "AC Power". A power
    // type of none never equals acPower, so a Mac with no power information sleeps unless sleep is
    // off.
    return !mac.sleepDisabled() && !(external && hardware.providingPowerType == acPower);
}

bool isLocked(const SimSession& session) {
    const auto dictionary = session.copyCurrentDictionary();
    const SimValue* entry = dictionary ? dictionary->lookup(SimSession::screenIsLockedKey) : nullptr;
    // A missing dictionary, a missing key, or an entry that is not a number all read as unlocked.
    return entry && entry->number().value_or(0) != 0;
}

} // namespace

std::shared_ptr<SimMachineCommands> SimMachineCommands::make(std::shared_ptr<SimMac> mac,
                                                             SimEngineWorld world,
                                                             std::shared_ptr<dispatch::RunLoop> mainLoop,
                                                             std::shared_ptr<KeptMachineState> kept) {
    // The Private tag allows the constructor only here, so every instance is owned by a shared_ptr
    // and weak_from_this in registerWith and owner is never empty.
    return std::make_shared<SimMachineCommands>(Private(), std::move(mac), std::move(world),
                                                std::move(mainLoop), std::move(kept));
}

SimMachineCommands::SimMachineCommands(Private, std::shared_ptr<SimMac> mac, SimEngineWorld world,
                                       std::shared_ptr<dispatch::RunLoop> mainLoop,
                                       std::shared_ptr<KeptMachineState> kept)
    : mac(std::move(mac)), world(std::move(world)), mainLoop(std::move(mainLoop)), kept(std::move(kept)) {}

void SimMachineCommands::registerWith(SimConsole& console) {
    using Command = ConsoleReply (SimMachineCommands::*)(const std::vector<std::string>&);
    const std::pair<const char*, Command> commands[] = {
        {"lid", &SimMachineCommands::lid},
        {"battery", &SimMachineCommands::battery},
        {"owner", &SimMachineCommands::owner},
        {"lock", &SimMachineCommands::lock},
        {"unlock", &SimMachineCommands::unlock},
        {"access", &SimMachineCommands::access},
        {"appearance", &SimMachineCommands::appearance},
        {"display", &SimMachineCommands::display},
    };
    std::weak_ptr<SimMachineCommands> weakSelf = weak_from_this();
    for (const auto& [name, command] : commands) {
        console.registerCommand(name, [weakSelf, command](const std::vector<std::string>& arguments) {
            const auto self = weakSelf.lock();
            if (!self)
                return ConsoleReply::failed("The simulated Mac is shutting down.");
            self->mainLoop->assertMainThread();
            // Calls the member through the pointer-to-member taken from the table above.
            return ((*self).*command)(arguments);
        });
    }
}

ConsoleReply SimMachineCommands::lid(const std::vector<std::string>& arguments) {
    // Any word other than "close" counts as open.
    const bool close = arguments[0] == "close";
    const auto hardware = mac->hardware();
    if (!hardware.clamshellClosed)
        return ConsoleReply::failed("This Mac has no lid.");
    if (*hardware.clamshellClosed == close)
        return ConsoleReply::ok(close ? "The lid is already closed." : "The lid is already open.");

    mac->updateHardware([close](Hardware& machine) { machine.clamshellClosed = close; });
    keep();
    if (close) {
        // Uses the hardware snapshot taken before the update; only the lid differs, and that state
        // does not enter the sleep test.
        const bool sleeps = sleepsWhenClosed(*mac, hardware);
        // Records the sleep request count at the close. For example, closing with an external
        // display on AC gives {false, 3}; if a later sleep request raises the count to 4, opening
        // the lid counts as a wake.
        closedLid = ClosedLid{sleeps, mac->state().sleepRequests()};
        if (sleeps) {
            world.workspaceNotifications->post(willSleepNotice);
            return ConsoleReply::ok(
                "Lid closed; nothing keeps the Mac awake, so it sleeps until the lid opens.");
        }
        return ConsoleReply::ok("Lid closed; the Mac stays awake.");
    }
    // The Mac slept if it did so at the close, was sent to sleep since, or would sleep by now; a lid
    // found closed at start (kept from an earlier run) was closed with the Mac as it is now.
    const bool slept = closedLid
                           ? closedLid->slept || mac->state().sleepRequests() > closedLid->sleepRequests ||
                                 sleepsWhenClosed(*mac, hardware)
                           : sleepsWhenClosed(*mac, hardware);
    // The record is cleared, so a later open without a close goes back to the plain sleep test.
    closedLid.reset();
    if (slept) {
        world.workspaceNotifications->post(didWakeNotice);
        return ConsoleReply::ok("Lid opened; the Mac wakes.");
    }
    return ConsoleReply::ok("Lid opened.");
}

ConsoleReply SimMachineCommands::battery(const std::vector<std::string>& arguments) {
    // A percentage that cannot be read sets the charge to 0.
    const int percent = ConsoleArguments::percentage(arguments[0]).value_or(0);
    std::optional<std::string> source;
    // With a second word, "ac" selects AC power and any other word selects battery power.
    if (arguments.size() == 2)
        source = arguments[1] == "ac" ? acPower : batteryPower;

    bool hasBattery = false;
    std::optional<std::string> providing;
    mac->updateHardware([&](Hardware& machine) {
        const auto internal =
            std::find_if(machine.powerSources.begin(), machine.powerSources.end(),
                         [](const PowerSource& power) { return power.type == "InternalBattery"; });
        hasBattery = internal != machine.powerSources.end();
        if (!hasBattery)
            return;
        internal->currentCapacity = percent;
        // maxCapacity is reset to 100 so that the charge equals the percentage, whatever maximum
        // the source had before.
        internal->maxCapacity = 100;
        if (source)
            machine.providingPowerType = source;
        providing = machine.providingPowerType;
    });
    if (!hasBattery)
        return ConsoleReply::failed("This Mac has no battery.");
    // Kept only when a battery was found; without one, nothing is saved.
    keep();

    std::string text = "Battery at " + std::to_string(percent) + "%";
    // When the power type is none, no power clause is added.
    if (providing == acPower)
        text += ", on AC power";
    else if (providing == batteryPower)
        text += ", on battery power";
    return ConsoleReply::ok(text + ".");
}

ConsoleReply SimMachineCommands::owner(const std::vector<std::string>& arguments) {
    if (arguments[0] == "idle") {
        // Stops the repeating moves; the reply does not depend on whether a timer was running.
        ownerTimer.invalidate();
        return ConsoleReply::ok("The owner has left the Mac: no input from now on.");
    }
    // Moves once at once, so the owner counts as present before the first tick, which comes after
    // ownerInputInterval.
    ownerMoves();
    std::weak_ptr<SimMachineCommands> weakSelf = weak_from_this();
    // Replaces any earlier timer. The timer holds this object weakly, so it never keeps the
    // commands alive.
    ownerTimer = mainLoop->scheduleRepeating(ownerInputInterval, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->ownerMoves();
    });
    return ConsoleReply::ok("The owner uses the Mac, moving the pointer, until \"owner idle\".");
}

void SimMachineCommands::keep() {
    if (kept)
        kept->save(*mac, *world.session);
}

void SimMachineCommands::ownerMoves() {
    // A nudge back and forth: the hand is on the mouse, the pointer stays where it is.
    world.input->ownerMove(nextNudge, 0);
    // Alternates +1 and −1, so every two ticks add up to no movement.
    nextNudge = -nextNudge;
}

ConsoleReply SimMachineCommands::lock(const std::vector<std::string>&) {
    return setLocked(true);
}

ConsoleReply SimMachineCommands::unlock(const std::vector<std::string>&) {
    return setLocked(false);
}

ConsoleReply SimMachineCommands::setLocked(bool locked) {
    // When nothing changes, nothing is saved and no notice is posted.
    if (isLocked(*world.session) == locked)
        return ConsoleReply::ok(locked ? "The screen is already locked." : "The screen is already unlocked.");
    // The session says so first; the notice then tells whoever listens.
    world.session->setLocked(locked);
    keep();
    world.distributedNotifications->post(locked ? screenLockedNotice : screenUnlockedNotice);
    return ConsoleReply::ok(locked ? "The screen is locked." : "The screen is unlocked.");
}

ConsoleReply SimMachineCommands::access(const std::vector<std::string>& arguments) {
    // Any word other than "on" turns access off. Both flags are set and saved even when they
    // already had that value.
    const bool granted = arguments[0] == "on";
    world.session->setPostEventAccess(granted);
    world.session->setTrusted(granted);
    keep();
    return ConsoleReply::ok(granted ? "Accessibility access is on." : "Accessibility access is off.");
}

ConsoleReply SimMachineCommands::appearance(const std::vector<std::string>& arguments) {
    // Any word other than "dark" selects light; the word is echoed back as given, e.g. "The
    // appearance is dark."
    return setDisplaySetting(&DisplaySettings::darkAppearance, arguments[0] == "dark", "The appearance",
                             arguments[0]);
}

ConsoleReply SimMachineCommands::display(const std::vector<std::string>& arguments) {
    struct Option {
        const char* word;
        const char* name;
        bool DisplaySettings::*setting;
    };
    static constexpr Option options[] = {
        {"reduce-motion", "Reduce Motion", &DisplaySettings::reduceMotion},
        {"contrast", "Increase Contrast", &DisplaySettings::increaseContrast},
    };
    // Any first word other than "reduce-motion" selects Increase Contrast, e.g. "contrast on"
    // gives "Increase Contrast is on."
    const Option& option = arguments[0] == options[0].word ? options[0] : options[1];
    return setDisplaySetting(option.setting, arguments[1] == "on", option.name, arguments[1]);
}

ConsoleReply SimMachineCommands::setDisplaySetting(bool DisplaySettings::*setting, bool value,
                                                   const std::string& subject, const std::string& state) {
    // Works on a copy: the setting is read, changed and written back as a whole.
    auto settings = mac->displaySettings();
    if (settings.*setting == value)
        return ConsoleReply::ok(subject + " is already " + state + ".");
    settings.*setting = value;
    mac->setDisplaySettings(settings);
    keep();
    // Called only after the change has been saved.
    if (onDisplaySettingsChange)
        onDisplaySettingsChange(settings);
    return ConsoleReply::ok(subject + " is " + state + ".");
}

} // namespace macsim
