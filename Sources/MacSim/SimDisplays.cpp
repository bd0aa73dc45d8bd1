/*
 * Answers the platform's display queries from a list of displays kept in the order they were
 * added, and builds the interface framework's screens from them. The first listed display acts as
 * main unless `setMainDisplay` names another, and `addDisplay` flips each new display's bounds
 * into bottom-up screen coordinates using the first display's height. Sleep state and a forced
 * failure of the point lookup are plain state that the queries read.
 */
#include "MacSim/SimDisplays.hpp"

#include <algorithm>

namespace macsim {

SimDisplays::DisplayList SimDisplays::displaysWithPoint(SimPoint point, std::uint32_t maxDisplays) const {
    // A set failure answers before any search, with an empty list.
    if (pointLookupFailure)
        return {*pointLookupFailure, {}};
    DisplayList result;
    // Displays are visited in list order, so when the limit cuts the result the earliest added
    // ones are kept.
    for (const SimDisplay& display : displayList) {
        if (result.displays.size() >= maxDisplays)
            break;
        if (rectContainsPoint(display.bounds, point))
            result.displays.push_back(display.id);
    }
    return result;
}

DisplayID SimDisplays::mainDisplayID() const {
    if (mainDisplay)
        return *mainDisplay;
    // Without an explicit main display the first listed one counts, and 0 stands for none.
    return displayList.empty() ? 0 : displayList.front().id;
}

SimRect SimDisplays::displayBounds(DisplayID display) const {
    for (const SimDisplay& candidate : displayList) {
        if (candidate.id == display)
            return candidate.bounds;
    }
    return {};
}

bool SimDisplays::displayIsAsleep(DisplayID display) const {
    // A display id listed twice counts as asleep when any of its entries is asleep.
    return std::any_of(displayList.begin(), displayList.end(), [display](const SimDisplay& candidate) {
        return candidate.id == display && candidate.asleep;
    });
}

bool SimDisplays::displayIsBuiltin(DisplayID display) const {
    return std::any_of(displayList.begin(), displayList.end(), [display](const SimDisplay& candidate) {
        return candidate.id == display && candidate.builtin;
    });
}

SimDisplays::DisplayList SimDisplays::onlineDisplayList(std::uint32_t maxDisplays) const {
    DisplayList result;
    // Every listed display counts as online, asleep or not; only the limit shortens the list and
    // the error stays success.
    for (const SimDisplay& display : displayList) {
        if (result.displays.size() >= maxDisplays)
            break;
        result.displays.push_back(display.id);
    }
    return result;
}

void SimDisplays::addDisplay(SimDisplay display, double menuBarHeight, double dockHeight,
                             double safeAreaTop) {
    displayList.push_back(display);
    // Read after the push, so the first display added is flipped with its own height.
    double primaryHeight = displayList.front().bounds.height;
    SimScreen screen = screenFor(display.bounds, primaryHeight, menuBarHeight, dockHeight, safeAreaTop);
    screen.backingScale = display.backingScale;
    screen.display = display.id;
    screenList.push_back(screen);
}

void SimDisplays::setAsleep(DisplayID display, bool asleep) {
    for (SimDisplay& candidate : displayList) {
        if (candidate.id == display)
            candidate.asleep = asleep;
    }
}

SimScreen SimDisplays::screenFor(const SimRect& bounds, double primaryHeight, double menuBarHeight,
                                 double dockHeight, double safeAreaTop) {
    // Example: with a primary height of 900, a display at y 0 and height 900 gets frame y 0; one
    // below it at y 900 and height 1080 (maxY 1980) gets y 900 - 1980 = -1080.
    SimRect frame{bounds.x, primaryHeight - bounds.maxY(), bounds.width, bounds.height};
    // With y upwards the Dock is at the bottom: for frame height 900, Dock 70 and menu bar 24, the
    // visible frame starts at y 70 and is 806 high.
    SimRect visible{frame.x, frame.y + dockHeight, frame.width, frame.height - dockHeight - menuBarHeight};
    return {frame, visible, safeAreaTop};
}

} // namespace macsim
