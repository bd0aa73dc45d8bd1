#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace macsim {

/// Where the simulated Mac's files live: every Mac path ("/Applications", "/Volumes/X", the owner's
/// home) lies under one sandbox folder of this machine, so nothing touches the real system folders.
/// MacSim's own cross-process state (the running-applications registry, the notification mailboxes,
/// the volume table, the stand-in tools' logs) lies in the sandbox's hidden ".macsim" folder.
class SimPathMap {
public:
    explicit SimPathMap(std::filesystem::path root);

    const std::filesystem::path& root() const { return rootFolder; }

    /// The sandbox file behind a Mac path; ".." never leads out of the sandbox.
    std::filesystem::path real(std::string_view macPath) const;
    /// The Mac path of a file of this machine, or none when it lies outside the sandbox.
    std::optional<std::string> mac(const std::filesystem::path& realPath) const;
    /// A folder of MacSim's own state, such as "apps" or "distributed".
    std::filesystem::path state(std::string_view name) const;

    bool operator==(const SimPathMap&) const = default;

private:
    std::filesystem::path rootFolder;
};

} // namespace macsim
