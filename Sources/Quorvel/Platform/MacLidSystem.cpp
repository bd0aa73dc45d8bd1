/*
 * Does lid mode's system work on the Mac. It reads the lid, battery, power source and thermal
 * state, toggles pmset's disablesleep through non-interactive sudo, darkens and restores the
 * built-in display through DisplayServices functions loaded at run time, and installs a launchd
 * agent as a guard. The saved brightness lives both in savedBrightness and in a file in the
 * support folder, so a session that crashed can be undone at the next launch by
 * restoreSavedBrightness. beginGuard writes a marker holding this process's ID, the end date and
 * the boot session, plus an agent plist that runs a guard script every 30 seconds; endGuard
 * unloads the agent and removes these files. staleSession, asked at launch, clears leftover
 * temporaries and lets LidScripts judge whether the marker belongs to a session that is gone.
 */
#include "Quorvel/Platform/MacLidSystem.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

#include "MacSim/Foundation.hpp"
#include "MacSim/IOKit.hpp"
#include "Quorvel/Platform/LidRule.hpp"
#include "Quorvel/Platform/Shell.hpp"
#include "QuorvelCore/Lid/LidScripts.hpp"
#include "QuorvelCore/Support/FileIO.hpp"
#include "QuorvelCore/Support/Numeric.hpp"
#include "QuorvelCore/Support/ProductName.hpp"
#include "QuorvelCore/Support/Utf8.hpp"

namespace quorvel {

namespace {

namespace fs = std::filesystem;
using macsim::PropertyList;

constexpr const char* displayServicesLibrary =
    "/System/Library/PrivateFrameworks/DisplayServices.framework/DisplayServices";

// dsmemberutil, sudo -l and launchctl answer at once; sudo with pmset and a sleep request may
// take the power manager a while.
constexpr double quickCommandTimeout = 5;
constexpr double sleepCommandTimeout = 15;
// At most 16 online displays are read; any beyond that are not seen by clamshellAwake or
// builtInDisplay.
constexpr std::uint32_t maxDisplays = 16;

constexpr const char* noDisplayServicesText =
    "The built-in display's brightness cannot be changed on this Mac (no built-in display online, or "
    "DisplayServices is missing).";

/// A registry value that is a number, as a Bool.
std::optional<bool> asBool(const std::optional<PropertyList>& value) {
    // A boolean passes as it is and an integer counts as true when nonzero; a string, any other
    // kind or a missing value gives none.
    if (value && value->kind == PropertyList::Kind::boolean)
        return value->boolean;
    if (value && value->kind == PropertyList::Kind::integer)
        return value->integer != 0;
    return std::nullopt;
}

bool isText(const PropertyList* value, std::string_view text) {
    return value && value->kind == PropertyList::Kind::string && value->string == text;
}

std::optional<std::int64_t> asInteger(const PropertyList* value) {
    if (value && value->kind == PropertyList::Kind::integer)
        return value->integer;
    return std::nullopt;
}

/// A command's words: split at blanks, empty pieces dropped.
std::vector<std::string> words(std::string_view command) {
    std::vector<std::string> result;
    std::size_t start = 0;
    // Loops while start <= size so the last word, which has no blank after it, is still taken;
    // "pmset  -a" yields "pmset" and "-a", and the empty piece between the two blanks is dropped.
    while (start <= command.size()) {
        const auto end = std::min(command.find(' ', start), command.size());
        if (end > start)
            result.emplace_back(command.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

/// The shortest decimal text that reads back as the same float, with ".0" on whole numbers.
std::string brightnessText(float level) {
    std::array<char, 48> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), level, std::chars_format::general);
    // On a to_chars error the text is empty.
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    // General format prints 1 as "1" and 0.5 as "0.5"; only text with neither a point nor an
    // exponent gets ".0", so 1 becomes "1.0" and 1e+10 is left alone.
    if (text.find_first_not_of("-0123456789") == std::string::npos)
        text += ".0";
    return text;
}

/// The whole text as a float; none for anything else, including infinities and not-a-number.
std::optional<float> brightnessValue(std::string_view text) {
    float level = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), level);
    // from_chars must consume the whole text, so "0.5x" and " 0.5" give none; "inf" and "nan"
    // parse but are then refused by isfinite.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(level))
        return std::nullopt;
    return level;
}

std::string guiDomain() {
    return "gui/" + std::to_string(macsim::getuid());
}

std::string guardServiceTarget() {
    return guiDomain() + "/" + std::string(MacLidSystem::guardLabel);
}

std::optional<PlatformError> createFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return error ? std::optional(PlatformError::fromErrorCode(error)) : std::nullopt;
}

} // namespace

