#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "MacSim/KeptFile.hpp"
#include "MacSim/ServiceError.hpp"

namespace macsim {

class SimMac;

/// The login-item service for the main application, as ServiceManagement offers it. The state is the
/// system's: the owner may approve or remove the item in the system settings at any time, and the
/// system keeps it when the application ends.
class SimLoginItems {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    /// A service whose state lasts as long as this object.
    SimLoginItems() = default;
    /// The service of an application whose item the Mac keeps in `file`: read now and saved at each
    /// change, so a later start of the application finds it as it was left. `reports` hear of a file
    /// that is damaged or unreadable (the item then starts as not registered) and of a failed save.
    SimLoginItems(std::filesystem::path file, StoreReports reports);
    /// Where a Mac keeps the login item of the application `identifier`, in its state folder; none for
    /// an identifier that names no file of its own.
    static std::optional<std::filesystem::path> fileFor(const SimMac& mac, const std::string& identifier);

    Status status() const { return current; }
    static constexpr const char* errorDomain = "SMAppServiceErrorDomain";
    /// The Mac could not record the change; the status stays as it was.
    static constexpr long long notRecordedError = 2;

    /// On success the item is enabled, or waits for the owner's approval when the system asks for it.
    std::optional<ServiceError> registerMainApp();
    std::optional<ServiceError> unregisterMainApp();

    // The world around the application.

    /// The owner approves, removes or re-adds the item in the system settings; a change the Mac cannot
    /// record does not happen.
    void setStatus(Status status);
    /// Registrations from now on wait for the owner's approval.
    void requireApproval(bool required) { approvalRequired = required; }
    /// Every later registration, or unregistration, fails with this error until cleared.
    void failRegistering(std::optional<ServiceError> error) { registerFailure = std::move(error); }
    void failUnregistering(std::optional<ServiceError> error) { unregisterFailure = std::move(error); }

    int registerCalls() const { return registers; }
    int unregisterCalls() const { return unregisters; }

private:
    std::optional<ServiceError> change(Status status);

    Status current = Status::notRegistered;
    bool approvalRequired = false;
    std::optional<ServiceError> registerFailure;
    std::optional<ServiceError> unregisterFailure;
    int registers = 0;
    int unregisters = 0;
    std::optional<KeptFile> kept;
};

} // namespace macsim
