/*
 * Keeps the simulated login-item status of the main app in a file holding one word and mirrors it
 * in memory. The constructor loads the word when the file holds one. Register and unregister count
 * their calls, return any injected failure, and otherwise pass through change, which writes the
 * new word before adopting it, so memory never runs ahead of the file.
 */
#include "MacSim/SimLoginItems.hpp"

#include <string_view>
#include <utility>

#include "MacSim/SimMac.hpp"

namespace macsim {

namespace {

// The file holds one of these words on a line.
constexpr std::pair<SimLoginItems::Status, std::string_view> loginItemWords[] = {
    {SimLoginItems::Status::notRegistered, "not-registered"},
    {SimLoginItems::Status::enabled, "enabled"},
    {SimLoginItems::Status::requiresApproval, "requires-approval"},
    {SimLoginItems::Status::notFound, "not-found"},
};

} // namespace

SimLoginItems::SimLoginItems(std::filesystem::path file, StoreReports reports) {
    std::string name = file.string();
    kept.emplace(std::move(file), std::move(name), "no login item is registered", std::move(reports));
    if (const auto keptValue = readKeptWord(*kept, loginItemWords))
        current = *keptValue;
}

std::optional<std::filesystem::path> SimLoginItems::fileFor(const SimMac& mac,
                                                            const std::string& identifier) {
    return mac.state().applicationFile("login-items", identifier);
}

std::optional<ServiceError> SimLoginItems::registerMainApp() {
    // Counted before the failure check, so failed calls count too.
    ++registers;
    if (registerFailure)
        return registerFailure;
    // Registering while already enabled writes nothing, even if approval is now required.
    if (current == Status::enabled)
        return std::nullopt;
    return change(approvalRequired ? Status::requiresApproval : Status::enabled);
}

std::optional<ServiceError> SimLoginItems::unregisterMainApp() {
    ++unregisters;
    if (unregisterFailure)
        return unregisterFailure;
    return change(Status::notRegistered);
}

void SimLoginItems::setStatus(Status status) {
    // The error is dropped: if the save fails, the status stays as it was.
    change(status);
}

std::optional<ServiceError> SimLoginItems::change(Status status) {
    // The same status again writes nothing and succeeds.
    if (status == current)
        return std::nullopt;
    // A change the Mac cannot keep does not happen: the file tells why, the caller gets the error.
    if (kept && !kept->save(keptWordText(loginItemWords, status)))
        return ServiceError{errorDomain, notRecordedError, "The login items could not be saved."};
    current = status;
    return std::nullopt;
}

} // namespace macsim
