#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Dispatch/Date.hpp"
#include "MacSim/KeptFile.hpp"
#include "MacSim/ServiceError.hpp"
#include "MacSim/SimBundle.hpp"
#include "MacSim/SimUserDefaults.hpp"

namespace macsim {

class SimMac;

/// A release that a check found.
struct UpdateItem {
    std::string displayVersionString;

    bool operator==(const UpdateItem&) const = default;
};

struct UserUpdateState {
    /// The owner started the check by hand.
    bool userInitiated = false;
};

enum class UpdateCheck { updates, updatesInBackground };

/// Told when a check ends. Every call comes on the thread that drives the framework (the main one).
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    /// `error` is set for every end but a found update; "no update" is the framework's code 1001.
    virtual void didFinishUpdateCycle(UpdateCheck, const std::optional<ServiceError>&) {}
};

/// Asked how a found update is shown, and told what the owner did with it.
class UserDriverDelegate {
public:
    virtual ~UserDriverDelegate() = default;
    virtual bool supportsGentleScheduledUpdateReminders() const { return false; }
    /// Asked only when gentle reminders are supported; false leaves a scheduled find to the application.
    virtual bool standardUserDriverShouldHandleShowingScheduledUpdate(const UpdateItem&, bool) const {
        return true;
    }
    virtual void standardUserDriverWillHandleShowingUpdate(bool, const UpdateItem&, const UserUpdateState&) {}
    virtual void standardUserDriverDidReceiveUserAttention(const UpdateItem&) {}
    virtual void standardUserDriverWillFinishUpdateSession() {}
};

/// The application an update is for, as the bundle given to the framework names it; either may be
/// empty.
struct UpdateHostApplication {
    std::string name;
    std::string version;

    bool operator==(const UpdateHostApplication&) const = default;
};

/// What the owner chose in the framework's window for a found update.
enum class UpdateChoice { install, later, skip };

/// Shows the framework's own windows, as the platform framework's standard user driver does: the
/// outcome of a check by hand, and a found update that the framework shows itself. Called on the
/// main thread; a reply is called at most once, on the main thread, and may come after the session
/// ended, when it does nothing.
class UpdateUserDriver {
public:
    virtual ~UpdateUserDriver() = default;
    /// Nothing newer than the running version (the framework's code 1001).
    virtual void showUpdateNotFound(const UpdateHostApplication& application) = 0;
    /// A release the owner may take; the session stays open until the reply.
    virtual void showUpdateFound(const UpdateHostApplication& application, const UpdateItem& item,
                                 std::function<void(UpdateChoice)> reply) = 0;
    /// The check failed; `error` says why.
    virtual void showUpdaterError(const UpdateHostApplication& application, const ServiceError& error) = 0;
    /// The session of a shown update ended without the driver's reply: its window goes.
    virtual void dismissUpdateInstallation() = 0;
};

/// A key-value observation; it ends when this token goes or is invalidated.
class Observation {
public:
    Observation() = default;
    explicit Observation(std::function<void()> cancel) : cancel(std::move(cancel)) {}
    Observation(Observation&& other) noexcept : cancel(std::exchange(other.cancel, nullptr)) {}
    Observation& operator=(Observation&& other) noexcept;
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    ~Observation() { invalidate(); }

    void invalidate();

private:
    std::function<void()> cancel;
};

class SimUpdateFramework;

/// The framework's updater: it checks a feed on a schedule or by hand. It never downloads, installs
/// or runs anything; what a check finds is scripted by the world.
class SimUpdater : public std::enable_shared_from_this<SimUpdater> {
public:
    enum class Key { canCheckForUpdates, automaticallyChecksForUpdates };

    SimUpdater(std::shared_ptr<SimUpdateFramework> framework, std::weak_ptr<UpdaterDelegate> updaterDelegate,
               std::weak_ptr<UserDriverDelegate> userDriverDelegate);

    const std::string& userAgentString() const { return userAgent; }
    void setUserAgentString(std::string text) { userAgent = std::move(text); }

    /// Fails when scripted to, when the bundle lacks the feed or key entries, or when started already.
    std::optional<ServiceError> startUpdater();
    bool started() const { return isStarted; }

    /// Stored by the framework, so it outlives this updater.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    /// Started and no update session open.
    bool canCheckForUpdates() const { return isStarted && !session; }
    std::optional<dispatch::Date> lastUpdateCheckDate() const;

    /// Calls `handler` (with `initial`, once at once) after every change of the key's value.
    Observation observe(Key key, bool initial, std::function<void()> handler);

    /// A check by hand: the framework shows its outcome in its own window. While a found update is
    /// pending, the framework shows that update instead, which is the owner's attention.
    void checkForUpdates();

    // The world around the application.

    /// The framework's schedule fires; nothing happens unless started with automatic checks on and
    /// no session open. A find left to the application ends the cycle at once and stays pending, so
    /// a later scheduled check may find again.
    bool runScheduledCheck();
    /// The owner installs, skips or dismisses the pending update: the session ends.
    void finishUpdateSession();
    std::optional<UpdateItem> pendingUpdate() const { return pending; }

private:
    struct Observer {
        Key key;
        std::function<void()> handler;
    };
    struct Observers {
        std::map<int, Observer> entries;
        int next = 0;
    };

