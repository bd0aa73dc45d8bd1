#pragma once

#include <memory>

#include "MacSim/SimApplications.hpp"
#include "MacSim/SimDisplays.hpp"
#include "MacSim/SimHotKeys.hpp"
#include "MacSim/SimInput.hpp"
#include "MacSim/SimNotificationCenter.hpp"
#include "MacSim/SimPower.hpp"
#include "MacSim/SimSession.hpp"
#include "MacSim/SimUptimeClock.hpp"
#include "MacSim/SimWindows.hpp"

namespace macsim {

/// The parts of the simulated Mac that the activity engine's adapters call, tied together: input goes
/// to the displays' cursor, asks the session for post-event access and hands key presses of held
/// combinations to the hot keys; accessibility messages spend the clock's time.
struct SimEngineWorld {
    std::shared_ptr<SimUptimeClock> clock;
    std::shared_ptr<SimDisplays> displays;
    std::shared_ptr<SimSession> session;
    /// The Mac's one registry of global hot keys: the applications register there, and the owner's key
    /// presses reach it through `input`.
    std::shared_ptr<SimHotKeys> hotKeys;
    std::shared_ptr<SimInput> input;
    std::shared_ptr<SimWindows> windows;
    std::shared_ptr<SimApplications> applications;
    std::shared_ptr<SimPower> power;
    /// The workspace's centre (wake, session switches) and the distributed one (screen lock).
    std::shared_ptr<SimNotificationCenter> workspaceNotifications;
    std::shared_ptr<SimNotificationCenter> distributedNotifications;

    static constexpr DisplayID builtinDisplay = 1;
    static constexpr ProcessID dockPID = 101;

    /// A laptop with one built-in Retina display of 1440 × 900 points at 2 pixels per point (a 25-point
    /// menu bar, a 70-point Dock at the bottom), the cursor in the middle, the Dock running, access granted,
    /// the screen unlocked.
    static SimEngineWorld laptop(std::shared_ptr<SimUptimeClock> clock = std::make_shared<SimUptimeClock>());
    /// The same parts with no display and no application.
    static SimEngineWorld bare(std::shared_ptr<SimUptimeClock> clock = std::make_shared<SimUptimeClock>());
};

} // namespace macsim
