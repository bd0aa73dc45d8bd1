#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimUpdateFramework.hpp"
#include "Quorvel/App/Published.hpp"
#include "QuorvelCore/Support/AppLocation.hpp"
#include "QuorvelCore/Support/Date.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// The application's one contact with the software-update framework. It decides whether checks may
/// run at all, starts the framework's standard updater with the application's user agent, mirrors
/// the framework's state for the menu, the status icon and Settings, and keeps an update found by a
/// scheduled check to a quiet offer in the menu instead of a window of the framework's. Main thread
/// only; made once and shared.
class Updater final : public macsim::UpdaterDelegate,
                      public macsim::UserDriverDelegate,
                      public std::enable_shared_from_this<Updater> {
    // Only make() constructs, so the wrapper is always shared and its callbacks can hold it weakly.
    struct Token {};

public:
    /// What the wrapper reads of the main bundle.
    struct Bundle {
        std::optional<std::string> identifier;
        /// The information entries; only whether the framework's two entries are present matters.
        std::map<std::string, std::string> info;
        /// The short version (AppPaths), for the user agent.
        std::string shortVersion;
    };

    /// `location` is where the running copy lives (MoveToApplications). Asserts the main thread.
    static std::shared_ptr<Updater> make(std::shared_ptr<dispatch::RunLoop> mainLoop,
                                         std::shared_ptr<macsim::SimUpdateFramework> framework, Bundle bundle,
                                         AppLocation location);
    Updater(Token, std::shared_ptr<dispatch::RunLoop> mainLoop,
            std::shared_ptr<macsim::SimUpdateFramework> framework, Bundle bundle, AppLocation location);

    /// Called once at launch; does nothing while a controller exists, so a failed start may be
    /// tried again.
    void start(std::shared_ptr<FileLog> log);
    /// Why checks must stay off, or none when they may run.
    std::optional<std::string> reasonToStayOff(AppLocation location) const;
    /// The Settings switch; nothing before a successful start. The published value follows the
    /// framework.
    void setAutomaticallyChecks(bool on);
    /// The menu item's and the Settings button's title.
    std::string buttonTitle() const;
    /// Snapshot mode's sample state; nothing once a controller exists.
    void preview(std::optional<std::string> version, std::optional<Date> lastCheck);

    // Published state.
    bool isAvailable() const { return available; }
    bool canCheckForUpdates() const { return canCheck; }
    bool updateAvailable() const { return updateFound; }
    const std::optional<std::string>& availableVersion() const { return foundVersion; }
    bool automaticallyChecks() const { return automatic; }
    std::optional<Date> lastCheckDate() const { return lastCheck; }
    bool isPreview() const { return previewing; }

    /// The framework's controller, whose check-for-updates action the menu and Settings call; none
    /// before a start and after a failed one.
    const std::shared_ptr<macsim::SimStandardUpdaterController>& controller() const {
        return updaterController;
    }

    /// Announces every assignment of a published field.
    std::function<void()> onChange;
    /// Also announces every assignment, after `onChange`, to each view that shows the updater, for as
    /// long as the subscription is kept.
    [[nodiscard]] Subscription subscribe(std::function<void()> observer) {
        return changes.subscribe([observer = std::move(observer)](const std::uint64_t&) { observer(); });
    }

    // The framework's delegate questions and callbacks.
    void didFinishUpdateCycle(macsim::UpdateCheck check,
                              const std::optional<macsim::ServiceError>& error) override;
    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    bool standardUserDriverShouldHandleShowingScheduledUpdate(const macsim::UpdateItem&,
                                                              bool) const override {
        return false;
    }
    void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate, const macsim::UpdateItem& item,
                                                   const macsim::UserUpdateState& state) override;
    void standardUserDriverDidReceiveUserAttention(const macsim::UpdateItem& item) override;
    void standardUserDriverWillFinishUpdateSession() override;

private:
    template <typename T> void publish(T& field, T value) {
        field = std::move(value);
        if (onChange)
            onChange();
        changes.set(changes.get() + 1);
    }
    void observe(macsim::SimUpdater::Key key, bool Updater::*field, bool (macsim::SimUpdater::*read)() const);
    void clearPendingUpdate();

    std::shared_ptr<dispatch::RunLoop> mainLoop;
    std::shared_ptr<macsim::SimUpdateFramework> framework;
    Bundle bundle;
    AppLocation location;

    bool available = false;
    bool canCheck = false;
    bool updateFound = false;
    std::optional<std::string> foundVersion;
    bool automatic = false;
    std::optional<Date> lastCheck;
    bool previewing = false;

    std::shared_ptr<macsim::SimStandardUpdaterController> updaterController;
    Published<std::uint64_t> changes{0};
    std::vector<macsim::Observation> observations;
    std::shared_ptr<FileLog> log;
};

} // namespace quorvel
