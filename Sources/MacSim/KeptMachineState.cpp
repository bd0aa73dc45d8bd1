/*
 * Keeps chosen settings of a simulated Mac across processes in a property-list XML file in the
 * Mac's state folder. save gathers the display settings, hardware and session into
 * KeptMachineValues, writes those that are set as a dictionary through KeptFile, and skips the
 * write when the bytes equal the last ones saved. restore reads the file, checks every entry, and
 * applies only what this Mac has. keepHardwareChanges installs a hardware observer on the Mac that
 * calls save. A mutex guards the file and the last saved bytes; restore releases it before
 * changing the Mac, since that change can call save.
 */
#include "MacSim/KeptMachineState.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MacSim/PropertyList.hpp"

namespace macsim {

namespace {

/// What the file holds; a part it leaves out stays as the Mac has it.
struct KeptMachineValues {
    std::optional<bool> darkAppearance;
    std::optional<bool> reduceMotion;
    std::optional<bool> increaseContrast;
    std::optional<bool> lidClosed;
    // Percent, 0 to 100, of the internal battery's maximum capacity.
    std::optional<std::int64_t> batteryCharge;
    // One of powerSourceNames; other text fails the check in keptMachineValues.
    std::optional<std::string> powerSource;
    /// The built-in display's brightness, in millionths.
    std::optional<std::int64_t> brightness;
    // The session's screen lock, event-posting access and accessibility trust, read from and given
    // back to the session.
    std::optional<bool> screenLocked;
    std::optional<bool> postEventAccess;
    std::optional<bool> trusted;
};

// Every boolean entry with its file key; both reading and saving walk this table, so a flag added
// here is kept both ways.
constexpr std::pair<const char*, std::optional<bool> KeptMachineValues::*> keptFlags[] = {
    {"DarkAppearance", &KeptMachineValues::darkAppearance},
    {"ReduceMotion", &KeptMachineValues::reduceMotion},
    {"IncreaseContrast", &KeptMachineValues::increaseContrast},
    {"LidClosed", &KeptMachineValues::lidClosed},
    {"ScreenLocked", &KeptMachineValues::screenLocked},
    {"PostEventAccess", &KeptMachineValues::postEventAccess},
    {"AccessibilityTrusted", &KeptMachineValues::trusted},
};
constexpr const char* batteryChargeKey = "BatteryCharge";
constexpr const char* powerSourceKey = "PowerSource";
constexpr const char* brightnessKey = "BuiltInDisplayBrightness";
// Brightness from 0 to 1 is kept as an integer in millionths: 0.75 is saved as 750000 and read
// back as 0.75.
constexpr std::int64_t brightnessScale = 1000000;
// The only power-source texts that are saved or accepted back.
constexpr const char* powerSourceNames[] = {"AC Power", "Battery Power"};

// First power source typed "InternalBattery", or null; the pointer points into the vector, so it
// holds only while the sources are not changed.
PowerSource* internalBattery(Hardware& hardware) {
    const auto found =
        std::find_if(hardware.powerSources.begin(), hardware.powerSources.end(),
                     [](const PowerSource& source) { return source.type == "InternalBattery"; });
    return found == hardware.powerSources.end() ? nullptr : &*found;
}

// First display marked built in, or null when no display is.
Display* builtInDisplay(Hardware& hardware) {
    const auto found = std::find_if(hardware.displays.begin(), hardware.displays.end(),
                                    [](const Display& display) { return display.builtIn; });
    return found == hardware.displays.end() ? nullptr : &*found;
}

/// None when the file holds anything the Mac could not have kept.
std::optional<KeptMachineValues> keptMachineValues(const PropertyList& root) {
    // Any wrong kind or out-of-range value rejects the whole file, so restore sets it aside
    // instead of applying part of it; a missing key just stays unset.
    if (root.kind != PropertyList::Kind::dictionary)
        return std::nullopt;
    KeptMachineValues values;
    for (const auto& [key, flag] : keptFlags) {
        if (const PropertyList* entry = root.find(key)) {
            if (entry->kind != PropertyList::Kind::boolean)
                return std::nullopt;
            values.*flag = entry->boolean;
        }
    }
    if (const PropertyList* charge = root.find(batteryChargeKey)) {
        // Only 0 to 100 inclusive, the range currentValues clamps to.
        if (charge->kind != PropertyList::Kind::integer || charge->integer < 0 || charge->integer > 100)
            return std::nullopt;
        values.batteryCharge = charge->integer;
    }
    if (const PropertyList* source = root.find(powerSourceKey)) {
        if (source->kind != PropertyList::Kind::string ||
            std::none_of(std::begin(powerSourceNames), std::end(powerSourceNames),
                         [&](const char* name) { return source->string == name; }))
            return std::nullopt;
        values.powerSource = source->string;
    }
    if (const PropertyList* brightness = root.find(brightnessKey)) {
        if (brightness->kind != PropertyList::Kind::integer || brightness->integer < 0 ||
            brightness->integer > brightnessScale)
            return std::nullopt;
        values.brightness = brightness->integer;
    }
    return values;
}

KeptMachineValues currentValues(const SimMac& mac, const SimSession& session) {
    KeptMachineValues values;
    const auto display = mac.displaySettings();
    values.darkAppearance = display.darkAppearance;
    values.reduceMotion = display.reduceMotion;
    values.increaseContrast = display.increaseContrast;
    auto hardware = mac.hardware();
    values.lidClosed = hardware.clamshellClosed;
    // Charge is current over maximum as a whole percent, truncated: 45 of 60 gives 75, 59 of 60
    // gives 98; a missing or zero maximum leaves it unset rather than dividing by zero.
    if (const PowerSource* battery = internalBattery(hardware);
        battery && battery->currentCapacity && battery->maxCapacity && *battery->maxCapacity > 0)
        values.batteryCharge =
            std::clamp<std::int64_t>(*battery->currentCapacity * 100 / *battery->maxCapacity, 0, 100);
    values.powerSource = hardware.providingPowerType;
    // A brightness outside 0 to 1 is not kept, since keptMachineValues would then reject the whole
    // file; inside, it is rounded, so 0.5 becomes 500000.
    if (const Display* display = builtInDisplay(hardware);
        display && display->brightness >= 0 && display->brightness <= 1)
        values.brightness = std::llround(static_cast<double>(display->brightness) * brightnessScale);
    const auto dictionary = session.copyCurrentDictionary();
    // Locked only when the session dictionary has the key with a nonzero number; no dictionary, no
    // key or a value that is not a number all save as unlocked.
    const SimValue* locked = dictionary ? dictionary->lookup(SimSession::screenIsLockedKey) : nullptr;
    values.screenLocked = locked && locked->number().value_or(0) != 0;
    values.postEventAccess = session.preflightPostEventAccess();
    values.trusted = session.isProcessTrusted();
    return values;
}

} // namespace

// The file's full path also names it in reports, and the fallback text says what a damaged or
// unreadable file means for the Mac.
KeptMachineState::KeptMachineState(const SimMac& mac, StoreReports reports)
    : file(mac.sandbox().stateFolder() / fileName, (mac.sandbox().stateFolder() / fileName).string(),
           "the Mac starts as new", std::move(reports)) {}

void KeptMachineState::restore(SimMac& mac, const SimEngineWorld& world) {
    std::optional<KeptMachineValues> values;
    {
        // Not held while the Mac changes: its observer may save.
        std::lock_guard guard(lock);
        const auto text = file.read();
        // No file, or one KeptFile could not read, leaves the Mac as it is.
        if (!text)
            return;
        const auto root = PropertyList::fromXml(*text);
        values = root ? keptMachineValues(*root) : std::nullopt;
        // Text that is not a property list, or that holds any rejected entry, is set aside as a
        // whole.
        if (!values) {
            file.setAside();
            return;
        }
    }
    // A setting the file leaves out keeps the Mac's current value through value_or.
    auto display = mac.displaySettings();
    display.darkAppearance = values->darkAppearance.value_or(display.darkAppearance);
    display.reduceMotion = values->reduceMotion.value_or(display.reduceMotion);
    display.increaseContrast = values->increaseContrast.value_or(display.increaseContrast);
    mac.setDisplaySettings(display);
    mac.updateHardware([&](Hardware& hardware) {
        // Only what this Mac has: a lid and a battery.
        if (values->lidClosed && hardware.clamshellClosed)
            hardware.clamshellClosed = values->lidClosed;
        // The saved percent becomes the current capacity over a maximum of 100, so 75 restores as
        // 75 of 100 whatever the capacities were before.
        if (PowerSource* battery = internalBattery(hardware); battery && values->batteryCharge) {
            battery->currentCapacity = values->batteryCharge;
            battery->maxCapacity = 100;
        }
        // The providing type is set even on a Mac without a battery; only the two known names get
        // this far.
        if (values->powerSource)
            hardware.providingPowerType = values->powerSource;
        // Back from millionths: 800000 becomes 0.8f.
        if (Display* display = builtInDisplay(hardware); display && values->brightness)
            display->brightness =
                static_cast<float>(static_cast<double>(*values->brightness) / brightnessScale);
    });
    // Session values are applied only when the file has them.
    if (values->screenLocked)
        world.session->setLocked(*values->screenLocked);
    if (values->postEventAccess)
        world.session->setPostEventAccess(*values->postEventAccess);
    if (values->trusted)
        world.session->setTrusted(*values->trusted);
}

void KeptMachineState::save(const SimMac& mac, const SimSession& session) {
    // Held from the reading on, so that of two threads' saves the later state is the one kept.
    std::lock_guard guard(lock);
    const auto values = currentValues(mac, session);
    std::vector<std::pair<std::string, PropertyList>> entries;
    // Flags that are unset are left out of the dictionary.
    for (const auto& [key, flag] : keptFlags) {
        if (const auto value = values.*flag)
            entries.emplace_back(key, PropertyList::flag(*value));
    }
    if (values.batteryCharge)
        entries.emplace_back(batteryChargeKey, PropertyList::number(*values.batteryCharge));
    // A providing type other than the two known names is not written, since keptMachineValues
    // would reject the whole file for it.
    if (values.powerSource && std::any_of(std::begin(powerSourceNames), std::end(powerSourceNames),
                                          [&](const char* name) { return *values.powerSource == name; }))
        entries.emplace_back(powerSourceKey, PropertyList::text(*values.powerSource));
    if (values.brightness)
        entries.emplace_back(brightnessKey, PropertyList::number(*values.brightness));
    std::string bytes = PropertyList::dict(std::move(entries)).xml();
    // Equal bytes skip the write, so observer calls that change nothing kept touch no file.
    if (bytes == saved)
        return;
    // A save that fails is told by the file, and tried again at the next; the Mac holds the change
    // while the application runs.
    if (file.save(bytes))
        saved = std::move(bytes);
}

void KeptMachineState::keepHardwareChanges(const std::shared_ptr<KeptMachineState>& kept,
                                           const std::shared_ptr<SimMac>& mac,
                                           const std::shared_ptr<SimSession>& session) {
    // All weak: the Mac holds the observer, and nothing it names may outlive its owner through it.
    mac->setHardwareObserver(
        [weakKept = std::weak_ptr(kept), weakMac = std::weak_ptr(mac), weakSession = std::weak_ptr(session)] {
            // All three are locked for the call; when any is gone, the change is not saved.
            const auto store = weakKept.lock();
            const auto current = weakMac.lock();
            const auto state = weakSession.lock();
            if (store && current && state)
                store->save(*current, *state);
        });
}

} // namespace macsim
