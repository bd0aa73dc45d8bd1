#pragma once

#include <mutex>
#include <optional>

#include "MacSim/SimValue.hpp"

namespace macsim {

/// The login session of the simulated Mac: its dictionary with the lock state, and whether the
/// application may post input events (post-event access) and is trusted for accessibility. Any thread
/// may use it, as the platform's calls may be made from any.
class SimSession {
public:
    SimSession();

    // The platform's calls.

    /// The current session's dictionary; none when the session cannot be read.
    std::optional<SimValue> copyCurrentDictionary() const;
    bool preflightPostEventAccess() const;
    /// Asks the owner for access; the answer is the access as it stands (the owner decides later).
    bool requestPostEventAccess();
    bool isProcessTrusted() const;

    // The simulated machine.

    /// Adds or removes the lock key in the dictionary.
    void setLocked(bool locked);
    /// Sets the on-console key (false after switching to another user).
    void setOnConsole(bool onConsole);
    /// Replaces the whole dictionary; none makes the session unreadable.
    void setDictionary(std::optional<SimValue> value);
    void setPostEventAccess(bool granted);
    void setTrusted(bool value);
    int accessRequests() const;

    static constexpr const char* screenIsLockedKey = "CGSSessionScreenIsLocked";
    static constexpr const char* onConsoleKey = "kCGSSessionOnConsoleKey";

private:
    mutable std::mutex lock;
    std::optional<SimValue> dictionary;
    bool postEventAccess = true;
    bool trusted = true;
    int requests = 0;
};

} // namespace macsim
