/*
 * Answers the CoreGraphics display-list calls from the current simulated Mac's hardware, taking
 * displays in the order the hardware lists them.
 */
#include "MacSim/CoreGraphics.hpp"

#include "MacSim/SimMac.hpp"

namespace macsim {

CGError CGGetOnlineDisplayList(std::uint32_t maxDisplays, CGDirectDisplayID* displays, std::uint32_t* count) {
    const auto mac = SimMac::current();
    if (!mac || !count)
        return kCGErrorFailure;
    const auto hardware = mac->hardware();
    std::uint32_t filled = 0;
    for (const auto& display : hardware.displays) {
        // A null `displays` only counts, still capped at maxDisplays; maxDisplays 0 gives a count
        // of 0.
        if (filled == maxDisplays)
            break;
        if (displays)
            displays[filled] = display.id;
        ++filled;
    }
    *count = filled;
    return kCGErrorSuccess;
}

bool CGDisplayIsBuiltin(CGDirectDisplayID display) {
    const auto mac = SimMac::current();
    if (!mac)
        return false;
    for (const auto& candidate : mac->hardware().displays) {
        if (candidate.id == display)
            return candidate.builtIn;
    }
    // An id that is not online reads as not built in.
    return false;
}

} // namespace macsim
