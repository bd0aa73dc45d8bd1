#pragma once

#include <optional>
#include <string>

#include "MacSim/SimLoginItems.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// Start at login, as the main application's login item. The state is the system's; nothing is kept
/// here.
namespace LoginItem {

enum class Status {
    enabled,
    disabled,
    /// Registered, but waiting for the owner's approval in the system's Login Items settings.
    blockedBySystem,
};

/// Registers (on) or unregisters (off) the main application. None on success, else the system's
/// description of the error, which is also logged.
std::optional<std::string> set(macsim::SimLoginItems& service, bool on, FileLog& log);

/// The service's status as the owner sees it.
Status status(macsim::SimLoginItems::Status system);

} // namespace LoginItem

} // namespace quorvel
