#pragma once

#include <cstdint>

namespace macsim {

/// The display-list calls of the current simulated Mac, in CoreGraphics' C shapes.
using CGDirectDisplayID = std::uint32_t;
using CGError = std::int32_t;
constexpr CGError kCGErrorSuccess = 0;
constexpr CGError kCGErrorFailure = 1000;

/// Fills up to `maxDisplays` online displays in list order; kCGErrorFailure without a Mac.
CGError CGGetOnlineDisplayList(std::uint32_t maxDisplays, CGDirectDisplayID* displays, std::uint32_t* count);
bool CGDisplayIsBuiltin(CGDirectDisplayID display);

} // namespace macsim
