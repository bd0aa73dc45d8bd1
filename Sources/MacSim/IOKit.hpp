#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MacSim/PropertyList.hpp"

namespace macsim {

/// I/O registry and power-source calls of the current simulated Mac, in the shapes of IOKit:
/// handles that may be 0, optional values where the system gives none.
using io_service_t = std::uint32_t;

/// The registry service matching a class name: only "IOPMrootDomain" exists; 0 for anything else
/// or when no Mac is current.
io_service_t IOServiceGetMatchingService(std::string_view className);
void IOObjectRelease(io_service_t service);
/// A property of the root power domain: "SleepDisabled" (always there) and "AppleClamshellState"
/// (only on a Mac with a lid), both booleans; none for others.
std::optional<PropertyList> IORegistryEntryCreateCFProperty(io_service_t service, std::string_view key);

/// A snapshot of the power-source information.
struct PowerSourcesInfo {
    std::vector<PropertyList> descriptions; // "Type", "Current Capacity", "Max Capacity"
    std::optional<std::string> providingType;
};
/// None when the information is missing (no Mac current).
std::optional<PowerSourcesInfo> IOPSCopyPowerSourcesInfo();
/// The sources' handles, indexes into the snapshot.
std::vector<std::size_t> IOPSCopyPowerSourcesList(const PowerSourcesInfo& info);
const PropertyList* IOPSGetPowerSourceDescription(const PowerSourcesInfo& info, std::size_t source);
/// "AC Power" or "Battery Power"; none when not known.
std::optional<std::string> IOPSGetProvidingPowerSourceType(const PowerSourcesInfo& info);

} // namespace macsim
