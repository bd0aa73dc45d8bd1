/*
 * Wraps the simulated update framework. start() refuses bundles without an identifier or feed
 * entries and temporary locations, then creates the controller with this object as both delegates.
 * It sets the user agent and mirrors canCheck and automatic through key observations. Every change
 * to published state goes through publish, which fires onChange and bumps the counter that
 * subscribers watch. Delegate callbacks, asserted to run on the main thread, record the last check
 * date, log real failures, and keep scheduled update offers in updateFound and foundVersion until
 * the owner attends or the session ends.
 */
#include "Quorvel/App/Updater.hpp"

#include "QuorvelCore/Support/ProductName.hpp"

namespace quorvel {

namespace {

using macsim::SimUpdateFramework;

// Ends of a cycle that are no failure: no update, an installation cancelled or put off by the owner.
bool isQuietEnd(const macsim::ServiceError& error) {
    // Only errors from the framework's own domain count as quiet; the same code number from
    // another domain is still logged as a failure.
    return error.domain == SimUpdateFramework::errorDomain &&
           (error.code == SimUpdateFramework::noUpdateError ||
            error.code == SimUpdateFramework::installationCanceledError ||
            error.code == SimUpdateFramework::installationAuthorizeLaterError);
}

} // namespace

std::shared_ptr<Updater> Updater::make(std::shared_ptr<dispatch::RunLoop> mainLoop,
                                       std::shared_ptr<macsim::SimUpdateFramework> framework, Bundle bundle,
                                       AppLocation location) {
    // The private Token limits construction to this path, so the object is always owned by a
    // shared_ptr before start() calls weak_from_this().
    return std::make_shared<Updater>(Token{}, std::move(mainLoop), std::move(framework), std::move(bundle),
                                     location);
}

Updater::Updater(Token, std::shared_ptr<dispatch::RunLoop> mainLoop,
                 std::shared_ptr<macsim::SimUpdateFramework> framework, Bundle bundle, AppLocation location)
    : mainLoop(std::move(mainLoop)), framework(std::move(framework)), bundle(std::move(bundle)),
      location(location) {
    this->mainLoop->assertMainThread();
}

void Updater::start(std::shared_ptr<FileLog> newLog) {
    if (updaterController)
        return;
    log = std::move(newLog);
    if (auto reason = reasonToStayOff(location)) {
        log->info("Update checks are off: " + *reason + ".");
        return;
    }

    auto self = weak_from_this();
    // This object is passed as a weak pointer for both delegate roles, so the framework does not
    // keep the wrapper alive.
    updaterController = framework->makeStandardUpdaterController(false, self, self);
    auto& updater = updaterController->updater();
    updater.setUserAgentString(std::string(productDisplayName) + "/" + bundle.shortVersion);
    observe(macsim::SimUpdater::Key::canCheckForUpdates, &Updater::canCheck,
            &macsim::SimUpdater::canCheckForUpdates);
    observe(macsim::SimUpdater::Key::automaticallyChecksForUpdates, &Updater::automatic,
            &macsim::SimUpdater::automaticallyChecksForUpdates);

    if (auto error = updater.startUpdater()) {
        log->error("Could not start update checks.",
                   PlatformError{error->domain, error->code, error->localizedDescription});
        // The observations read the controller, so they end first.
        observations.clear();
        updaterController.reset();
        return;
    }
    publish(available, true);
    publish(lastCheck, updater.lastUpdateCheckDate());
    log->info(
        std::string("Update checks ") +
        (updater.automaticallyChecksForUpdates() ? "on: once a day" : "off by the owner; by hand only") +
        ".");
}

void Updater::observe(macsim::SimUpdater::Key key, bool Updater::*field,
                      bool (macsim::SimUpdater::*read)() const) {
    auto self = weak_from_this();
    // Pointers to member let one helper serve both booleans; for canCheckForUpdates it reads
    // updater.canCheckForUpdates() into canCheck. The callback returns quietly once the wrapper is
    // gone or its controller was reset.
    observations.push_back(updaterController->updater().observe(key, true, [self, field, read] {
        auto updater = self.lock();
        if (!updater || !updater->updaterController)
            return;
        updater->mainLoop->assertMainThread();
        updater->publish(updater.get()->*field, (updater->updaterController->updater().*read)());
    }));
}

// The checks run in order and the first one that fails names the reason: a missing identifier wins
// over missing feed entries, which win over a temporary location.
std::optional<std::string> Updater::reasonToStayOff(AppLocation where) const {
    if (!bundle.identifier)
        return "not running from an app bundle";
    if (!bundle.info.contains(SimUpdateFramework::feedAddressKey) ||
        !bundle.info.contains(SimUpdateFramework::publicKeyKey))
        return "the bundle has no feed or key";
    if (where.isTemporary())
        return "running from a temporary place";
    return std::nullopt;
}

void Updater::setAutomaticallyChecks(bool on) {
    if (!updaterController)
        return;
    // Only the framework's setting changes here; the automatic field follows through the
    // observation registered in start.
    updaterController->updater().setAutomaticallyChecksForUpdates(on);
    if (log)
        log->info(std::string("Settings: automatic update checks ") + (on ? "on" : "off") + ".");
}

std::string Updater::buttonTitle() const {
    // Both must hold: a found update without a version still shows the plain check title.
    if (updateFound && foundVersion)
        return "Update to " + *foundVersion + "…";
    return "Check for Updates…";
}

void Updater::preview(std::optional<std::string> version, std::optional<Date> lastCheckDate) {
    if (updaterController)
        return;
    publish(previewing, true);
    publish(automatic, true);
    publish(canCheck, true);
    publish(lastCheck, lastCheckDate);
    publish(updateFound, version.has_value());
    publish(foundVersion, std::move(version));
}

void Updater::didFinishUpdateCycle(macsim::UpdateCheck, const std::optional<macsim::ServiceError>& error) {
    mainLoop->assertMainThread();
    if (updaterController)
        publish(lastCheck, updaterController->updater().lastUpdateCheckDate());
    // Quiet ends, such as no update or an owner's cancellation, are not logged as warnings, and
    // nothing is logged before start stored a log.
    if (!error || isQuietEnd(*error) || !log)
        return;
    log->warn("Update check failed: " + error->localizedDescription + " (" + error->domain + " " +
              std::to_string(error->code) + ").");
}

void Updater::standardUserDriverWillHandleShowingUpdate(bool, const macsim::UpdateItem& item,
                                                        const macsim::UserUpdateState& state) {
    mainLoop->assertMainThread();
    // Updates the owner asked for by hand are left to the framework's own window, so only
    // scheduled findings become the menu offer.
    if (state.userInitiated)
        return;
    // Logging only while no update is pending keeps repeated scheduled offers out of the log.
    if (!updateFound && log)
        log->info("Update " + item.displayVersionString + " is available; offered in the menu and Settings.");
    publish(updateFound, true);
    publish(foundVersion, std::optional{item.displayVersionString});
}

void Updater::standardUserDriverDidReceiveUserAttention(const macsim::UpdateItem&) {
    clearPendingUpdate();
}

void Updater::standardUserDriverWillFinishUpdateSession() {
    clearPendingUpdate();
}

void Updater::clearPendingUpdate() {
    mainLoop->assertMainThread();
    publish(updateFound, false);
    publish(foundVersion, std::optional<std::string>{});
}

} // namespace quorvel
