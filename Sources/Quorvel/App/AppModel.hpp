#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Dispatch/RunLoop.hpp"
#include "Dispatch/Timer.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "MacSim/SimHotKeys.hpp"
#include "MacSim/SimLoginItems.hpp"
#include "MacSim/SimUserNotificationCenter.hpp"
#include "MacSim/SimWorkspace.hpp"
#include "Quorvel/App/AppSystem.hpp"
#include "Quorvel/App/CursorHint.hpp"
#include "Quorvel/App/Hotkey.hpp"
#include "Quorvel/App/LoginItem.hpp"
#include "Quorvel/App/Notifier.hpp"
#include "Quorvel/App/Published.hpp"
#include "Quorvel/Platform/EngineHost.hpp"
#include "Quorvel/Platform/LidRule.hpp"
#include "QuorvelCore/Activity/ActivityEngine.hpp"
#include "QuorvelCore/Activity/EngineState.hpp"
#include "QuorvelCore/Activity/EngineTiming.hpp"
#include "QuorvelCore/Activity/Platform.hpp"
#include "QuorvelCore/Lid/LidController.hpp"
#include "QuorvelCore/Lid/LidEnd.hpp"
#include "QuorvelCore/Lid/LidEndStore.hpp"
#include "QuorvelCore/Lid/LidHolder.hpp"
#include "QuorvelCore/Lid/LidNotice.hpp"
#include "QuorvelCore/Lid/LidQueue.hpp"
#include "QuorvelCore/Lid/LidRefusalMemory.hpp"
#include "QuorvelCore/Lid/LidStartRefusal.hpp"
#include "QuorvelCore/Lid/LidSystem.hpp"
#include "QuorvelCore/Lid/LidTypes.hpp"
#include "QuorvelCore/Support/AppSettings.hpp"
#include "QuorvelCore/Support/Calendar.hpp"
#include "QuorvelCore/Support/Date.hpp"
#include "QuorvelCore/Support/FileLog.hpp"
#include "QuorvelCore/Support/SettingsStore.hpp"

namespace quorvel {

/// Everything the application model is built from. The running application hands in the Mac's
/// objects; tests hand in a virtual-time loop, a pinned calendar, a temporary folder and fakes.
struct AppModelDependencies {
    /// Runs an administrator prompt and hands its outcome to the completion on the main thread.
    using RuleInstaller = std::function<void(LidRule::Completion)>;
    using PrivilegedRunner =
        std::function<void(const std::string& command, const std::string& prompt, LidRule::Completion)>;

    std::shared_ptr<dispatch::RunLoop> mainLoop;
    std::shared_ptr<FileLog> log;
    EngineTiming timing;
    Calendar calendar = Calendar::current();
    /// The application-support folder (".../Application Support/Quorvel"); none asks the system.
    std::optional<std::filesystem::path> supportFolder;

    /// The machine the engine's adapters and its host call (the host hears the session, lock and
    /// wake notices through it).
    macsim::SimEngineWorld engineWorld;
    /// None: the Mac's adapters over `engineWorld`.
    std::optional<EnginePlatform> enginePlatform;
    /// None: the Mac's lid system.
    std::shared_ptr<LidSystem> lidSystem;
    /// None: the lid queue of the running application on its own thread.
    std::shared_ptr<LidQueue> lidQueue;
    std::shared_ptr<AppSystem> system;

    std::shared_ptr<macsim::SimLoginItems> loginItems;
    std::shared_ptr<macsim::SimUserNotificationCenter> notificationCenter;
    std::shared_ptr<macsim::SimWorkspace> workspace;
    /// None: a hint that draws nothing.
    std::shared_ptr<CursorHint> cursorHint;

    /// None: the sudoers rule's own installation and removal behind the administrator prompt.
    RuleInstaller installRule;
    PrivilegedRunner runPrivileged;

    /// The version named in the feedback query.
    std::optional<std::string> shortVersion;
    /// The review page; this build has none, which keeps the rating prompt off.
    std::optional<std::string> reviewURL;
};

/// The application's central object: it owns the settings, the engine stack, the lid stack, the
/// problem notifier, the global shortcut and the model's timers, and publishes what the menu-bar
/// item, the popover and the windows show. Every settings change runs through `update`. Created
/// once, shared, and confined to the main thread; every entry point asserts that.
class AppModel : public std::enable_shared_from_this<AppModel> {
    struct Private {
        explicit Private() = default;
    };

public:
    /// An application that keeps a closed lid awake, by bundle identifier, and the name shown.
    struct LidSleepApp {
        std::string_view bundleIdentifier;
        std::string_view name;
    };
    static constexpr std::array<LidSleepApp, 2> lidSleepApps{
        LidSleepApp{"com.vorssaint.utils", "Vorssaint"}, LidSleepApp{"com.if.Amphetamine", "Amphetamine"}};

