#pragma once

#include <memory>

#include "Dispatch/RunLoop.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace quorvel {

/// Gives the interface's memory back to the system once its windows close: a menu-bar application
/// opens its popover and windows for moments and sits in the menu bar the rest of the day.
struct InterfaceMemory {
    /// Seconds after the last window went: what was left for the turns after its close has gone too.
    static constexpr double releaseDelay = 1;
    /// Allocator arenas shared by all threads; the worker threads allocate little.
    static constexpr int arenas = 2;

    /// Sets the process's allocator up for pictures that come and go; before any other thread starts.
    static void configureAllocator();
    /// From now on, `releaseDelay` seconds after a window of `server` is ordered out (the last one
    /// above all), calls `release`.
    static void releaseWhenWindowsClose(viewkit::WindowServer& server,
                                        std::shared_ptr<dispatch::RunLoop> loop);
    /// Drops the orb's art that no layer shows and hands the allocator's free pages back.
    static void release();
};

} // namespace quorvel
