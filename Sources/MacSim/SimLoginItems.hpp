#pragma once

#include <optional>

#include "MacSim/ServiceError.hpp"

namespace macsim {

/// The login-item service for the main application, as ServiceManagement offers it. The state is the
/// system's: the owner may approve or remove the item in the system settings at any time.
class SimLoginItems {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    Status status() const { return current; }
    /// On success the item is enabled, or waits for the owner's approval when the system asks for it.
    std::optional<ServiceError> registerMainApp();
    std::optional<ServiceError> unregisterMainApp();

    // The world around the application.

    /// The owner approves, removes or re-adds the item in the system settings.
    void setStatus(Status status) { current = status; }
    /// Registrations from now on wait for the owner's approval.
    void requireApproval(bool required) { approvalRequired = required; }
    /// Every later registration, or unregistration, fails with this error until cleared.
    void failRegistering(std::optional<ServiceError> error) { registerFailure = std::move(error); }
    void failUnregistering(std::optional<ServiceError> error) { unregisterFailure = std::move(error); }

    int registerCalls() const { return registers; }
    int unregisterCalls() const { return unregisters; }

private:
    Status current = Status::notRegistered;
    bool approvalRequired = false;
    std::optional<ServiceError> registerFailure;
    std::optional<ServiceError> unregisterFailure;
    int registers = 0;
    int unregisters = 0;
};

} // namespace macsim