    static constexpr const char* ruleFile = "/etc/sudoers.d/quorvel";
    /// The product's web site, host of the feedback page.
    static constexpr const char* webSiteHost = "quorvel.example";
    static constexpr const char* saveFailedText = "Quorvel could not save its settings; see the log.";
    static constexpr const char* lidActivityReason = "Lid mode safety checks";
    static constexpr double lidTickInterval = 1;
    static constexpr double lidRetryInterval = 30;
    static constexpr double runCounterInterval = 60;
    static constexpr double flushThreshold = 300;
    static constexpr std::int64_t shortcutOfferLimit = 3;

    /// The feedback page of the product's web site.
    static const std::string& feedbackURL();

    /// Builds everything and starts nothing: no timer, observer, hot key, engine tick or lid work.
    static std::shared_ptr<AppModel> make(AppModelDependencies dependencies);
    AppModel(Private, AppModelDependencies dependencies);
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    /// Brings lid recovery, the timers, the engine, the hot key, the login item and the wake
    /// observer up. Called once, after the status item is installed.
    void start();
    /// Ends usage accounting, the timers, lid mode (waiting for it), the hot key and the engine.
    void stop();

    // The settings road.

    /// Applies the mutation to a copy of the settings; when anything changed, publishes, saves,
    /// hands the engine its part and carries out pausing, resuming and the appearance.
    void update(const std::function<void(AppSettings&)>& mutation);
    void togglePause();
    void setCursorMovement(bool on);
    void setIdleThreshold(std::int64_t minutes);
    void setCursorExit(CursorExit exit);
    void setShortcut(ShortcutChoice choice);
    void setStartAtLogin(bool on);
    void setShowMenuBarIcon(bool on);
    void setKeepScreenOnWhileLocked(bool on);
    void setAutoOff(std::int64_t hours);
    void setTheme(AppTheme theme);
    void setLidBatteryFloor(std::int64_t percent);
    void setLidDimScreen(bool on);
    void setLidTimer(std::int64_t hours);
    void dismissLidWarning();
    void dismissShortcutOffer();
    void closeRating();
    /// True when the engine agreed to start visible movement by hand (first call only).
    bool markFirstRunDone();
    void flushRunSeconds();

    // Engine side, access, shortcut, appearance and login item.

    void engineChanged(const EngineSnapshot& snapshot);
    void refreshAccess();
    void requestAccess();
    void restartEngine();
    void checkNow();
    void shortcutPressed();
    void applyTheme();
    void syncLoginItemAtStart();
    void startRunCounter();

    // Lid side.

    void lidChanged();
    void lidNotice(const LidNotice& notice);
    void applySavedLid();
    void retrySavedLid();
    void setLid(bool on);
    /// From the lid permission panel; the completion hears true exactly when the install succeeded.
    void installRuleAndStartLid(std::function<void(bool)> completion);
    /// Switches lid mode off, then removes the sudoers rule behind the administrator prompt.
    void removeLidRule();
    /// Why lid mode last ended by itself, while that is not dismissed.
    std::optional<std::string> lidEndLine() const;
    void dismissLidEnd();
    std::optional<LidHolder> lidHolder();
    /// True when the end was new.
    bool keepLidEnd(const LidEnd& end);

    // Auto turn-off, usage beat and rating.

    void resumeAutoOffAtLaunch();
    void armAutoOff();
    void checkAutoOffDeadline();
    void autoOffReached(Date deadline);
    void countMinute();
    void beat(bool running);
    void popoverOpened();
    void rate(std::int64_t stars);

    // Published: every assignment reaches the observers.

    Published<AppSettings> settings;
    Published<EngineSnapshot> snapshot{EngineSnapshot::initial()};
    Published<std::optional<std::string>> notice;
    Published<bool> lidOn{false};
    Published<std::optional<Date>> lidUntil;
    Published<bool> lidRuleInstalled{false};
    Published<LoginItem::Status> loginItem{LoginItem::Status::disabled};
    Published<bool> accessGranted{false};
    Published<bool> shortcutTaken{false};
    Published<bool> shortcutRejected{false};
    /// Written by the status-bar controller; holds problem notifications back while the first-run
    /// window is open and access is missing.
    Published<bool> firstRunOpen{false};
    Published<bool> lidStarting{false};
    Published<std::optional<Date>> autoOffDeadline;
    Published<bool> showRating{false};
    Published<bool> showShortcutOffer{false};
    Published<std::int64_t> surfaceCloses{0};
    Published<std::optional<LidEndRecord>> lidEndRecord;

