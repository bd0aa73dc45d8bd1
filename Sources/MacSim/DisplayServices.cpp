/*
 * Imitates the dynamic loader for the private display-services library of the current simulated
 * Mac. dlopen hands out the address of a file-local constant as the handle. dlsym accepts only
 * that handle and resolves the two brightness functions, which read and write display brightness
 * in the Mac's hardware on each call.
 */
#include "MacSim/DisplayServices.hpp"

#include <cstring>

#include "MacSim/SimMac.hpp"

namespace macsim {

namespace {

const int libraryHandle = 0; // its address is the handle

std::int32_t getBrightness(std::uint32_t display, float* level) {
    const auto mac = SimMac::current();
    if (!mac || !level)
        return 1;
    const auto hardware = mac->hardware();
    // A scripted read failure is returned even for a display that is online.
    if (hardware.brightnessReadStatus != 0)
        return hardware.brightnessReadStatus;
    for (const auto& candidate : hardware.displays) {
        if (candidate.id == display) {
            *level = candidate.brightness;
            return 0;
        }
    }
    return 1;
}

std::int32_t setBrightness(std::uint32_t display, float level) {
    const auto mac = SimMac::current();
    if (!mac)
        return 1;
    std::int32_t status = 1;
    // The status is captured and read after updateHardware returns; it stays 1 when no display has
    // the id, and every display with the id is changed.
    mac->updateHardware([&](Hardware& hardware) {
        if (hardware.brightnessWriteStatus != 0) {
            status = hardware.brightnessWriteStatus;
            return;
        }
        for (auto& candidate : hardware.displays) {
            if (candidate.id == display) {
                candidate.brightness = level;
                status = 0;
            }
        }
    });
    return status;
}

} // namespace

void* dlopen(const char* path, int) {
    const auto mac = SimMac::current();
    if (!mac || !path || std::strcmp(path, displayServicesPath) != 0 ||
        !mac->hardware().displayServicesPresent)
        return nullptr;
    return const_cast<int*>(&libraryHandle);
}

void* dlsym(void* handle, const char* symbol) {
    if (handle != &libraryHandle || !symbol)
        return nullptr;
    if (std::strcmp(symbol, "DisplayServicesGetBrightness") == 0)
        return reinterpret_cast<void*>(&getBrightness);
    if (std::strcmp(symbol, "DisplayServicesSetBrightness") == 0)
        return reinterpret_cast<void*>(&setBrightness);
    return nullptr;
}

} // namespace macsim
