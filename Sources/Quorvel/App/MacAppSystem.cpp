/*
 * Implements the AppSystem interface on the simulated Mac by forwarding each call to the part of
 * the machine that answers it. Access checks go to the session, activity tokens to the activities
 * service, the wake notice and the running applications to the workspace, appearance to the shared
 * application, and identity and location to the main bundle. Lid questions go through
 * MacLidSystem's reads of the root power domain and power sources. Besides the handles passed in
 * at construction, it keeps only the language list.
 */
#include "Quorvel/App/MacAppSystem.hpp"

#include "Quorvel/App/MoveToApplications.hpp"
#include "Quorvel/Platform/MacLidSystem.hpp"

namespace quorvel {

MacAppSystem::MacAppSystem(macsim::SimEngineWorld world, std::shared_ptr<macsim::SimFiles> files,
                           macsim::SimBundle mainBundle,
                           std::shared_ptr<macsim::SimSharedApplication> application,
                           std::shared_ptr<macsim::SimActivities> activities)
    : world(std::move(world)), files(std::move(files)), mainBundle(std::move(mainBundle)),
      application(std::move(application)), activities(std::move(activities)) {}

bool MacAppSystem::fileExists(const std::string& macPath) {
    return files->fileExists(macPath);
}

bool MacAppSystem::preflightPostEventAccess() {
    return world.session->preflightPostEventAccess();
}

bool MacAppSystem::isProcessTrusted() {
    return world.session->isProcessTrusted();
}

void MacAppSystem::requestPostEventAccess() {
    world.session->requestPostEventAccess();
}

AppSystem::ActivityToken MacAppSystem::beginActivity(std::uint64_t options, const std::string& reason) {
    return activities->beginActivity(options, reason);
}

void MacAppSystem::endActivity(ActivityToken token) {
    activities->endActivity(token);
}

// The handler ignores the notification's contents. Each call adds one more observer, and nothing
// in this class removes it.
void MacAppSystem::observeWake(std::function<void()> handler) {
    world.workspaceNotifications->addObserver(
        didWakeNotice, std::nullopt,
        [handler = std::move(handler)](const macsim::SimNotification&) { handler(); });
}

// Gives one entry per running application, in the list's order. An application without a bundle
// identifier still contributes an empty entry.
std::vector<std::optional<std::string>> MacAppSystem::runningBundleIdentifiers() {
    std::vector<std::optional<std::string>> identifiers;
    for (const auto& app : world.applications->runningApplications())
        identifiers.push_back(app.bundleIdentifier);
    return identifiers;
}

void MacAppSystem::setAppearance(const std::optional<std::string>& name) {
    application->setAppearance(name);
}

std::optional<std::string> MacAppSystem::bundleIdentifier() {
    return mainBundle.bundleIdentifier;
}

AppLocation MacAppSystem::location() {
    return MoveToApplications::location(mainBundle, files->homeDirectoryForCurrentUser());
}

// Only the presence of the AppleClamshellState key counts, not its value.
bool MacAppSystem::hasClamshellState() {
    return MacLidSystem::rootDomain("AppleClamshellState").has_value();
}

bool MacAppSystem::hasInternalBattery() {
    return MacLidSystem::hasInternalBattery();
}

// The key may come back as a boolean or an integer. For example, integer 1 reads as true and 0 as
// false; any other kind, like a missing key, gives none.
std::optional<bool> MacAppSystem::readSleepDisabled() {
    auto value = MacLidSystem::rootDomain("SleepDisabled");
    if (!value)
        return std::nullopt;
    switch (value->kind) {
    case macsim::PropertyList::Kind::boolean:
        return value->boolean;
    case macsim::PropertyList::Kind::integer:
        return value->integer != 0;
    default:
        return std::nullopt;
    }
}

} // namespace quorvel