    void runCheck(bool userInitiated);
    void endCycle(UpdateCheck check, const std::optional<ServiceError>& error);
    void notify(Key key);
    /// Shows the pending update in the framework's window; the owner's choice ends the session.
    void showPending();

    std::shared_ptr<SimUpdateFramework> framework;
    std::weak_ptr<UpdaterDelegate> updaterDelegate;
    std::weak_ptr<UserDriverDelegate> userDriverDelegate;
    std::shared_ptr<Observers> observers = std::make_shared<Observers>();
    std::string userAgent;
    bool isStarted = false;
    bool session = false;
    bool cycleOpen = false;
    UpdateCheck sessionCheck = UpdateCheck::updates;
    std::optional<UpdateItem> pending;
    /// The user driver shows the pending update; counts each showing, so a stale reply is known.
    bool driverShowsPending = false;
    std::uint64_t showings = 0;
};

/// The framework's standard controller: an updater and the check-for-updates action of the menus.
class SimStandardUpdaterController {
public:
    explicit SimStandardUpdaterController(std::shared_ptr<SimUpdater> updater)
        : theUpdater(std::move(updater)) {}

    SimUpdater& updater() { return *theUpdater; }
    void checkForUpdates() { theUpdater->checkForUpdates(); }

private:
    std::shared_ptr<SimUpdater> theUpdater;
};

/// The software-update framework linked with the application: it reads the bundle's feed-address
/// and public-key entries and keeps its own settings (automatic checks, the last check's time) in the
/// application's user defaults, so they outlast the process.
class SimUpdateFramework : public std::enable_shared_from_this<SimUpdateFramework> {
public:
    static constexpr const char* errorDomain = "UpdateFrameworkErrorDomain";
    /// The three ends of a cycle that are no failure: no update, installation cancelled, and
    /// installation authorised for later.
    static constexpr long long noUpdateError = 1001;
    static constexpr long long installationCanceledError = 4007;
    static constexpr long long installationAuthorizeLaterError = 4008;
    static constexpr long long invalidFeedError = 4;
    static constexpr long long alreadyStartedError = 5;

    /// The bundle's information entries the framework reads.
    static constexpr const char* feedAddressKey = "UpdateFeedURL";
    static constexpr const char* publicKeyKey = "UpdatePublicEDKey";
    /// What the framework keeps in the application's user defaults: a flag and a date.
    static constexpr const char* automaticChecksKey = "UpdateEnableAutomaticChecks";
    static constexpr const char* lastCheckTimeKey = "UpdateLastCheckTime";

    /// What every later check finds: a release, or none with an optional error (none alone is
    /// reported as the no-update code).
    struct CheckOutcome {
        std::optional<std::string> foundVersion;
        std::optional<ServiceError> error;
    };

    /// The framework in the application whose main bundle is `bundle`: it reads the bundle's text
    /// entries and keeps its settings in the user defaults of the bundle's identifier on `mac`, whose
    /// file's problems go to `reports`. Without a Mac, or for a bundle without an identifier, the
    /// settings last as long as this object.
    SimUpdateFramework(const SimBundle& bundle, const std::shared_ptr<const SimMac>& mac,
                       StoreReports reports = {},
                       std::function<dispatch::Date()> clock = dispatch::Date::now);

    /// The standard controller. Without `startingUpdater` its updater waits for `startUpdater()`.
    std::shared_ptr<SimStandardUpdaterController>
    makeStandardUpdaterController(bool startingUpdater, std::weak_ptr<UpdaterDelegate> updaterDelegate,
                                  std::weak_ptr<UserDriverDelegate> userDriverDelegate);

    const std::map<std::string, std::string>& bundleInfo() const { return info; }

    // The framework's own storage, in the user defaults: on until the owner turns checks off; the
    // last check's time in whole seconds, as the defaults keep it.
    bool storedAutomaticChecks() const;
    void storeAutomaticChecks(bool on);
    std::optional<dispatch::Date> storedLastCheck() const;
    void storeLastCheck(dispatch::Date date);
    dispatch::Date now() const { return clock(); }

    // The world around the application.

    /// Every later start fails with this error until cleared.
    void failStart(std::optional<ServiceError> error) { startFailure = std::move(error); }
    const std::optional<ServiceError>& scriptedStartFailure() const { return startFailure; }
    void scriptChecks(CheckOutcome outcome) { scriptedOutcome = std::move(outcome); }
    const CheckOutcome& checkOutcome() const { return scriptedOutcome; }

    int controllersMade() const { return controllers; }

    // The framework's windows on screen.

    /// The driver that shows them; without one nothing is shown.
    void setUserDriver(std::shared_ptr<UpdateUserDriver> driver) { theUserDriver = std::move(driver); }
    const std::shared_ptr<UpdateUserDriver>& userDriver() const { return theUserDriver; }
    /// The application's name and short version, from the bundle's entries.
    UpdateHostApplication hostApplication() const;

private:
    std::map<std::string, std::string> info;
    std::function<dispatch::Date()> clock;
    std::shared_ptr<SimUserDefaults> defaults;
    std::optional<ServiceError> startFailure;
    CheckOutcome scriptedOutcome;
    int controllers = 0;
    std::shared_ptr<UpdateUserDriver> theUserDriver;
};

} // namespace macsim
