/*
 * Answers IOKit registry and power-source calls from the current simulated Mac. The root power
 * domain, handle 1, is the only service. IOPSCopyPowerSourcesInfo copies the power sources into a
 * snapshot of dictionaries, and the other power-source calls read only that snapshot, with vector
 * indexes as source handles.
 */
#include "MacSim/IOKit.hpp"

#include "MacSim/SimMac.hpp"

namespace macsim {

namespace {

constexpr io_service_t rootDomain = 1;

} // namespace

io_service_t IOServiceGetMatchingService(std::string_view className) {
    // 0 doubles as the no-service handle.
    return className == "IOPMrootDomain" && SimMac::current() ? rootDomain : 0;
}

// Handles own nothing here, so releasing does nothing.
void IOObjectRelease(io_service_t) {}

std::optional<PropertyList> IORegistryEntryCreateCFProperty(io_service_t service, std::string_view key) {
    const auto mac = SimMac::current();
    if (service != rootDomain || !mac)
        return std::nullopt;
    if (key == "SleepDisabled") {
        const auto disabled = mac->state().sleepDisabled();
        // A value the Mac does not have gives no property, not false.
        return disabled ? std::optional(PropertyList::flag(*disabled)) : std::nullopt;
    }
    if (key == "AppleClamshellState") {
        const auto closed = mac->hardware().clamshellClosed;
        return closed ? std::optional(PropertyList::flag(*closed)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<PowerSourcesInfo> IOPSCopyPowerSourcesInfo() {
    const auto mac = SimMac::current();
    if (!mac)
        return std::nullopt;
    const auto hardware = mac->hardware();
    PowerSourcesInfo info;
    info.providingType = hardware.providingPowerType;
    for (const auto& source : hardware.powerSources) {
        // Capacities missing from the hardware are left out of the dictionary rather than written
        // as zero.
        std::vector<std::pair<std::string, PropertyList>> entries{{"Type", PropertyList::text(source.type)}};
        if (source.currentCapacity)
            entries.emplace_back("Current Capacity", PropertyList::number(*source.currentCapacity));
        if (source.maxCapacity)
            entries.emplace_back("Max Capacity", PropertyList::number(*source.maxCapacity));
        info.descriptions.push_back(PropertyList::dict(std::move(entries)));
    }
    return info;
}

std::vector<std::size_t> IOPSCopyPowerSourcesList(const PowerSourcesInfo& info) {
    std::vector<std::size_t> list;
    // Handles run from 0 to count − 1, which IOPSGetPowerSourceDescription accepts; any other
    // index gives null there.
    for (std::size_t i = 0; i < info.descriptions.size(); ++i)
        list.push_back(i);
    return list;
}

const PropertyList* IOPSGetPowerSourceDescription(const PowerSourcesInfo& info, std::size_t source) {
    return source < info.descriptions.size() ? &info.descriptions[source] : nullptr;
}

std::optional<std::string> IOPSGetProvidingPowerSourceType(const PowerSourcesInfo& info) {
    return info.providingType;
}

} // namespace macsim
