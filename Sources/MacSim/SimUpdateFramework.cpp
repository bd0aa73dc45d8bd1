/*
 * Simulates a software-update framework. SimUpdateFramework holds the bundle's text entries, a
 * clock, scripted outcomes, a user driver and a defaults domain for its two settings, and each
 * SimUpdater it makes shares it. An updater checks only after a successful start; a check opens a
 * session and cycle, stores its time, then reads the scripted outcome. Nothing found is reported
 * and ends the cycle. A found item stays pending, and if the framework's driver shows it, the
 * session waits for the driver's reply or finishUpdateSession. Observers of the two keys hear of
 * changes through notify.
 */
#include "MacSim/SimUpdateFramework.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "MacSim/SimMac.hpp"

namespace macsim {

// Cancels this token's own observation before taking the other's; self-assignment is skipped so a
// token does not cancel itself.
Observation& Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        invalidate();
        cancel = std::exchange(other.cancel, nullptr);
    }
    return *this;
}

// Clearing cancel before calling it means a later invalidate, or the destructor, finds nothing to
// run.
void Observation::invalidate() {
    if (auto end = std::exchange(cancel, nullptr))
        end();
}

SimUpdater::SimUpdater(std::shared_ptr<SimUpdateFramework> framework,
                       std::weak_ptr<UpdaterDelegate> updaterDelegate,
                       std::weak_ptr<UserDriverDelegate> userDriverDelegate)
    : framework(std::move(framework)), updaterDelegate(std::move(updaterDelegate)),
      userDriverDelegate(std::move(userDriverDelegate)) {}

// The order matters: already started gives code 5, then a scripted failure is returned, then
// missing feed or key entries give code 4; only success marks the updater started.
std::optional<ServiceError> SimUpdater::startUpdater() {
    if (isStarted)
        return ServiceError{SimUpdateFramework::errorDomain, SimUpdateFramework::alreadyStartedError,
                            "The updater has already started."};
    if (const auto& failure = framework->scriptedStartFailure())
        return failure;
    const auto& info = framework->bundleInfo();
    if (!info.contains(SimUpdateFramework::feedAddressKey) ||
        !info.contains(SimUpdateFramework::publicKeyKey))
        return ServiceError{SimUpdateFramework::errorDomain, SimUpdateFramework::invalidFeedError,
                            "The bundle names no update feed or public key."};
    isStarted = true;
    notify(Key::canCheckForUpdates);
    return std::nullopt;
}

bool SimUpdater::automaticallyChecksForUpdates() const {
    return framework->storedAutomaticChecks();
}

void SimUpdater::setAutomaticallyChecksForUpdates(bool on) {
    framework->storeAutomaticChecks(on);
    notify(Key::automaticallyChecksForUpdates);
}

std::optional<dispatch::Date> SimUpdater::lastUpdateCheckDate() const {
    return framework->storedLastCheck();
}

// Each token erases only its own id, and it holds the observers weakly, so ending it after the
// updater is gone does nothing.
Observation SimUpdater::observe(Key key, bool initial, std::function<void()> handler) {
    int id = observers->next++;
    observers->entries.emplace(id, Observer{key, handler});
    if (initial && handler)
        handler();
    return Observation([weakObservers = std::weak_ptr<Observers>(observers), id] {
        if (auto live = weakObservers.lock())
            live->entries.erase(id);
    });
}

// With an item pending, a hand check reshows it instead of checking, and reopens the session if a
// scheduled find had closed it; otherwise it checks only when no session is open.
void SimUpdater::checkForUpdates() {
    if (!isStarted)
        return;
    if (pending) {
        // The owner comes for the update already found: the framework shows it now.
        showPending();
        if (auto driver = userDriverDelegate.lock())
            driver->standardUserDriverDidReceiveUserAttention(*pending);
        if (!session) {
            session = true;
            notify(Key::canCheckForUpdates);
        }
        return;
    }
    if (!session)
        runCheck(true);
}

bool SimUpdater::runScheduledCheck() {
    if (!isStarted || session || !automaticallyChecksForUpdates())
        return false;
    runCheck(false);
    return true;
}

