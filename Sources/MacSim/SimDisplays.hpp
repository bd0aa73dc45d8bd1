#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "MacSim/SimGeometry.hpp"

namespace macsim {

using DisplayID = std::uint32_t;

/// The display calls' result codes.
enum class DisplayError : std::int32_t { success = 0, failure = 1000, illegalArgument = 1001 };

/// A display in global coordinates: origin at the top-left corner of the main display, y downwards.
struct SimDisplay {
    DisplayID id = 0;
    SimRect bounds;
    bool builtin = false;
    bool asleep = false;
    /// Pixels per point: 2 for a Retina panel.
    double backingScale = 1;
    /// Frames a second the display shows.
    double refreshRate = 60;

    bool operator==(const SimDisplay&) const = default;
};

/// A screen as the interface framework lists it: origin at the bottom-left corner of the primary screen,
/// y upwards. `visibleFrame` leaves out the menu bar and the Dock; `safeAreaTop` is the camera housing's
/// inset, 0 without one. `backingScale` is pixels per point; `display` names the display it shows (0 when
/// unknown).
struct SimScreen {
    SimRect frame;
    SimRect visibleFrame;
    double safeAreaTop = 0;
    double backingScale = 1;
    DisplayID display = 0;

    bool operator==(const SimScreen&) const = default;
};

/// The displays, the interface framework's screens and the cursor of the simulated Mac.
class SimDisplays {
public:
    struct DisplayList {
        DisplayError error = DisplayError::success;
        std::vector<DisplayID> displays;
    };

    // The platform's calls.

    /// The displays whose bounds hold the point, at most `maxDisplays` of them.
    DisplayList displaysWithPoint(SimPoint point, std::uint32_t maxDisplays) const;
    /// The display with the menu bar; 0 when there are no displays.
    DisplayID mainDisplayID() const;
    /// A zero rectangle for an unknown display.
    SimRect displayBounds(DisplayID display) const;
    bool displayIsAsleep(DisplayID display) const;
    bool displayIsBuiltin(DisplayID display) const;
    DisplayList onlineDisplayList(std::uint32_t maxDisplays) const;
    /// The primary screen first.
    std::vector<SimScreen> screens() const { return screenList; }
    SimPoint cursorLocation() const { return cursor; }

    // The simulated machine.

    /// Adds a display with a screen made by `screenFor` (with the display's id and backing scale); the
    /// first display added is the main one.
    void addDisplay(SimDisplay display, double menuBarHeight = 0, double dockHeight = 0,
                    double safeAreaTop = 0);
    void setDisplays(std::vector<SimDisplay> displays) { displayList = std::move(displays); }
    void setMainDisplay(DisplayID display) { mainDisplay = display; }
    void setScreens(std::vector<SimScreen> screens) { screenList = std::move(screens); }
    void setAsleep(DisplayID display, bool asleep);
    void moveCursor(SimPoint point) { cursor = point; }
    /// From now on the point lookup fails with this code; none restores it.
    void failDisplaysWithPoint(std::optional<DisplayError> error) { pointLookupFailure = error; }

    const std::vector<SimDisplay>& displays() const { return displayList; }

    /// The screen of a display given in global coordinates, flipped with the primary screen's height;
    /// the menu bar comes off the top and the Dock off the bottom of its visible frame.
    static SimScreen screenFor(const SimRect& displayBounds, double primaryHeight, double menuBarHeight,
                               double dockHeight, double safeAreaTop = 0);

private:
    std::vector<SimDisplay> displayList;
    std::optional<DisplayID> mainDisplay;
    std::vector<SimScreen> screenList;
    SimPoint cursor;
    std::optional<DisplayError> pointLookupFailure;
};

} // namespace macsim
