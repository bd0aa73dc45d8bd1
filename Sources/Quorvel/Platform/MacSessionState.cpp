/*
 * Reads the lock from the current session dictionary: no dictionary, or one without text keys, is
 * unknown.
 */
#include "Quorvel/Platform/MacSessionState.hpp"

namespace quorvel {

MacSessionState::MacSessionState(std::shared_ptr<macsim::SimSession> system) : system(std::move(system)) {}

std::optional<bool> MacSessionState::isLocked() {
    auto dictionary = system->copyCurrentDictionary();
    if (!dictionary || !dictionary->hasTextKeys())
        return std::nullopt;
    bool locked = false;
    if (const macsim::SimValue* flag = dictionary->lookup("CGSSessionScreenIsLocked"))
        locked = flag->number().value_or(0) != 0;
    // A numeric console flag decides with the lock flag, e.g. lock 0 and console 0 gives locked;
    // otherwise only the lock flag counts.
    if (const macsim::SimValue* console = dictionary->lookup("kCGSSessionOnConsoleKey")) {
        if (auto onConsole = console->number())
            return locked || *onConsole == 0;
    }
    return locked;
}

} // namespace quorvel
