/*
 * Simulates power assertions. Each creation is counted, then checked against any injected failure
 * and the five accepted types, and is given the next identifier, starting at 1. Each release is
 * counted, looked up, and then either fails as injected or drops the assertion.
 */
#include "MacSim/SimPower.hpp"

#include <algorithm>

namespace macsim {

SimPower::Creation SimPower::assertionCreateWithName(const std::string& type, std::uint32_t level,
                                                     const std::string& name) {
    ++creations;
    // The injected failure wins even over an unknown type, and the call is counted either way.
    if (creationFailure)
        return {*creationFailure, 0};
    if (type != "PreventUserIdleSystemSleep" && type != "PreventUserIdleDisplaySleep" &&
        type != "PreventSystemSleep" && type != "NoIdleSleepAssertion" && type != "NoDisplaySleepAssertion")
        return {ioReturnBadArgument, 0};
    AssertionID id = nextID++;
    held.push_back({id, type, level, name});
    return {ioReturnSuccess, id};
}

IOReturn SimPower::assertionRelease(AssertionID assertion) {
    ++releases;
    auto found = std::find_if(held.begin(), held.end(), [assertion](const PowerAssertion& candidate) {
        return candidate.id == assertion;
    });
    // An unknown identifier gives bad-argument even while a release failure is set.
    if (found == held.end())
        return ioReturnBadArgument;
    if (releaseFailure)
        return *releaseFailure;
    held.erase(found);
    return ioReturnSuccess;
}

} // namespace macsim
