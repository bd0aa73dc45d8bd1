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
    ++registers;
    if (registerFailure)
        return registerFailure;
    if (current != Status::enabled)
        change(approvalRequired ? Status::requiresApproval : Status::enabled);
    return std::nullopt;
}

std::optional<ServiceError> SimLoginItems::unregisterMainApp() {
    ++unregisters;
    if (unregisterFailure)
        return unregisterFailure;
    change(Status::notRegistered);
    return std::nullopt;
}

void SimLoginItems::setStatus(Status status) {
    change(status);
}

void SimLoginItems::change(Status status) {
    if (status == current)
        return;
    current = status;
    // A save that fails is told by the file; the item stays so for as long as this service lives.
    if (kept)
        kept->save(keptWordText(loginItemWords, current));
}

} // namespace macsim
