#include "Quorvel/UI/InterfaceMemory.hpp"

#include <malloc.h>

#include "Quorvel/UI/OrbArt.hpp"
#include "ViewKit/Windows/Compositor.hpp"

namespace quorvel {

void InterfaceMemory::configureAllocator() {
    mallopt(M_ARENA_MAX, arenas);
    // A fixed threshold also stops glibc from raising it to the size of each large block freed, after
    // which pictures would be carved from the heap and their pages stay when they go.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(ownPagesFrom));
}

void InterfaceMemory::releaseAll() {
    OrbArt::releaseUnused();
    malloc_trim(0);
}

std::shared_ptr<InterfaceMemory> InterfaceMemory::watch(viewkit::WindowServer& server,
                                                        const std::shared_ptr<dispatch::RunLoop>& loop,
                                                        std::function<void()> release) {
    auto made = std::make_shared<InterfaceMemory>(Private{}, server, loop, std::move(release));
    made->start();
    return made;
}

InterfaceMemory::InterfaceMemory(Private, viewkit::WindowServer& server,
                                 std::shared_ptr<dispatch::RunLoop> loop, std::function<void()> release)
    : server(server), loop(std::move(loop)), release(std::move(release)) {}

void InterfaceMemory::start() {
    std::weak_ptr<InterfaceMemory> weak = weak_from_this();
    timer = loop->makeReusableTimer([weak] {
        if (auto self = weak.lock())
            self->due();
    });
    // Also when another window stays (the first run's "Done" opens the popover): what the closed one
    // freed goes back. A window shown meanwhile loses nothing: only what nothing holds is released.
    server.onWindowOrderedOut = [weak](bool) {
        if (auto self = weak.lock())
            self->windowOrderedOut();
    };
    server.compositor().onFramesStopped = [weak] {
        if (auto self = weak.lock())
            self->framesStopped();
    };
}

void InterfaceMemory::windowOrderedOut() {
    // One release for a burst of closes (a menu, then the popover it came from).
    pending = true;
    loop->reschedule(timer, releaseDelay);
}

void InterfaceMemory::framesStopped() {
    if (pending)
        loop->reschedule(timer, releaseDelay);
}

void InterfaceMemory::due() {
    // Handing pages back takes the main thread for a while: not between an animation's frames.
    if (server.compositor().isAnimating())
        return;
    pending = false;
    if (release)
        release();
}

} // namespace quorvel
