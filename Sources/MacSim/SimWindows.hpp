#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MacSim/SimValue.hpp"

namespace macsim {

/// Options of the window-list call, as bits.
using WindowListOptions = std::uint32_t;
inline constexpr WindowListOptions windowListOptionAll = 0;
inline constexpr WindowListOptions windowListOptionOnScreenOnly = 1 << 0;
inline constexpr WindowListOptions windowListExcludeDesktopElements = 1 << 4;

/// The window server's level above which only the screen-lock and screen-saver shields lie.
inline constexpr std::int32_t defaultShieldingWindowLevel = 2147483628;

/// One window of the window server's list. Each entry is a raw value so that tests can leave one out or
/// give it the wrong type; `make` builds a well-formed window.
struct SimWindow {
    std::optional<SimValue> alpha;
    std::optional<SimValue> bounds;
    std::optional<SimValue> layer;
    std::optional<SimValue> ownerPID;
    std::optional<SimValue> ownerName;
    bool onScreen = true;
    bool desktopElement = false;

    static SimWindow make(const SimRect& bounds, std::int64_t layer, std::int32_t ownerPID,
                          const std::string& ownerName, double alpha = 1);

    bool operator==(const SimWindow&) const = default;
};

/// The window server of the simulated Mac: its window list, frontmost first.
class SimWindows {
public:
    // The platform's calls.

    /// An array of dictionaries, one per listed window, with the keys "kCGWindowAlpha", "kCGWindowBounds",
    /// "kCGWindowLayer", "kCGWindowOwnerPID" and "kCGWindowOwnerName" for the entries present.
    std::optional<SimValue> windowListCopyWindowInfo(WindowListOptions options,
                                                     std::uint32_t relativeToWindow) const;
    std::int32_t shieldingWindowLevel() const { return shieldingLevel; }

    // The simulated machine.

    void setWindows(std::vector<SimWindow> windows) { windowList = std::move(windows); }
    const std::vector<SimWindow>& windows() const { return windowList; }
    void setShieldingWindowLevel(std::int32_t level) { shieldingLevel = level; }
    /// From now on the list call answers this value (none: no list at all); clear to answer the windows.
    void overrideWindowList(std::optional<SimValue> value) { listOverride.emplace(std::move(value)); }
    void clearWindowListOverride() { listOverride.reset(); }
    int listCalls() const { return calls; }

private:
    std::vector<SimWindow> windowList;
    std::int32_t shieldingLevel = defaultShieldingWindowLevel;
    std::optional<std::optional<SimValue>> listOverride;
    mutable int calls = 0;
};

} // namespace macsim