std::optional<DisplayServicesAPI> DisplayServicesAPI::load() {
    // The private framework is opened by absolute path; if it cannot be opened, or either function
    // is missing, the result is none.
    void* library = macsim::dlopen(displayServicesLibrary, RTLD_LAZY);
    if (!library)
        return std::nullopt;
    const auto get = reinterpret_cast<macsim::DisplayServicesGetBrightnessFunction>(
        macsim::dlsym(library, "DisplayServicesGetBrightness"));
    const auto set = reinterpret_cast<macsim::DisplayServicesSetBrightnessFunction>(
        macsim::dlsym(library, "DisplayServicesSetBrightness"));
    if (!get || !set)
        return std::nullopt;
    return DisplayServicesAPI{get, set};
}

const std::optional<DisplayServicesAPI>& DisplayServicesAPI::shared() {
    // Loaded once on first use and kept for the life of the process; a failed load stays none.
    static const std::optional<DisplayServicesAPI> api = load();
    return api;
}

MacLidSystem::MacLidSystem(std::shared_ptr<FileLog> log, std::optional<std::string> bundleIdentifier)
    : log(std::move(log)), bundleIdentifier(std::move(bundleIdentifier)) {}

bool MacLidSystem::hasLid() {
    // Passes two facts to LidDetection::isLaptop: whether the root domain has a clamshell state at
    // all, and whether an internal battery is listed.
    return LidDetection::isLaptop(rootDomain("AppleClamshellState").has_value(), hasInternalBattery());
}

bool MacLidSystem::isAdmin() {
    const auto result =
        Shell::run("/usr/bin/dsmemberutil", {"checkmembership", "-U", macsim::NSUserName(), "-G", "admin"},
                   quickCommandTimeout);
    // Admin only when dsmemberutil exits 0 and its output says the user is a member; any other
    // status or output counts as not admin.
    return result.status == 0 && result.output.find("is a member") != std::string::npos;
}

bool MacLidSystem::ruleAllowsCommands() {
    for (const auto& command : LidRule::commands()) {
        // -n makes sudo fail rather than ask for a password, and -l followed by a command asks
        // whether that command is allowed; every rule command must pass, and the first refusal
        // returns false.
        std::vector<std::string> arguments{"-n", "-l"};
        for (auto& word : words(command))
            arguments.push_back(std::move(word));
        if (Shell::run("/usr/bin/sudo", arguments, quickCommandTimeout).status != 0)
            return false;
    }
    return true;
}

bool MacLidSystem::ruleFileExists() {
    return macsim::fileExistsAtPath(LidRule::ruleFile);
}

std::optional<bool> MacLidSystem::sleepDisabled() {
    return asBool(rootDomain("SleepDisabled"));
}

std::optional<std::string> MacLidSystem::setSleepDisabled(bool disabled) {
    const auto result =
        Shell::run("/usr/bin/sudo", {"-n", "/usr/bin/pmset", "-a", "disablesleep", disabled ? "1" : "0"},
                   sleepCommandTimeout);
    // On failure the message is the command's output, or the exit status when it printed nothing.
    if (result.status == 0)
        return std::nullopt;
    if (!result.output.empty())
        return result.output;
    return "sudo exited with " + std::to_string(result.status);
}

bool MacLidSystem::sleepNow() {
    return Shell::run("/usr/bin/pmset", {"sleepnow"}, sleepCommandTimeout).status == 0;
}

bool MacLidSystem::clamshellAwake() {
    std::array<macsim::CGDirectDisplayID, maxDisplays> displays{};
    std::uint32_t count = 0;
    // Needs a successful display query, at least one online display that is not built in, and the
    // Mac on AC power; an empty list makes all_of true, so it too gives false.
    if (macsim::CGGetOnlineDisplayList(maxDisplays, displays.data(), &count) != macsim::kCGErrorSuccess)
        return false;
    // count is capped at the array size in case the system reports more displays than were read.
    const auto listed = displays.begin() + std::min(count, maxDisplays);
    if (std::all_of(displays.begin(), listed, macsim::CGDisplayIsBuiltin))
        return false;
    const auto info = macsim::IOPSCopyPowerSourcesInfo();
    return info && macsim::IOPSGetProvidingPowerSourceType(*info) == "AC Power";
}

