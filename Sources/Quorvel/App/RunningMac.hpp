#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "MacSim/SimMac.hpp"
#include "QuorvelCore/Support/Calendar.hpp"

namespace quorvel {

/// The simulated MacBook the running application lives on: one built-in display, a lid, a battery,
/// an administrator owner who has granted access and is away from the keyboard. Its sandbox stays
/// in the host user's home from run to run.
struct RunningMac {
    static constexpr const char* folderName = ".quorvel-sim";

    /// ".quorvel-sim" in the host user's home folder (HOME, or the account's home when HOME is unset
    /// or not absolute); none when there is no home.
    static std::optional<std::filesystem::path> defaultFolder();
    /// Opens the machine in the folder, laying it out on the first run, and makes it the current Mac;
    /// none when the folder cannot hold a sandbox. Its region is en_US in the host's time zone.
    static std::shared_ptr<macsim::SimMac> open(const std::filesystem::path& folder);
    /// The calendar through which the application shows dates: the Mac's locale and time zone, the
    /// ones its menu bar's clock tells the time in.
    static Calendar calendar(const macsim::SimMac& mac);
    /// The parts of the machine the engine's adapters call. Its uptime follows the main loop's clock
    /// and its wall clock the real date; nobody touches its keyboard or pointer.
    static macsim::SimEngineWorld engineWorld(const std::shared_ptr<dispatch::RunLoop>& mainLoop);
};

} // namespace quorvel
