#include "Quorvel/UI/InterfaceMemory.hpp"

#include <malloc.h>

#include "Quorvel/UI/OrbArt.hpp"

namespace quorvel {

void InterfaceMemory::configureAllocator() {
    mallopt(M_ARENA_MAX, arenas);
}

void InterfaceMemory::releaseWhenWindowsClose(viewkit::WindowServer& server,
                                              std::shared_ptr<dispatch::RunLoop> loop) {
    std::weak_ptr<dispatch::RunLoop> weakLoop = loop;
    // Also when another window stays (the first run's "Done" opens the popover): what the closed one
    // freed goes back. A window shown meanwhile loses nothing: only what nothing holds is released.
    server.onWindowOrderedOut = [weakLoop](bool) {
        if (auto runLoop = weakLoop.lock())
            runLoop->postAfter(releaseDelay, [] { release(); });
    };
}

void InterfaceMemory::release() {
    OrbArt::releaseUnused();
    malloc_trim(0);
}

} // namespace quorvel