std::optional<bool> MacLidSystem::lidClosed() {
    return asBool(rootDomain("AppleClamshellState"));
}

std::optional<BatteryReading> MacLidSystem::battery() {
    const auto info = macsim::IOPSCopyPowerSourcesInfo();
    if (!info)
        return std::nullopt;
    const bool onBattery = macsim::IOPSGetProvidingPowerSourceType(*info) == "Battery Power";
    // The first internal battery with integer current and max capacities and a positive max
    // decides; other sources are skipped, and none is returned when no source qualifies.
    for (const auto source : macsim::IOPSCopyPowerSourcesList(*info)) {
        const auto* description = macsim::IOPSGetPowerSourceDescription(*info, source);
        if (!description || !isText(description->find("Type"), "InternalBattery"))
            continue;
        const auto current = asInteger(description->find("Current Capacity"));
        const auto maximum = asInteger(description->find("Max Capacity"));
        if (!current || !maximum || *maximum <= 0)
            continue;
        // Divided first, then scaled: 57 of 200 is 28.499999… and so 28.
        const double percent = static_cast<double>(*current) / static_cast<double>(*maximum) * 100;
        return BatteryReading{saturatingInt64(std::round(percent)), onBattery};
    }
    return std::nullopt;
}

ThermalLevel MacLidSystem::thermal() {
    const int state = macsim::thermalState();
    // Any raw state at or above critical's value maps to critical; a state for which thermalLevel
    // gives no level falls back to nominal.
    if (state >= rawValue(ThermalLevel::critical))
        return ThermalLevel::critical;
    return thermalLevel(state).value_or(ThermalLevel::nominal);
}

bool MacLidSystem::setInternalDisplayDark(bool dark) {
    // Both the loaded functions and a built-in display are needed; the display is looked up only
    // once the functions are present, and an absent displayServices member skips the load.
    const auto api = displayServices ? displayServices() : std::nullopt;
    const auto display = api ? builtInDisplay() : std::nullopt;
    if (!api || !display) {
        log->warn(noDisplayServicesText);
        return false;
    }
    if (!dark)
        return restoreBrightness(*api, *display);

    // Darkening reads the current level and saves it in memory and on disk before setting 0, so
    // both restoreBrightness and a restore after a crash can bring it back; a failed read leaves
    // the display untouched.
    float level = 0;
    if (const auto status = api->getBrightness(*display, &level); status != 0) {
        log->warn("Could not read the built-in display's brightness (" + std::to_string(status) +
                  "), so it is left as it is.");
        return false;
    }
    savedBrightness = level;
    const auto file = brightnessURL();
    // A missing support folder is reported as ENOENT; a failed save only raises a warning, and the
    // display is still darkened.
    const auto failure = file ? writeFileAtomically(*file, brightnessText(level))
                              : std::optional(PlatformError::fromErrno(ENOENT));
    if (failure) {
        const std::string sentence =
            "Could not save the display brightness to a file; after a crash it would not come back by itself";
        log->warn(sentence + " (" + failure->description + ").");
    }
    if (const auto status = api->setBrightness(*display, 0); status != 0) {
        log->warn("macOS refused to turn the built-in display's brightness down (" + std::to_string(status) +
                  ").");
        return false;
    }
    return true;
}

bool MacLidSystem::restoreBrightness(const DisplayServicesAPI& api, macsim::CGDirectDisplayID display) {
    // With nothing saved there is nothing to set, and the call still succeeds and removes the
    // file.
    if (savedBrightness) {
        if (const auto status = api.setBrightness(display, *savedBrightness); status != 0) {
            log->warn("macOS refused to restore the built-in display's brightness (" +
                      std::to_string(status) + ").");
            // The display is still dark: the level and its file stay, so a later restore can set it back.
            return false;
        }
        savedBrightness.reset();
    }
    if (const auto file = brightnessURL()) {
        // Removal errors are ignored, including a file that is already gone.
        std::error_code ignored;
        fs::remove(*file, ignored);
    }
    return true;
}

void MacLidSystem::restoreSavedBrightness() {
    const auto file = brightnessURL();
    const auto text = file ? readWholeFile(*file) : std::nullopt;
    // A missing file, invalid UTF-8, or text that is not exactly one finite float restores
    // nothing.
    if (!text || !Utf8::isValid(*text))
        return;
    const auto level = brightnessValue(*text);
    if (!level)
        return;
    // The level goes into savedBrightness, so restoreBrightness, reached through
    // setInternalDisplayDark(false), sets it and deletes the file on success.
    savedBrightness = *level;
    if (setInternalDisplayDark(false))
        log->info("Restored the built-in display's brightness saved by the earlier lid session.");
}

