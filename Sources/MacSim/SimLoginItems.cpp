#include "MacSim/SimLoginItems.hpp"

namespace macsim {

std::optional<ServiceError> SimLoginItems::registerMainApp() {
    ++registers;
    if (registerFailure)
        return registerFailure;
    if (current != Status::enabled)
        current = approvalRequired ? Status::requiresApproval : Status::enabled;
    return std::nullopt;
}

std::optional<ServiceError> SimLoginItems::unregisterMainApp() {
    ++unregisters;
    if (unregisterFailure)
        return unregisterFailure;
    current = Status::notRegistered;
    return std::nullopt;
}

} // namespace macsim
