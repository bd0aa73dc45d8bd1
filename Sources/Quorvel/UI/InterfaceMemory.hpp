#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "Dispatch/RunLoop.hpp"
#include "Dispatch/Timer.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace quorvel {

/// Gives the interface's memory back to the system once its windows close: a menu-bar application
/// opens its popover and windows for moments and sits in the menu bar the rest of the day. Main thread
/// only.
class InterfaceMemory : public std::enable_shared_from_this<InterfaceMemory> {
    struct Private {
        explicit Private() = default;
    };

public:
    /// Seconds after the last close of a burst, and after the frames of an animation stopped: what was
    /// left for the turns after them has gone too.
    static constexpr double releaseDelay = 1;
    /// Allocator arenas shared by all threads; the worker threads allocate little.
    static constexpr int arenas = 2;
    /// Blocks from this size up (a picture of about 180 × 180 pixels) get pages of their own, which go back
    /// to the system when they are freed.
    static constexpr std::size_t ownPagesFrom = 128 * 1024;

    /// Sets the process's allocator up for pictures that come and go; before any other thread starts.
    static void configureAllocator();
    /// Drops the orb's art that no layer shows and hands the allocator's free pages back.
    static void releaseAll();

    /// From now on, `releaseDelay` seconds after the last of a burst of windows of `server` was ordered
    /// out, calls `release` once; while the compositor's frames go on (an animation that can be seen),
    /// it waits until they stop and `releaseDelay` more. `server` outlives what this returns, which
    /// watches as long as it is kept.
    static std::shared_ptr<InterfaceMemory> watch(viewkit::WindowServer& server,
                                                  const std::shared_ptr<dispatch::RunLoop>& loop,
                                                  std::function<void()> release = releaseAll);
    InterfaceMemory(Private, viewkit::WindowServer& server, std::shared_ptr<dispatch::RunLoop> loop,
                    std::function<void()> release);
    InterfaceMemory(const InterfaceMemory&) = delete;
    InterfaceMemory& operator=(const InterfaceMemory&) = delete;

private:
    void start();
    void windowOrderedOut();
    void framesStopped();
    void due();

    viewkit::WindowServer& server;
    std::shared_ptr<dispatch::RunLoop> loop;
    std::function<void()> release;
    dispatch::Timer timer;
    /// A close has not been answered by a release yet.
    bool pending = false;
};

} // namespace quorvel