bool MacLidSystem::beginGuard(Date until) {
    const auto plist = agentURL();
    // Without an agent path nothing is written and ENOENT is logged; this check also keeps plist
    // non-empty for the bootstrap below.
    if (const auto failure = plist ? writeGuardFiles(until, *plist) : PlatformError::fromErrno(ENOENT)) {
        log->error("Could not write the lid-mode guard.", failure);
        return false;
    }
    // An agent loaded by an earlier call would make the bootstrap fail.
    Shell::run("/bin/launchctl", {"bootout", guardServiceTarget()}, quickCommandTimeout);
    // Loads the plist into the user's GUI domain, gui/<uid>; only exit status 0 counts as loaded,
    // and otherwise the output is logged.
    const auto loaded =
        Shell::run("/bin/launchctl", {"bootstrap", guiDomain(), plist->string()}, quickCommandTimeout);
    if (loaded.status == 0)
        return true;
    log->warn("launchctl did not load the lid-mode guard: " + loaded.output);
    return false;
}

std::optional<PlatformError> MacLidSystem::writeGuardFiles(Date until, const fs::path& plist) {
    const auto support = supportFolder();
    const auto marker = markerURL();
    if (!support || !marker)
        return PlatformError::fromErrno(ENOENT);
    // Files written by an earlier step stay when a later one fails.
    if (auto error = createFolder(*support))
        return error;
    // The marker records this process's ID, the end date and the boot session (empty when it
    // cannot be read); staleSession later hands the marker to LidScripts::isStale with the current
    // ID and boot session.
    const auto pid = static_cast<std::int32_t>(::getpid());
    if (auto error = writeFileAtomically(*marker, LidScripts::marker(pid, until, bootSession().value_or(""))))
        return error;
    if (auto error = createFolder(plist.parent_path()))
        return error;
    // The guard script receives the marker and plist paths, the label and the product name, and it
    // runs under /bin/sh -c.
    const auto script =
        LidScripts::guardScript(marker->string(), plist.string(), guardLabel, productDisplayName,
                                LidScripts::restoreCommand(), LidScripts::bootSessionCommand(), std::nullopt);
    // When no bundle identifier is known, the fallback one is associated with the agent.
    const auto bundle = bundleIdentifier.value_or(std::string(fallbackBundleIdentifier));
    // RunAtLoad runs the script when the agent loads, and StartInterval 30 runs it every 30
    // seconds after that; the plist is written atomically as XML.
    const auto agent = PropertyList::dict({
        {"Label", PropertyList::text(std::string(guardLabel))},
        {"ProgramArguments", PropertyList::list({PropertyList::text("/bin/sh"), PropertyList::text("-c"),
                                                 PropertyList::text(script)})},
        {"AssociatedBundleIdentifiers", PropertyList::list({PropertyList::text(bundle)})},
        {"StartInterval", PropertyList::number(30)},
        {"RunAtLoad", PropertyList::flag(true)},
        {"ProcessType", PropertyList::text("Background")},
    });
    return writeFileAtomically(plist, agent.xml());
}

void MacLidSystem::endGuard() {
    // The restored flag goes first, then the agent is booted out before its plist is deleted, then
    // the marker; each step runs even when an earlier one failed, and only the plist and marker
    // removals log their errors.
    if (const auto flag = restoredFlagURL()) {
        std::error_code ignored;
        fs::remove(*flag, ignored);
    }
    if (const auto plist = agentURL(); plist && macsim::fileExistsAtPath(plist->string())) {
        Shell::run("/bin/launchctl", {"bootout", guardServiceTarget()}, quickCommandTimeout);
        std::error_code error;
        fs::remove(*plist, error);
        if (error)
            log->error("Could not remove the lid-mode guard.", PlatformError::fromErrorCode(error));
    }
    if (const auto marker = markerURL(); marker && macsim::fileExistsAtPath(marker->string())) {
        std::error_code error;
        fs::remove(*marker, error);
        if (error)
            log->error("Could not remove the lid-session marker.", PlatformError::fromErrorCode(error));
    }
}

