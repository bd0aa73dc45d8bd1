/*
 * Records the activities an application begins and ends under one mutex: each begin takes the next
 * token from a counter starting at 1 and appends, each end removes by token, and both are counted.
 */
#include "MacSim/SimActivities.hpp"

#include <algorithm>

namespace macsim {

SimActivities::Token SimActivities::beginActivity(std::uint64_t options, const std::string& reason) {
    std::lock_guard guard(lock);
    ++begins;
    Token token = next++;
    held.push_back({token, options, reason});
    return token;
}

void SimActivities::endActivity(Token token) {
    std::lock_guard guard(lock);
    ++ends;
    // Every entry with that token goes; an unknown token only raises the end count.
    std::erase_if(held, [token](const Activity& activity) { return activity.token == token; });
}

std::vector<SimActivities::Activity> SimActivities::activities() const {
    std::lock_guard guard(lock);
    return held;
}

bool SimActivities::idleSleepHeldOff() const {
    std::lock_guard guard(lock);
    return std::any_of(held.begin(), held.end(), [](const Activity& activity) {
        // userInitiated (0x00FFFFFF) has bit 20 set, so it holds off sleep too.
        return (activity.options & idleSystemSleepDisabled) != 0;
    });
}

int SimActivities::beginCalls() const {
    std::lock_guard guard(lock);
    return begins;
}

int SimActivities::endCalls() const {
    std::lock_guard guard(lock);
    return ends;
}

} // namespace macsim
