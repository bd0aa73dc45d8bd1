/*
 * Every call takes the one mutex before it reads or changes the dictionary, the access flags or
 * the request count, so platform calls from any thread and the simulated machine's setters see
 * each other's changes whole. The setters that change a single key first put in an empty
 * dictionary when the session had none, so an unreadable session becomes readable again holding
 * only that key.
 */
#include "MacSim/SimSession.hpp"

#include <utility>

namespace macsim {

// A new session has no lock key, so it reads as unlocked, and it starts on the console with its
// login done.
SimSession::SimSession()
    : dictionary(SimValue::dictionary({{"kCGSSessionUserNameKey", SimValue::text("owner")},
                                       {onConsoleKey, SimValue::boolean(true)},
                                       {"kCGSessionLoginDoneKey", SimValue::boolean(true)}})) {}

std::optional<SimValue> SimSession::copyCurrentDictionary() const {
    std::lock_guard guard(lock);
    return dictionary;
}

bool SimSession::preflightPostEventAccess() const {
    std::lock_guard guard(lock);
    return postEventAccess;
}

// Each call adds one to the count; the answer stays as it is until setPostEventAccess changes it.
bool SimSession::requestPostEventAccess() {
    std::lock_guard guard(lock);
    ++requests;
    return postEventAccess;
}

bool SimSession::isProcessTrusted() const {
    std::lock_guard guard(lock);
    return trusted;
}

void SimSession::setLocked(bool locked) {
    std::lock_guard guard(lock);
    if (!dictionary)
        dictionary = SimValue::dictionary({});
    // Unlocking removes the key rather than setting it to false.
    if (locked)
        dictionary->set(screenIsLockedKey, SimValue::boolean(true));
    else
        dictionary->remove(screenIsLockedKey);
}

void SimSession::setOnConsole(bool onConsole) {
    std::lock_guard guard(lock);
    if (!dictionary)
        dictionary = SimValue::dictionary({});
    dictionary->set(onConsoleKey, SimValue::boolean(onConsole));
}

void SimSession::setDictionary(std::optional<SimValue> value) {
    std::lock_guard guard(lock);
    dictionary = std::move(value);
}

void SimSession::setPostEventAccess(bool granted) {
    std::lock_guard guard(lock);
    postEventAccess = granted;
}

void SimSession::setTrusted(bool value) {
    std::lock_guard guard(lock);
    trusted = value;
}

int SimSession::accessRequests() const {
    std::lock_guard guard(lock);
    return requests;
}

} // namespace macsim