// Does nothing when no item is pending. The driver's window is dismissed only while it still shows
// the item. An open cycle ends with no error, while a session that a hand check reopened after the
// cycle ended only closes.
void SimUpdater::finishUpdateSession() {
    if (!pending)
        return;
    if (auto driver = userDriverDelegate.lock())
        driver->standardUserDriverWillFinishUpdateSession();
    pending.reset();
    if (std::exchange(driverShowsPending, false)) {
        if (const auto& userDriver = framework->userDriver())
            userDriver->dismissUpdateInstallation();
    }
    if (cycleOpen) {
        endCycle(sessionCheck, std::nullopt);
    } else if (session) {
        session = false;
        notify(Key::canCheckForUpdates);
    }
}

// Session and cycle open before the outcome is read, and the check time is stored whatever the
// outcome.
void SimUpdater::runCheck(bool userInitiated) {
    session = true;
    cycleOpen = true;
    sessionCheck = userInitiated ? UpdateCheck::updates : UpdateCheck::updatesInBackground;
    notify(Key::canCheckForUpdates);
    framework->storeLastCheck(framework->now());

    const auto& outcome = framework->checkOutcome();
    if (!outcome.foundVersion) {
        // A result with neither version nor error counts as the no-update code 1001.
        auto error = outcome.error.value_or(ServiceError{
            SimUpdateFramework::errorDomain, SimUpdateFramework::noUpdateError, "You’re up to date!"});
        // Only a hand check shows a not-found or error window.
        if (userInitiated) {
            if (const auto& userDriver = framework->userDriver()) {
                if (error.domain == SimUpdateFramework::errorDomain &&
                    error.code == SimUpdateFramework::noUpdateError)
                    userDriver->showUpdateNotFound(framework->hostApplication());
                else
                    userDriver->showUpdaterError(framework->hostApplication(), error);
            }
        }
        endCycle(sessionCheck, error);
        return;
    }

    UpdateItem item{*outcome.foundVersion};
    auto driver = userDriverDelegate.lock();
    // The framework shows the item unless a scheduled check meets a delegate that supports gentle
    // reminders and answers false; then the item stays pending but the cycle ends.
    bool driverShows = userInitiated || !driver || !driver->supportsGentleScheduledUpdateReminders() ||
                       driver->standardUserDriverShouldHandleShowingScheduledUpdate(item, false);
    pending = item;
    if (driverShows)
        showPending();
    if (driver)
        driver->standardUserDriverWillHandleShowingUpdate(driverShows, item, UserUpdateState{userInitiated});
    // A find left to the application ends the cycle; one the framework shows waits for the owner.
    if (!driverShows)
        endCycle(sessionCheck, std::nullopt);
}

// Session and cycle close before observers and the delegate hear, so a delegate may start another
// check at once.
void SimUpdater::endCycle(UpdateCheck check, const std::optional<ServiceError>& error) {
    session = false;
    cycleOpen = false;
    notify(Key::canCheckForUpdates);
    if (auto delegate = updaterDelegate.lock())
        delegate->didFinishUpdateCycle(check, error);
}

// Without a user driver nothing is shown and driverShowsPending stays false, so finishing
// dismisses nothing.
void SimUpdater::showPending() {
    const auto& userDriver = framework->userDriver();
    if (!userDriver)
        return;
    driverShowsPending = true;
    // Every button ends the session; nothing is downloaded or installed. A reply to an earlier
    // showing, or one after the updater went, does nothing.
    const auto showing = ++showings;
    // Each showing captures its own number, so once a reshow raises the count to 2, a reply from
    // showing 1 is ignored.
    userDriver->showUpdateFound(
        framework->hostApplication(), *pending, [weak = weak_from_this(), showing](UpdateChoice) {
            const auto updater = weak.lock();
            if (!updater || updater->showings != showing || !updater->driverShowsPending)
                return;
            // Cleared first so that finishUpdateSession does not dismiss the window that just
            // replied.
            updater->driverShowsPending = false;
            updater->finishUpdateSession();
        });
}

