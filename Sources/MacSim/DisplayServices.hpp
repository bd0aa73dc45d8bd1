#pragma once

#include <cstdint>

namespace macsim {

/// The dynamic loader as the current simulated Mac answers it: only the private display-services
/// library can be opened (when the Mac has it), and only its two brightness entry points resolve.
/// The mode (RTLD_LAZY, …) is accepted and not looked at.
constexpr const char* displayServicesPath =
    "/System/Library/PrivateFrameworks/DisplayServices.framework/DisplayServices";

void* dlopen(const char* path, int mode);
void* dlsym(void* handle, const char* symbol);

/// The library's entry points: status 0 on success; the Mac's scripted statuses otherwise, and 1
/// for a display that is not online.
using DisplayServicesGetBrightnessFunction = std::int32_t (*)(std::uint32_t display, float* level);
using DisplayServicesSetBrightnessFunction = std::int32_t (*)(std::uint32_t display, float level);

} // namespace macsim
