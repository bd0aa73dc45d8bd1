#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "MacSim/PropertyList.hpp"
#include "MacSim/Sandbox.hpp"

namespace macsim {

/// An application bundle as the bundle API shows it: its path, its identifier and its information
/// entries (Contents/Info.plist). A bare executable has no identifier and no information entries;
/// its bundle path is the folder that holds it.
struct SimBundle {
    /// The Mac path of the bundle.
    std::string bundlePath;
    std::optional<std::string> bundleIdentifier;
    /// The Info.plist's dictionary; none when there is no readable one.
    std::optional<PropertyList> infoDictionary;

    static constexpr const char* identifierKey = "CFBundleIdentifier";

    /// The information entry under `key`, of whatever kind it is, or none.
    const PropertyList* object(std::string_view key) const;

    /// Reads the bundle at a Mac path: its Info.plist, and its identifier from that (when text).
    static SimBundle read(const Sandbox& sandbox, const std::string& bundlePath);
    /// The main bundle of a process whose executable is the host file `executable`: the enclosing
    /// "….app" when it lies at "….app/Contents/MacOS/", else a bare executable's folder.
    static SimBundle main(const Sandbox& sandbox, const std::filesystem::path& executable);

    /// Lays out a bundle at a Mac path: Contents/Info.plist and, when given, an executable file with
    /// that text under Contents/MacOS named after the bundle. False when a file could not be written.
    static bool make(const Sandbox& sandbox, const std::string& bundlePath, const PropertyList& info,
                     const std::optional<std::string>& executableText = std::nullopt);

    bool operator==(const SimBundle&) const = default;
};

} // namespace macsim
