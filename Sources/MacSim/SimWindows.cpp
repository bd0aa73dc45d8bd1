/*
 * Simulates the window server's list call. Each stored window becomes a dictionary with only the
 * keys it has, and the options bits filter out windows that are off screen or are desktop
 * elements. A test can replace the whole answer with an override, including having no answer at
 * all. Every call is counted either way.
 */
#include "MacSim/SimWindows.hpp"

namespace macsim {

SimWindow SimWindow::make(const SimRect& bounds, std::int64_t layer, std::int32_t ownerPID,
                          const std::string& ownerName, double alpha) {
    SimWindow window;
    window.alpha = SimValue::real(alpha);
    window.bounds = rectDictionaryRepresentation(bounds);
    window.layer = SimValue::integer(layer);
    window.ownerPID = SimValue::integer(ownerPID);
    window.ownerName = SimValue::text(ownerName);
    return window;
}

// The relative window is ignored, and the list is returned in stored order.
std::optional<SimValue> SimWindows::windowListCopyWindowInfo(WindowListOptions options,
                                                             std::uint32_t /*relativeToWindow*/) const {
    // Counted before the override check, so calls answered by an override are counted too.
    ++calls;
    if (listOverride)
        return *listOverride;
    SimValue::Array entries;
    for (const SimWindow& window : windowList) {
        if ((options & windowListOptionOnScreenOnly) && !window.onScreen)
            continue;
        if ((options & windowListExcludeDesktopElements) && window.desktopElement)
            continue;
        // Starts as an empty dictionary, so a window missing all five entries still yields an
        // empty dictionary rather than being dropped. Each entry keeps whatever type it was given.
        SimValue entry = SimValue::dictionary({});
        if (window.alpha)
            entry.set("kCGWindowAlpha", *window.alpha);
        if (window.bounds)
            entry.set("kCGWindowBounds", *window.bounds);
        if (window.layer)
            entry.set("kCGWindowLayer", *window.layer);
        if (window.ownerPID)
            entry.set("kCGWindowOwnerPID", *window.ownerPID);
        if (window.ownerName)
            entry.set("kCGWindowOwnerName", *window.ownerName);
        entries.push_back(std::move(entry));
    }
    return SimValue::array(std::move(entries));
}

} // namespace macsim