    // Shared.

    const std::shared_ptr<FileLog>& log() const { return fileLog; }
    const EngineTiming& timing() const { return engineTiming; }
    /// The main run loop: its clocks, and where the interface's timers run.
    const std::shared_ptr<dispatch::RunLoop>& mainLoop() const { return loop; }
    /// The zone and locale in which times of day are shown.
    const Calendar& calendar() const { return deps.calendar; }
    bool hasLid() const { return lidPresent; }
    /// Changes only what the interface is told; lid mode keeps what it found.
    void setHasLid(bool present) { lidPresent = present; }
    const std::optional<LidUnavailable>& lidUnavailable() const { return unavailable; }

    /// Hooks set by the status-bar controller: show the lid permission panel; the shortcut was
    /// pressed while the menu-bar icon is hidden.
    std::function<void()> onNeedsLidPanel;
    std::function<void()> onShortcutWhileHidden;
    /// The snapshot mode's override of `lidHolder()`; the outer none means no override. Published,
    /// so that the lid row follows a new preview.
    Published<std::optional<std::optional<LidHolder>>> previewLidHolder;

    // Inspection, for the start-up code and tests.

    EngineHost& host() const { return *engineHost; }
    ActivityEngine& engine() const { return *activityEngine; }
    LidController& lid() const { return *lidController; }
    const Notifier& notifier() const { return problemNotifier; }
    const Hotkey* hotkey() const { return hotKey.get(); }
    CursorHint& cursorHint() const { return *hint; }
    const dispatch::Timer& runTimer() const { return runCounter; }
    const dispatch::Timer& autoOffTimer() const { return autoOffOneShot; }
    const dispatch::Timer& lidRetryTimer() const { return lidRetry; }
    const dispatch::Timer& lidTimer() const { return lidTick; }
    bool holdsLidActivity() const { return lidActivity.has_value(); }
    double unsavedRunSeconds() const { return unsavedSeconds; }
    const std::optional<Date>& beatAt() const { return lastBeat; }
    const std::optional<std::string>& lidRefusalNotice() const { return refusalNotice; }
    /// Length of an auto turn-off hour in seconds: 10 under the test-timing override.
    double autoOffHourLength() const;

private:
    void build();
    void installCallbacks();
    Date now() const { return loop->wallNow(); }
    void assertMain() const { loop->assertMainThread(); }
    void startByHand();
    void clearLidWish();
    void launchRecoveryFinished();
    void startLid(std::optional<std::optional<Date>> endsAt);
    void switchLidOn();
    void showLidRefusal(const LidStartRefusal& refusal);
    void ruleInstallFinished(const std::optional<std::string>& error);
    void ruleRemovalFinished(const std::optional<std::string>& error);
    std::optional<std::string> lidSleepHolder();
    bool ruleFileExists();

    AppModelDependencies deps;
    std::shared_ptr<dispatch::RunLoop> loop = deps.mainLoop;
    std::shared_ptr<FileLog> fileLog = deps.log;
    EngineTiming engineTiming = deps.timing;
    std::shared_ptr<AppSystem> system = deps.system;
    std::shared_ptr<CursorHint> hint;

    std::optional<SettingsStore> store;
    std::optional<LidEndStore> lidEndStore;
    std::shared_ptr<ActivityEngine> activityEngine;
    std::shared_ptr<EngineHost> engineHost;
    std::shared_ptr<LidController> lidController;
    std::optional<LidUnavailable> unavailable;
    bool lidPresent = true;
    Notifier problemNotifier;
    std::unique_ptr<Hotkey> hotKey;

    dispatch::Timer lidRetry;
    dispatch::Timer lidTick;
    dispatch::Timer runCounter;
    dispatch::Timer autoOffOneShot;
    std::optional<AppSystem::ActivityToken> lidActivity;
    std::optional<std::string> refusalNotice;
    LidRefusalMemory lidRefusals;
    LidController::ReadFlag readLidFlag;
    double unsavedSeconds = 0;
    std::optional<Date> lastBeat;
    Subscription firstRunWatch;
};

} // namespace quorvel
