#pragma once

#include <optional>
#include <utility>

#include "MacSim/SimValue.hpp"

namespace macsim {

/// The login session of the simulated Mac: its dictionary with the lock state, and whether the
/// application may post input events (post-event access) and is trusted for accessibility.
class SimSession {
public:
    SimSession();

    // The platform's calls.

    /// The current session's dictionary; none when the session cannot be read.
    std::optional<SimValue> copyCurrentDictionary() const { return dictionary; }
    bool preflightPostEventAccess() const { return postEventAccess; }
    /// Asks the owner for access; the answer is the access as it stands (the owner decides later).
    bool requestPostEventAccess();
    bool isProcessTrusted() const { return trusted; }

    // The simulated machine.

    /// Adds or removes the lock key in the dictionary.
    void setLocked(bool locked);
    /// Sets the on-console key (false after switching to another user).
    void setOnConsole(bool onConsole);
    /// Replaces the whole dictionary; none makes the session unreadable.
    void setDictionary(std::optional<SimValue> value) { dictionary = std::move(value); }
    void setPostEventAccess(bool granted) { postEventAccess = granted; }
    void setTrusted(bool value) { trusted = value; }
    int accessRequests() const { return requests; }

    static constexpr const char* screenIsLockedKey = "CGSSessionScreenIsLocked";
    static constexpr const char* onConsoleKey = "kCGSSessionOnConsoleKey";

private:
    std::optional<SimValue> dictionary;
    bool postEventAccess = true;
    bool trusted = true;
    int requests = 0;
};

} // namespace macsim
