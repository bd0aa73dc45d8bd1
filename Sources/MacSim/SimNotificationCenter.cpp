/*
 * Keeps one list of observations, each holding a token, an optional observer pointer, a name, an
 * optional sender filter, a suspension behaviour and a handler. Both forms of addObserver draw
 * from one token counter, so tokens stay distinct across the two forms. The remove calls erase by
 * token or by observer pointer. post matches entries by name and sender, then calls each handler
 * in registration order.
 */
#include "MacSim/SimNotificationCenter.hpp"

#include <algorithm>

namespace macsim {

SimNotificationCenter::Token SimNotificationCenter::addObserver(const std::string& name,
                                                                std::optional<std::string> object,
                                                                Handler handler) {
    Token token = nextToken++;
    // Block observations store a null observer, so removeObserver(const void*) never erases them.
    // They also store deliverImmediately, so they are still heard while the centre is suspended.
    observations.push_back({token, nullptr, name, std::move(object), SuspensionBehavior::deliverImmediately,
                            std::move(handler)});
    return token;
}

void SimNotificationCenter::removeObserver(Token token) {
    std::erase_if(observations, [token](const Observation& entry) { return entry.token == token; });
}

void SimNotificationCenter::addObserver(const void* observer, Handler handler, const std::string& name,
                                        std::optional<std::string> object, SuspensionBehavior behavior) {
    observations.push_back({nextToken++, observer, name, std::move(object), behavior, std::move(handler)});
}

void SimNotificationCenter::removeObserver(const void* observer) {
    if (!observer)
        return;
    std::erase_if(observations, [observer](const Observation& entry) { return entry.observer == observer; });
}

void SimNotificationCenter::post(const std::string& name, std::optional<std::string> object) {
    SimNotification notification{name, std::move(object)};
    // Handlers may add or remove observations: deliver to those registered now that are still there.
    std::vector<Token> due;
    for (const Observation& entry : observations) {
        // An entry without an object hears any sender. An entry with an object hears only an equal
        // object, so a post with no object reaches only the unfiltered entries.
        bool matches = entry.name == name && (!entry.object || entry.object == notification.object);
        // While suspended, drop entries miss the post entirely; nothing is queued for later.
        bool heard = !isSuspended || entry.behavior == SuspensionBehavior::deliverImmediately;
        if (matches && heard)
            due.push_back(entry.token);
    }
    for (Token token : due) {
        // Each token is looked up again because an earlier handler may have removed it. Observers
        // added during delivery are not in the due list and miss this post.
        auto found = std::find_if(observations.begin(), observations.end(),
                                  [token](const Observation& entry) { return entry.token == token; });
        if (found == observations.end())
            continue;
        Handler handler = found->handler; // the entry may go away during the call
        handler(notification);
    }
}

std::size_t SimNotificationCenter::observerCount(const std::string& name) const {
    // Counts both forms alike, whatever their object filter or suspension behaviour.
    return static_cast<std::size_t>(
        std::count_if(observations.begin(), observations.end(),
                      [&name](const Observation& entry) { return entry.name == name; }));
}

} // namespace macsim
