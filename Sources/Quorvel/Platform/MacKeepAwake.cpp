/*
 * Holds at most one named power assertion at a time, which prevents either display sleep or system
 * sleep on idle. hold creates the new assertion first and only then releases any earlier one.
 * release drops the held assertion and clears it. A failure comes back as text naming the call and
 * its return code in eight hex digits; none means success.
 */
#include "Quorvel/Platform/MacKeepAwake.hpp"

#include <cstdint>
#include <cstdio>

namespace quorvel {

namespace {

std::string failure(const char* call, macsim::IOReturn code) {
    char hex[16];
    // The code is taken as unsigned 32 bits, so a negative code prints as its full eight-digit
    // pattern rather than with a sign.
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
    return std::string(call) + " returned " + hex;
}

} // namespace

MacKeepAwake::MacKeepAwake(std::shared_ptr<macsim::SimPower> system) : system(std::move(system)) {}

std::optional<std::string> MacKeepAwake::hold(bool displayOn) {
    const char* type = displayOn ? "PreventUserIdleDisplaySleep" : "PreventUserIdleSystemSleep";
    auto created = system->assertionCreateWithName(type, macsim::assertionLevelOn, assertionName);
    // On a failed create the earlier assertion, if any, stays held and unchanged.
    if (created.result != macsim::ioReturnSuccess)
        return failure("IOPMAssertionCreateWithName", created.result);
    if (held != 0)
        system->assertionRelease(held); // the new one already holds; a failure here changes nothing
    held = created.assertion;
    return std::nullopt;
}

std::optional<std::string> MacKeepAwake::release() {
    if (held == 0)
        return std::nullopt;
    macsim::IOReturn result = system->assertionRelease(held);
    // Cleared even when the release fails, so a later call never releases the same ID a second
    // time.
    held = 0;
    if (result != macsim::ioReturnSuccess)
        return failure("IOPMAssertionRelease", result);
    return std::nullopt;
}

} // namespace quorvel
