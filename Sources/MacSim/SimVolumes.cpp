/*
 * Simulates mounted volumes as folders under the sandbox's /Volumes, each paired with a one-line
 * text file of its kind in the state folder's "volumes" folder. A volume counts as mounted only
 * when both exist and the file's first line names a known kind. Mount writes both, unmount removes
 * both, and the device-model query reads the kind back through the same check.
 */
#include "MacSim/SimVolumes.hpp"

#include <filesystem>
#include <fstream>

namespace macsim {

namespace fs = std::filesystem;

namespace {

// Indexed by the Kind enum's order, so these texts must stay in step with diskImage, externalDisk
// and network.
constexpr const char* kindTexts[] = {"diskImage", "externalDisk", "network"};

/// The volume's name for a mount point "/Volumes/<name>", or none for anything else.
std::optional<std::string> volumeName(const std::string& mountPoint) {
    // Normalizing first makes "/Volumes/a/../b" count as volume "b". It also rejects a path nested
    // deeper, such as "/Volumes/a/b", because its parent is "/Volumes/a".
    fs::path path = fs::path(mountPoint).lexically_normal();
    if (path.parent_path() != "/Volumes" || path.filename().empty() || path.filename() == "..")
        return std::nullopt;
    return path.filename().string();
}

} // namespace

std::optional<SimVolumes::Kind> SimVolumes::kind(const std::string& mountPoint) const {
    auto name = volumeName(mountPoint);
    if (!name || !fs::is_directory(box.hostPath(mountPoint)))
        return std::nullopt;
    // A missing or unreadable kind file leaves the text empty, and an empty text matches no kind.
    std::ifstream stream(box.stateFolder() / "volumes" / *name);
    std::string text;
    std::getline(stream, text);
    for (int index = 0; index < 3; ++index) {
        if (text == kindTexts[index])
            return static_cast<Kind>(index);
    }
    return std::nullopt;
}

std::optional<std::string> SimVolumes::deviceModel(const std::string& mountPoint) const {
    // Anything not mounted is treated like a network volume, so it also answers none.
    switch (kind(mountPoint).value_or(Kind::network)) {
    case Kind::diskImage:
        return diskImageModel;
    case Kind::externalDisk:
        return "Portable SSD";
    case Kind::network:
        return std::nullopt;
    }
    return std::nullopt;
}

bool SimVolumes::mount(const std::string& name, Kind kind) {
    std::string mountPoint = "/Volumes/" + name;
    // Rejects names that do not round-trip as a single component. Examples are "a/b", whose parent
    // becomes "/Volumes/a", and "x/", whose filename is empty.
    if (volumeName(mountPoint) != name)
        return false;
    std::error_code error;
    fs::create_directories(box.hostPath(mountPoint), error);
    fs::create_directories(box.stateFolder() / "volumes", error);
    if (error)
        return false;
    std::ofstream stream(box.stateFolder() / "volumes" / name, std::ios::trunc);
    stream << kindTexts[static_cast<int>(kind)] << "\n";
    // The result is true only when the kind line reached the stream without error.
    return static_cast<bool>(stream.flush());
}

bool SimVolumes::isMounted(const std::string& mountPoint) const {
    return kind(mountPoint).has_value();
}

bool SimVolumes::unmount(const std::string& mountPoint) {
    auto name = volumeName(mountPoint);
    if (!name || !isMounted(mountPoint))
        return false;
    std::error_code error;
    fs::remove_all(box.hostPath(mountPoint), error);
    fs::remove(box.stateFolder() / "volumes" / *name, error);
    return !error;
}

} // namespace macsim