bool MacLidSystem::staleSession() {
    // Asked once at launch, before the files are used: writes cut short by a crash or a kill leave
    // their whole temporary copies behind.
    for (const auto& file : {markerURL(), brightnessURL(), agentURL()}) {
        // For each of the three files, temporaries named after it are removed from its own folder.
        if (file)
            removeLeftoverTemporaries(file->parent_path(), [&](std::string_view name) {
                return isAtomicTemporaryName(name, *file);
            });
    }
    const auto marker = markerURL();
    const auto text = marker ? readWholeFile(*marker) : std::nullopt;
    // A missing or unreadable marker, or one that is not valid UTF-8, means no stale session.
    if (!text || !Utf8::isValid(*text))
        return false;
    return LidScripts::isStale(*text, static_cast<std::int32_t>(::getpid()), bootSession());
}

std::optional<PropertyList> MacLidSystem::rootDomain(std::string_view property) {
    const auto service = macsim::IOServiceGetMatchingService("IOPMrootDomain");
    // 0 means IOPMrootDomain was not found; otherwise the service handle is released after the one
    // property is read.
    if (service == 0)
        return std::nullopt;
    auto value = macsim::IORegistryEntryCreateCFProperty(service, property);
    macsim::IOObjectRelease(service);
    return value;
}

bool MacLidSystem::hasInternalBattery() {
    const auto info = macsim::IOPSCopyPowerSourcesInfo();
    if (!info)
        return false;
    const auto sources = macsim::IOPSCopyPowerSourcesList(*info);
    // True when any listed power source is described with Type InternalBattery; no power-source
    // info means false.
    return std::any_of(sources.begin(), sources.end(), [&](auto source) {
        const auto* description = macsim::IOPSGetPowerSourceDescription(*info, source);
        return description && isText(description->find("Type"), "InternalBattery");
    });
}

std::optional<macsim::CGDirectDisplayID> MacLidSystem::builtInDisplay() {
    std::array<macsim::CGDirectDisplayID, maxDisplays> displays{};
    std::uint32_t count = 0;
    if (macsim::CGGetOnlineDisplayList(maxDisplays, displays.data(), &count) != macsim::kCGErrorSuccess)
        return std::nullopt;
    const auto listed = displays.begin() + std::min(count, maxDisplays);
    const auto found = std::find_if(displays.begin(), listed, macsim::CGDisplayIsBuiltin);
    // The first built-in display among those online, or none when the query fails or none is built
    // in.
    return found != listed ? std::optional(*found) : std::nullopt;
}

std::optional<std::string> MacLidSystem::bootSession() {
    std::size_t size = 0;
    // Two calls: the first asks only for the size and the second fills a buffer of that size; a
    // failing call or a size of 0 gives none.
    if (macsim::sysctlbyname("kern.bootsessionuuid", nullptr, &size, nullptr, 0) != 0 || size == 0)
        return std::nullopt;
    std::vector<char> buffer(size, '\0');
    if (macsim::sysctlbyname("kern.bootsessionuuid", buffer.data(), &size, nullptr, 0) != 0)
        return std::nullopt;
    const std::string_view bytes(buffer.data(), buffer.size());
    // The text is cut at the first NUL and its invalid UTF-8 is repaired; an empty result is none.
    auto text = Utf8::repaired(bytes.substr(0, bytes.find('\0')));
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<fs::path> MacLidSystem::supportFolder() {
    const auto folder = macsim::userDirectory(macsim::SearchPathDirectory::applicationSupportDirectory);
    // The files live in a folder named productDisplayName inside the user's Application Support,
    // or none when that directory is unavailable.
    return folder ? std::optional(*folder / productDisplayName) : std::nullopt;
}

std::optional<fs::path> MacLidSystem::markerURL() {
    const auto folder = supportFolder();
    return folder ? std::optional(*folder / "lid-session.json") : std::nullopt;
}

std::optional<fs::path> MacLidSystem::brightnessURL() {
    const auto folder = supportFolder();
    return folder ? std::optional(*folder / "lid-brightness") : std::nullopt;
}

std::optional<fs::path> MacLidSystem::restoredFlagURL() {
    const auto folder = supportFolder();
    return folder ? std::optional(*folder / "lid-guard-restored") : std::nullopt;
}

std::optional<fs::path> MacLidSystem::agentURL() {
    const auto library = macsim::userDirectory(macsim::SearchPathDirectory::libraryDirectory);
    if (!library)
        return std::nullopt;
    // The agent's plist goes into the user's Library/LaunchAgents, named guardLabel plus ".plist".
    return *library / "LaunchAgents" / (std::string(guardLabel) + ".plist");
}

} // namespace quorvel
