/*
 * Builds the simulated Mac's shared parts: bare creates each part empty and wires input to the
 * clock, displays, session and hot keys that the world itself holds. laptop starts from bare, then
 * adds the built-in display, centres the cursor and starts the Dock.
 */
#include "MacSim/SimEngineWorld.hpp"

namespace macsim {

SimEngineWorld SimEngineWorld::bare(std::shared_ptr<SimUptimeClock> clock) {
    SimEngineWorld world;
    world.clock = std::move(clock);
    world.displays = std::make_shared<SimDisplays>();
    world.session = std::make_shared<SimSession>();
    world.hotKeys = std::make_shared<SimHotKeys>();
    // Needs the four parts above to exist already, because input is handed the world's own shared
    // objects.
    world.input = std::make_shared<SimInput>(world.clock, world.displays, world.session, world.hotKeys);
    world.windows = std::make_shared<SimWindows>();
    world.applications = std::make_shared<SimApplications>(world.clock);
    world.power = std::make_shared<SimPower>();
    world.workspaceNotifications = std::make_shared<SimNotificationCenter>();
    world.distributedNotifications = std::make_shared<SimNotificationCenter>();
    return world;
}

SimEngineWorld SimEngineWorld::laptop(std::shared_ptr<SimUptimeClock> clock) {
    SimEngineWorld world = bare(std::move(clock));
    world.displays->addDisplay({builtinDisplay, {0, 0, 1440, 900}, true, false, 2}, 25, 70);
    // 720 × 450 is the middle of the 1440 × 900 frame.
    world.displays->moveCursor({720, 450});
    world.applications->add({dockPID, "com.apple.dock", {}, std::nullopt});
    return world;
}

} // namespace macsim
