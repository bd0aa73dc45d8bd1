#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "MacSim/SimPathMap.hpp"
#include "MacSim/SimPropertyList.hpp"

namespace macsim {

/// An application bundle as the bundle API shows it: its path, its identifier and its information
/// entries (Contents/Info.plist). A bare executable has no identifier and no information entries;
/// its bundle path is the folder that holds it.
struct SimBundle {
    /// The Mac path of the bundle.
    std::string bundlePath;
    std::optional<std::string> bundleIdentifier;
    std::optional<PropertyDictionary> infoDictionary;

    static constexpr const char* identifierKey = "CFBundleIdentifier";
    static constexpr const char* executableKey = "CFBundleExecutable";

    /// The information entry under `key`, of whatever kind it is, or none.
    const PropertyValue* object(const std::string& key) const;

    /// Reads the bundle at a Mac path: its Info.plist, and its identifier from that (when text).
    /// A folder without a readable Info.plist reads as a bundle without information entries.
    static SimBundle read(const SimPathMap& paths, const std::string& bundlePath);
    /// The main bundle of a process whose executable is the file `executable` of this machine: the
    /// enclosing "….app" when it lies at "….app/Contents/MacOS/", else a bare executable's folder. A
    /// file outside the sandbox keeps its own path as its Mac path.
    static SimBundle main(const SimPathMap& paths, const std::filesystem::path& executable);

    /// Lays out a bundle at a Mac path: Contents/Info.plist and, when given, an executable file with
    /// that text under Contents/MacOS named after the bundle. False when a file could not be written.
    static bool make(const SimPathMap& paths, const std::string& bundlePath, const PropertyDictionary& info,
                     const std::optional<std::string>& executableText = std::nullopt);

    bool operator==(const SimBundle&) const = default;
};

} // namespace macsim