void SimUpdater::notify(Key key) {
    // A handler may end observations; call the ones present now, on a copy.
    auto current = observers->entries;
    for (const auto& [id, observer] : current)
        if (observer.key == key && observer.handler)
            observer.handler();
}

namespace {

// Keeps only string-valued info entries; without an info dictionary the map is empty.
std::map<std::string, std::string> textEntries(const SimBundle& bundle) {
    std::map<std::string, std::string> entries;
    if (bundle.infoDictionary) {
        for (const auto& [key, value] : bundle.infoDictionary->dictionary) {
            if (value.kind == PropertyList::Kind::string)
                entries[key] = value.string;
        }
    }
    return entries;
}

/// The application's user defaults, as the framework finds them for its bundle.
std::shared_ptr<SimUserDefaults> defaultsOf(const SimBundle& bundle, const SimMac* mac,
                                            StoreReports reports) {
    // A file-backed domain needs both a Mac and an identifier that fileFor accepts; otherwise the
    // settings live in memory.
    const auto file = mac && bundle.bundleIdentifier
                          ? SimUserDefaults::fileFor(*mac, *bundle.bundleIdentifier)
                          : std::nullopt;
    if (!file)
        return std::make_shared<SimUserDefaults>();
    return std::make_shared<SimUserDefaults>(*file, std::move(reports));
}

} // namespace

SimUpdateFramework::SimUpdateFramework(const SimBundle& bundle, const std::shared_ptr<const SimMac>& mac,
                                       StoreReports reports, std::function<dispatch::Date()> clock)
    : info(textEntries(bundle)), clock(std::move(clock)),
      defaults(defaultsOf(bundle, mac.get(), std::move(reports))) {}

bool SimUpdateFramework::storedAutomaticChecks() const {
    return defaults->boolean(automaticChecksKey).value_or(true);
}

void SimUpdateFramework::storeAutomaticChecks(bool on) {
    defaults->set(automaticChecksKey, PropertyList::flag(on));
}

std::optional<dispatch::Date> SimUpdateFramework::storedLastCheck() const {
    if (const auto seconds = defaults->dateSeconds(lastCheckTimeKey))
        return dispatch::Date{static_cast<double>(*seconds)};
    return std::nullopt;
}

void SimUpdateFramework::storeLastCheck(dispatch::Date date) {
    // Whole seconds, within the dates a property list holds; a time that is no number is not kept.
    const double seconds = std::floor(date.secondsSinceReference);
    if (!std::isfinite(seconds))
        return;
    const auto earliest = static_cast<double>(PropertyList::earliestDate);
    const auto latest = static_cast<double>(PropertyList::latestDate);
    defaults->set(lastCheckTimeKey,
                  PropertyList::date(static_cast<std::int64_t>(std::clamp(seconds, earliest, latest))));
}

std::shared_ptr<SimStandardUpdaterController>
SimUpdateFramework::makeStandardUpdaterController(bool startingUpdater,
                                                  std::weak_ptr<UpdaterDelegate> updaterDelegate,
                                                  std::weak_ptr<UserDriverDelegate> userDriverDelegate) {
    // A failed start is discarded here, leaving the updater unstarted.
    ++controllers;
    auto updater = std::make_shared<SimUpdater>(shared_from_this(), std::move(updaterDelegate),
                                                std::move(userDriverDelegate));
    if (startingUpdater)
        updater->startUpdater();
    return std::make_shared<SimStandardUpdaterController>(std::move(updater));
}

UpdateHostApplication SimUpdateFramework::hostApplication() const {
    const auto& entries = bundleInfo();
    // Takes the first key with a non-empty value, so an empty display name falls back to the
    // bundle name.
    const auto entry = [&entries](std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            if (const auto found = entries.find(key); found != entries.end() && !found->second.empty())
                return found->second;
        }
        return std::string();
    };
    return {entry({"CFBundleDisplayName", "CFBundleName"}),
            entry({"CFBundleShortVersionString", "CFBundleVersion"})};
}

} // namespace macsim
