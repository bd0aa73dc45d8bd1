/*
 * Fills one EnginePlatform with a Mac adapter for each slot, each built on the part of `system` it
 * needs: the clock, the input side, the session or the power side. The idle source is given the
 * IOHIDSystem service and the input sender an event source in the HID system state. Only the
 * motion guard receives the log and the main loop. It is made with make_shared, which its
 * weak_from_this calls depend on.
 */
#include "Quorvel/Platform/MacPlatform.hpp"

#include "Quorvel/Platform/MacClock.hpp"
#include "Quorvel/Platform/MacCursor.hpp"
#include "Quorvel/Platform/MacIdleSource.hpp"
#include "Quorvel/Platform/MacInputSender.hpp"
#include "Quorvel/Platform/MacKeepAwake.hpp"
#include "Quorvel/Platform/MacMotionGuard.hpp"
#include "Quorvel/Platform/MacPostEventAccess.hpp"
#include "Quorvel/Platform/MacSessionState.hpp"

namespace quorvel {

EnginePlatform MacPlatform::make(std::shared_ptr<FileLog> log, const macsim::SimEngineWorld& system,
                                 std::shared_ptr<dispatch::RunLoop> mainLoop) {
    EnginePlatform platform;
    platform.clock = std::make_shared<MacClock>(system.clock);
    platform.idle =
        std::make_shared<MacIdleSource>(system.input, system.input->serviceGetMatchingService("IOHIDSystem"));
    platform.input = std::make_shared<MacInputSender>(
        system.input, system.input->createEventSource(macsim::EventSourceStateID::hidSystemState));
    platform.motionGuard =
        std::make_shared<MacMotionGuard>(std::move(log), system.input, std::move(mainLoop));
    platform.cursor = std::make_shared<MacCursor>(system);
    platform.session = std::make_shared<MacSessionState>(system.session);
    platform.access = std::make_shared<MacPostEventAccess>(system.session);
    platform.keepAwake = std::make_shared<MacKeepAwake>(system.power);
    return platform;
}

} // namespace quorvel
