/*
 * Granted when the session allows posting events or, failing that, when the process is trusted.
 */
#include "Quorvel/Platform/MacPostEventAccess.hpp"

namespace quorvel {

MacPostEventAccess::MacPostEventAccess(std::shared_ptr<macsim::SimSession> system)
    : system(std::move(system)) {}

bool MacPostEventAccess::isGranted() {
    return system->preflightPostEventAccess() || system->isProcessTrusted();
}

} // namespace quorvel
