#include "Quorvel/App/MacAppSystem.hpp"

#include <filesystem>
#include <system_error>

#include "MacSim/IOKit.hpp"
#include "MacSim/SimMac.hpp"

namespace quorvel {

namespace {

std::optional<macsim::PropertyList> rootDomainProperty(std::string_view key) {
    auto service = macsim::IOServiceGetMatchingService("IOPMrootDomain");
    if (service == 0)
        return std::nullopt;
    auto value = macsim::IORegistryEntryCreateCFProperty(service, key);
    macsim::IOObjectRelease(service);
    return value;
}

} // namespace

MacAppSystem::MacAppSystem(std::shared_ptr<macsim::SimActivities> activities) : held(std::move(activities)) {}

bool MacAppSystem::fileExists(const std::string& macPath) {
    auto mac = macsim::SimMac::current();
    if (!mac)
        return false;
    std::error_code ignored;
    return std::filesystem::exists(mac->hostPath(macPath), ignored);
}

AppSystem::ActivityToken MacAppSystem::beginActivity(std::uint64_t options, const std::string& reason) {
    return held->beginActivity(options, reason);
}

void MacAppSystem::endActivity(ActivityToken token) {
    held->endActivity(token);
}

void MacAppSystem::observeWake(std::function<void()> handler) {
    wakeObservers.push_back(std::move(handler));
}

void MacAppSystem::setAppearance(const std::optional<std::string>& name) {
    appearance = name;
    appearanceChanges.push_back(name);
}

bool MacAppSystem::hasClamshellState() {
    return rootDomainProperty("AppleClamshellState").has_value();
}

bool MacAppSystem::hasInternalBattery() {
    auto info = macsim::IOPSCopyPowerSourcesInfo();
    if (!info)
        return false;
    for (auto source : macsim::IOPSCopyPowerSourcesList(*info)) {
        const auto* description = macsim::IOPSGetPowerSourceDescription(*info, source);
        const auto* type = description ? description->find("Type") : nullptr;
        if (type && type->kind == macsim::PropertyList::Kind::string && type->string == "InternalBattery")
            return true;
    }
    return false;
}

std::optional<bool> MacAppSystem::readSleepDisabled() {
    auto value = rootDomainProperty("SleepDisabled");
    if (!value)
        return std::nullopt;
    switch (value->kind) {
    case macsim::PropertyList::Kind::boolean:
        return value->boolean;
    case macsim::PropertyList::Kind::integer:
        return value->integer != 0;
    default:
        return std::nullopt;
    }
}

void MacAppSystem::wake() {
    // A handler may add observers; only those present when the Mac woke hear this wake.
    auto observers = wakeObservers;
    for (const auto& observer : observers)
        observer();
}

} // namespace quorvel
