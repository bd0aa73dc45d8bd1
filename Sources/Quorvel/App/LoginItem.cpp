/*
 * Turns the main application's start-at-login registration on or off through the login items
 * service, and maps the service's status to the three states the owner sees. No state is stored
 * here.
 */
#include "Quorvel/App/LoginItem.hpp"

namespace quorvel::LoginItem {

std::optional<std::string> set(macsim::SimLoginItems& service, bool on, FileLog& log) {
    auto error = on ? service.registerMainApp() : service.unregisterMainApp();
    if (!error)
        return std::nullopt;
    // A failure is logged with the error's domain, code and description. Only the description goes
    // back to the caller.
    log.error(on ? "Could not turn on start at login." : "Could not turn off start at login.",
              PlatformError{error->domain, error->code, error->localizedDescription});
    return error->localizedDescription;
}

Status status(macsim::SimLoginItems::Status system) {
    switch (system) {
    case macsim::SimLoginItems::Status::enabled:
        return Status::enabled;
    case macsim::SimLoginItems::Status::requiresApproval:
        return Status::blockedBySystem;
    case macsim::SimLoginItems::Status::notRegistered:
    case macsim::SimLoginItems::Status::notFound:
        return Status::disabled;
    }
    // A value outside the listed cases ends up here and reads as disabled.
    return Status::disabled;
}

} // namespace quorvel::LoginItem
