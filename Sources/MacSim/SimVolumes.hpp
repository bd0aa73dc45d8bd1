#pragma once

#include <optional>
#include <string>
#include <vector>

#include "MacSim/Sandbox.hpp"

namespace macsim {

/// The mounted volumes under /Volumes and what Disk Arbitration says of each. The table lies in the
/// sandbox's state folder ("volumes", one file per volume holding its kind), so the stand-in hdiutil
/// that detaches a volume in its own process changes what every process sees.
class SimVolumes {
public:
    enum class Kind { diskImage, externalDisk, network };

    /// The device model Disk Arbitration gives a mounted disk image.
    static constexpr const char* diskImageModel = "Disk Image";

    explicit SimVolumes(Sandbox sandbox) : box(std::move(sandbox)) {}

    // The platform's call.

    /// The device model of the disk mounted at a volume's mount point ("/Volumes/X"): "Disk Image"
    /// for a disk image, the drive's model for an external disk, none for a network volume (no disk
    /// behind it) or when nothing is mounted there.
    std::optional<std::string> deviceModel(const std::string& mountPoint) const;

    // The simulated machine.

    /// Mounts a volume named `name` at /Volumes/<name> (its folder is made); false when it could not.
    bool mount(const std::string& name, Kind kind);
    bool isMounted(const std::string& mountPoint) const;
    /// Removes the volume's folder and its entry, as a detach does; false when nothing is mounted there.
    bool unmount(const std::string& mountPoint);

private:
    std::optional<Kind> kind(const std::string& mountPoint) const;

    Sandbox box;
};

} // namespace macsim
