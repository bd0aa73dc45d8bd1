#include "MacSim/SimSession.hpp"

namespace macsim {

SimSession::SimSession()
    : dictionary(SimValue::dictionary({{"kCGSSessionUserNameKey", SimValue::text("owner")},
                                       {onConsoleKey, SimValue::boolean(true)},
                                       {"kCGSessionLoginDoneKey", SimValue::boolean(true)}})) {}

bool SimSession::requestPostEventAccess() {
    ++requests;
    return postEventAccess;
}

void SimSession::setLocked(bool locked) {
    if (!dictionary)
        dictionary = SimValue::dictionary({});
    if (locked)
        dictionary->set(screenIsLockedKey, SimValue::boolean(true));
    else
        dictionary->remove(screenIsLockedKey);
}

void SimSession::setOnConsole(bool onConsole) {
    if (!dictionary)
        dictionary = SimValue::dictionary({});
    dictionary->set(onConsoleKey, SimValue::boolean(onConsole));
}

} // namespace macsim
