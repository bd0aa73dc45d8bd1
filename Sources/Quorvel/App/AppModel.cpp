/*
 * Keeps the application's settings and wires the activity engine, the lid controller, the hot key,
 * the login item and the usage counters to them. Every change to the settings goes through
 * update(), which saves the new copy, hands it to the engine and reacts to pausing, resuming, a
 * new auto-off deadline and a new theme. make() runs build() and then installCallbacks(), and
 * start() must follow before the timers, the hot key and the wake observer exist; stop() tears
 * them down again. The engine and the lid controller report back through callbacks that hold the
 * model weakly. All entry points expect the main thread.
 */
#include "Quorvel/App/AppModel.hpp"

#include <limits>

#include "MacSim/Foundation.hpp"
#include "Quorvel/App/SystemLinks.hpp"
#include "Quorvel/Platform/MacLidSystem.hpp"
#include "Quorvel/Platform/MacPlatform.hpp"
#include "QuorvelCore/Lid/LidMode.hpp"
#include "QuorvelCore/Lid/LidSetting.hpp"
#include "QuorvelCore/Lid/LidWorker.hpp"
#include "QuorvelCore/Lid/SerialLidQueue.hpp"
#include "QuorvelCore/Support/AutoOff.hpp"
#include "QuorvelCore/Support/Presentation.hpp"
#include "QuorvelCore/Support/RatingPolicy.hpp"
#include "QuorvelCore/Support/SurveyQuery.hpp"

namespace quorvel {

namespace {

// A folder the caller gives wins; otherwise the user's Application Support folder, and only when
// the system gives none, the temporary folder. Either fallback gets a "Quorvel" subfolder.
std::filesystem::path supportFolderOf(const std::optional<std::filesystem::path>& given) {
    if (given)
        return *given;
    if (auto folder = macsim::userDirectory(macsim::SearchPathDirectory::applicationSupportDirectory))
        return *folder / "Quorvel";
    return std::filesystem::temp_directory_path() / "Quorvel";
}

/// The host of an absolute address ("https://host:port/path" gives "host"); none without one.
std::optional<std::string> hostOf(const std::string& address) {
    // Without "://" the address is not absolute, so no host is returned.
    auto scheme = address.find("://");
    if (scheme == std::string::npos)
        return std::nullopt;
    auto start = scheme + 3;
    // The host ends at the first port colon, slash, query or fragment mark, or at the end of the
    // string.
    auto end = address.find_first_of(":/?#", start);
    auto host = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (auto at = host.rfind('@'); at != std::string::npos)
        host = host.substr(at + 1);
    if (host.empty())
        return std::nullopt;
    return host;
}

// Counters stay at the largest 64-bit value instead of overflowing, which would be undefined for a
// signed integer.
std::int64_t saturatingIncrement(std::int64_t value) {
    return value == std::numeric_limits<std::int64_t>::max() ? value : value + 1;
}

} // namespace

// Built once, on the first call, and then shared by the rating check and the survey link.
const std::string& AppModel::feedbackURL() {
    static const std::string address = std::string("https://") + webSiteHost + "/feedback/";
    return address;
}

// The callbacks use weak_from_this(), which only works once a shared pointer owns the model, so
// they are installed here and not in the constructor. build() comes first because the callbacks go
// onto the engine and the lid controller it creates.
std::shared_ptr<AppModel> AppModel::make(AppModelDependencies dependencies) {
    auto model = std::make_shared<AppModel>(Private{}, std::move(dependencies));
    model->build();
    model->installCallbacks();
    return model;
}

// The Private token means that only make() can call this constructor, so every model is owned by a
// shared pointer.
AppModel::AppModel(Private, AppModelDependencies dependencies)
    : deps(std::move(dependencies)),
      problemNotifier(deps.log, deps.notificationCenter, deps.system->bundleIdentifier()) {}

// Under the test timing an "hour" lasts 10 seconds, so a 2-hour auto-off ends after 20 seconds
// instead of 7200.
double AppModel::autoOffHourLength() const {
    return engineTiming.isTestOverride() ? 10 : 3600;
}

bool AppModel::ruleFileExists() {
    return system->fileExists(ruleFile);
}

void AppModel::build() {
    // Reads the saved state, settles an auto-off deadline that passed while the app was not
    // running, and builds the engine and the lid stack. Starts nothing.
    assertMain();
    // Field defaults that ask the system.
    lidRuleInstalled.set(ruleFileExists());
    // Access counts as granted when either check passes.
    accessGranted.set(system->preflightPostEventAccess() || system->isProcessTrusted());
    hint = deps.cursorHint ? deps.cursorHint : std::make_shared<HeadlessCursorHint>();

    auto folder = supportFolderOf(deps.supportFolder);
    store.emplace(folder, fileLog);
    lidEndStore.emplace(folder, fileLog);

    // The lid-end record is loaded first so that a deadline that passed while the app was closed
    // can be written into it below.
    auto record = lidEndStore->load();
    auto loaded = store->load();
    auto copy = loaded.settings;
    // Read before the settle, which works on this same copy.
    bool lidWish = copy.lidModeOn;

    // When the settle reports a passed deadline, the paused copy is saved at once, and if lid mode
    // was wished and a stop time is known, the end is kept as a timer end.
    if (AutoOff::settlePassedDeadline(copy, now())) {
        fileLog->info("Auto turn-off: the deadline passed while Quorvel was not running; starting paused.");
        store->save(copy);
        if (lidWish && copy.autoOffStoppedAt) {
            LidEnd end{LidEnd::Reason::timer, *copy.autoOffStoppedAt, true, std::nullopt};
            LidEndRecord::keep(end, record);
            lidEndStore->save(record);
        }
    }

    // The observable fields are set only after the settle, so their first values are already
    // settled.
    lidEndRecord.set(record);
    settings.set(copy);
    notice.set(loaded.problem);

    // An injected platform replaces the macOS one, and the engine and its host share it.
    auto platform =
        deps.enginePlatform ? *deps.enginePlatform : MacPlatform::make(fileLog, deps.engineWorld, loop);
    activityEngine = std::make_shared<ActivityEngine>(platform, engineTiming, fileLog);
    engineHost = std::make_shared<EngineHost>(activityEngine, fileLog, loop, deps.engineWorld);

    auto lidSystem =
        deps.lidSystem ? deps.lidSystem : std::make_shared<MacLidSystem>(fileLog, system->bundleIdentifier());
    auto mode = std::make_shared<LidMode>(lidSystem, fileLog, deps.calendar);
    // The lid mode reads the main loop's wall clock, so a test loop can drive its timers.
    mode->now = [loop = loop] { return loop->wallNow(); };

    fileLog->info(std::string("Lid detection: clamshell state ") +
                  (system->hasClamshellState() ? "present" : "absent") + ", built-in battery " +
                  (system->hasInternalBattery() ? "present" : "absent") + ".");

    // Availability is read once here; applySavedLid and setLid rely on this cached value.
    unavailable = mode->unavailable();

    auto queue = deps.lidQueue ? deps.lidQueue : std::make_shared<SerialLidQueue>(loop);
    auto worker = LidWorker::create(mode, queue);
    // The closure keeps its own shared pointer to the system, and the launch recovery reuses it.
    auto readFlag = [system = system] { return system->readSleepDisabled(); };
    lidController = LidController::create(worker, readFlag);
    readLidFlag = readFlag;

    // Only the no-lid reason hides the lid; other reasons still count the lid as present.
    lidPresent = unavailable != LidUnavailable::noLid;
}

void AppModel::installCallbacks() {
    // Held weakly because the engine and the lid controller are owned by the model: strong
    // captures would keep it alive forever.
    std::weak_ptr<AppModel> weak = weak_from_this();
    // Engine callbacks must arrive on the main thread; the assertion checks that before the model
    // is touched.
    activityEngine->onStateChange = [weak, loop = loop](const EngineSnapshot& value) {
        loop->assertMainThread();
        if (auto model = weak.lock())
            model->engineChanged(value);
    };
    activityEngine->onCursorHint = [weak, loop = loop] {
        loop->assertMainThread();
        if (auto model = weak.lock())
            model->hint->show();
    };
    activityEngine->onMotionEnded = [weak, loop = loop] {
        loop->assertMainThread();
        if (auto model = weak.lock())
            model->hint->hide();
    };
    // The lid controller's callbacks carry no thread assertion, but the model methods they call
    // assert the main thread themselves.
    lidController->onChange = [weak] {
        if (auto model = weak.lock())
            model->lidChanged();
    };
    lidController->onNotice = [weak](const LidNotice& value) {
        if (auto model = weak.lock())
            model->lidNotice(value);
    };
    // The first-run window's hold on notifications follows every assignment, whoever makes it.
    firstRunWatch = firstRunOpen.subscribe(
        [this](bool open) { problemNotifier.setSuppressed(open && !accessGranted.get()); });
}

// MARK: - Start and stop

void AppModel::start() {
    // Must follow make(). Recovers the lid state, starts the timers, the engine, the hot key and
    // the login-item sync, and watches for wake.
    assertMain();
    std::weak_ptr<AppModel> weak = weak_from_this();
    // The saved lid wish is applied only after recovery has finished, inside
    // launchRecoveryFinished().
    lidController->recoverAtLaunch([weak] {
        if (auto model = weak.lock())
            model->launchRecoveryFinished();
    });
    // A repeating retry for a lid wish that is saved but not held, for example after a refused
    // start.
    lidRetry = loop->scheduleRepeating(lidRetryInterval, [weak] {
        if (auto model = weak.lock())
            model->retrySavedLid();
    });
    // Stamped only on the first launch that has no install time; the survey's days-since-install
    // count uses it.
    if (!settings->installedAt)
        update([at = now()](AppSettings& value) { value.installedAt = at; });
    applyTheme();
    engineHost->start(engineSettingsFrom(settings.get(), engineTiming));
    // Seeds the snapshot with the engine's current state, which the state callback then keeps up
    // to date.
    snapshot.set(activityEngine->state());
    startRunCounter();
    resumeAutoOffAtLaunch();

    hotKey = std::make_unique<Hotkey>(deps.engineWorld.hotKeys, fileLog, [weak] {
        if (auto model = weak.lock())
            model->shortcutPressed();
    });
    // A false return from register_ means that another app holds the shortcut, so it is marked as
    // taken and a notice names it.
    shortcutTaken.set(!hotKey->register_(settings->shortcut));
    if (shortcutTaken.get())
        notice.set(std::string(symbols(settings->shortcut)) +
                   " is used by another app. Choose another shortcut in Settings.");

    syncLoginItemAtStart();
    // A deadline that passed while the Mac slept is acted on at wake instead of waiting for the
    // one-shot timer.
    system->observeWake([weak, loop = loop] {
        loop->assertMainThread();
        if (auto model = weak.lock())
            model->checkAutoOffDeadline();
    });
}

void AppModel::stop() {
    // When running, beat(false) closes the open usage interval first; flushRunSeconds then saves
    // whatever is still counted before the timers stop.
    assertMain();
    if (settings->enabled)
        beat(false);
    flushRunSeconds();
    runCounter.invalidate();
    autoOffOneShot.invalidate();
    lidRetry.invalidate();
    lidController->quit();
    if (hotKey)
        hotKey->unregister();
    engineHost->stop();
}

// MARK: - The settings road

void AppModel::update(const std::function<void(AppSettings&)>& mutation) {
    // Applies the mutation to a copy; when the copy equals the current settings nothing is saved,
    // applied or announced.
    assertMain();
    auto copy = settings.get();
    mutation(copy);
    if (copy == settings.get())
        return;
    auto old = settings.get();

    // The deadline is recomputed only when the on-state or the hours change: setting 2 hours while
    // on gives now plus 2 × 3600 seconds.
    if (old.enabled != copy.enabled || old.autoOffHours != copy.autoOffHours)
        copy.autoOffUntil = AutoOff::deadline(copy.autoOffHours, copy.enabled, now(), autoOffHourLength());
    // Running again clears the time at which auto-off last stopped the app.
    if (copy.enabled)
        copy.autoOffStoppedAt.reset();

    // The new settings are kept in memory even when saving fails; the failure only shows a notice.
    settings.set(copy);
    if (!store->save(copy))
        notice.set(std::string(saveFailedText));

    activityEngine->apply(engineSettingsFrom(copy, engineTiming));
    engineHost->rearm();

    // The one-shot timer is re-armed only when the deadline actually moved.
    if (old.autoOffUntil != copy.autoOffUntil)
        armAutoOff();

    // On pausing, a lid mode that is on or starting is stopped and the usage interval closed.
    // beat(false) may call update again to save run seconds, which is harmless because the
    // settings are already stored.
    if (old.enabled && !copy.enabled) {
        if (lidController->isOn() || lidController->starting())
            lidController->stop(LidStopReason::owner);
        beat(false);
    } else if (!old.enabled && copy.enabled) {
        // On resuming, the saved lid wish is applied and a usage interval opened.
        applySavedLid();
        beat(true);
    }

    if (old.theme != copy.theme)
        applyTheme();
}

// The engine host is rearmed after each direct engine call so its timing follows the engine's new
// state.
void AppModel::startByHand() {
    activityEngine->startByHand();
    engineHost->rearm();
}

void AppModel::togglePause() {
    assertMain();
    // Only a change from paused to on starts the engine by hand; pausing leaves that to update().
    bool wasEnabled = settings->enabled;
    update([](AppSettings& value) { value.enabled = !value.enabled; });
    if (!wasEnabled && settings->enabled)
        startByHand();
}

void AppModel::setCursorMovement(bool on) {
    assertMain();
    update([on](AppSettings& value) { value.cursorMovement = on; });
    // Turning movement on starts the engine by hand even when the setting was already on.
    if (on)
        startByHand();
}

void AppModel::setIdleThreshold(std::int64_t minutes) {
    update([minutes](AppSettings& value) { value.idleThresholdMinutes = minutes; });
}

void AppModel::setCursorExit(CursorExit exit) {
    update([exit](AppSettings& value) { value.cursorExit = exit; });
}

void AppModel::setShowMenuBarIcon(bool on) {
    update([on](AppSettings& value) { value.showMenuBarIcon = on; });
}

void AppModel::setKeepScreenOnWhileLocked(bool on) {
    update([on](AppSettings& value) { value.keepScreenOnWhileLocked = on; });
}

void AppModel::setAutoOff(std::int64_t hours) {
    update([hours](AppSettings& value) { value.autoOffHours = hours; });
}

void AppModel::setTheme(AppTheme theme) {
    update([theme](AppSettings& value) { value.theme = theme; });
}

void AppModel::setLidBatteryFloor(std::int64_t percent) {
    update([percent](AppSettings& value) { value.lidBatteryFloor = percent; });
    // update() only saves the floor; the running lid controller is told directly.
    lidController->setBatteryFloor(percent);
}

void AppModel::setLidDimScreen(bool on) {
    update([on](AppSettings& value) { value.lidDimScreen = on; });
    lidController->setDim(on);
}

void AppModel::setLidTimer(std::int64_t hours) {
    assertMain();
    // An unchanged timer returns early, so the end time is not pushed forward.
    if (hours == settings->lidTimerHours)
        return;
    // One timestamp is used for both the saved end time and the controller, so the two agree.
    auto at = now();
    update([hours, at](AppSettings& value) {
        value.lidTimerHours = hours;
        // The end time is recalculated only while lid mode is wished; otherwise only the hours are
        // saved.
        if (value.lidModeOn)
            value.lidEndsAt = LidSetting::endsAt(hours, at);
    });
    lidController->setTimer(hours, at);
}

void AppModel::dismissLidWarning() {
    update([](AppSettings& value) { value.lidWarningDismissed = true; });
}

void AppModel::dismissShortcutOffer() {
    update([](AppSettings& value) { value.shortcutOfferDismissed = true; });
    showShortcutOffer.set(false);
}

void AppModel::closeRating() {
    assertMain();
    // Saves the counted seconds first so the rating's close sees the full run time.
    flushRunSeconds();
    update([](AppSettings& value) { RatingPolicy::close(value); });
    showRating.set(false);
}

// Returns false when the first run was already done; otherwise whether the engine started by hand.
bool AppModel::markFirstRunDone() {
    assertMain();
    bool wasDone = settings->firstRunDone;
    update([](AppSettings& value) { value.firstRunDone = true; });
    if (wasDone)
        return false;
    bool started = activityEngine->startByHand();
    engineHost->rearm();
    return started;
}

void AppModel::flushRunSeconds() {
    assertMain();
    // Zero or negative counted time saves nothing.
    if (unsavedSeconds <= 0)
        return;
    // Zeroed before update, so a nested flush reached through update cannot add the same seconds
    // twice.
    double taken = std::exchange(unsavedSeconds, 0.0);
    update([taken](AppSettings& value) { value.runSeconds += taken; });
}

void AppModel::clearLidWish() {
    update([](AppSettings& value) {
        value.lidModeOn = false;
        value.lidEndsAt.reset();
    });
}

// MARK: - Engine side, access, shortcut, appearance and login item

void AppModel::engineChanged(const EngineSnapshot& value) {
    // Keeps the snapshot, drops the access flag when the engine reports it missing, and turns the
    // presentation's callout into the notifier's problem; no callout clears the problem.
    assertMain();
    snapshot.set(value);
    // The engine can only take access away here; refreshAccess() is what sets it back.
    if (value.problem == ProblemReason::accessibilityMissing)
        accessGranted.set(false);
    Presentation presentation(value, settings.get(), std::nullopt, std::nullopt, deps.calendar);
    std::optional<Notifier::Problem> problem;
    if (const auto& callout = presentation.callout())
        problem = Notifier::Problem{callout->title, callout->text};
    problemNotifier.update(problem);
}

void AppModel::refreshAccess() {
    assertMain();
    bool granted = system->preflightPostEventAccess() || system->isProcessTrusted();
    // The flag is set only when it differs from the current value.
    if (granted != accessGranted.get())
        accessGranted.set(granted);
}

void AppModel::requestAccess() {
    assertMain();
    // Asks for the access first, then opens the Accessibility settings; a failure to open is only
    // logged.
    system->requestPostEventAccess();
    if (!deps.workspace->open(SystemLinks::accessibility()))
        fileLog->warn("Could not open System Settings → Accessibility.");
}

void AppModel::restartEngine() {
    assertMain();
    fileLog->info("Restarting the activity engine.");
    // A full stop and start with settings built from the current copy; the snapshot is reseeded
    // afterwards.
    engineHost->stop();
    engineHost->start(engineSettingsFrom(settings.get(), engineTiming));
    snapshot.set(activityEngine->state());
}

void AppModel::checkNow() {
    assertMain();
    activityEngine->checkNow();
    engineHost->rearm();
}

void AppModel::shortcutPressed() {
    assertMain();
    // With the menu-bar icon shown the shortcut pauses or resumes; with it hidden the shortcut
    // goes to the callback, and without one nothing happens.
    if (settings->showMenuBarIcon) {
        togglePause();
        return;
    }
    if (onShortcutWhileHidden)
        onShortcutWhileHidden();
}

void AppModel::setShortcut(ShortcutChoice choice) {
    assertMain();
    auto save = [&] { update([choice](AppSettings& value) { value.shortcut = choice; }); };
    // Before start() there is no hot key, so the choice is only saved.
    if (!hotKey) {
        save();
        return;
    }
    // Registration replaces the old shortcut; on success both flags clear and the choice is saved.
    if (hotKey->register_(choice)) {
        shortcutTaken.set(false);
        shortcutRejected.set(false);
        save();
        return;
    }
    // A refused choice is not saved; the old shortcut is registered again, and it counts as taken
    // if that fails too.
    shortcutRejected.set(true);
    shortcutTaken.set(!hotKey->register_(settings->shortcut));
}

void AppModel::applyTheme() {
    assertMain();
    // Auto passes no appearance, so the system's choice applies.
    switch (settings->theme) {
    case AppTheme::auto_:
        system->setAppearance(std::nullopt);
        break;
    case AppTheme::light:
        system->setAppearance(std::string(AppSystem::appearanceAqua));
        break;
    case AppTheme::dark:
        system->setAppearance(std::string(AppSystem::appearanceDarkAqua));
        break;
    }
}

void AppModel::setStartAtLogin(bool on) {
    assertMain();
    // On an error the setting stays as it was and a notice shows; the shown status is refreshed
    // from the system in both cases.
    if (auto error = LoginItem::set(*deps.loginItems, on, *fileLog))
        notice.set("macOS did not change start at login: " + *error);
    else
        update([on](AppSettings& value) { value.startAtLogin = on; });
    loginItem.set(LoginItem::status(deps.loginItems->status()));
}

void AppModel::syncLoginItemAtStart() {
    assertMain();
    // Without a bundle identifier the login item cannot be managed, so nothing is done.
    if (!system->bundleIdentifier())
        return;
    auto location = system->location();
    auto status = deps.loginItems->status();
    // A copy that runs from a temporary location only reports the status and registers nothing.
    if (location.isTemporary()) {
        loginItem.set(LoginItem::status(status));
        return;
    }
    using System = macsim::SimLoginItems::Status;
    // Registers again only when the setting asks for it, the system reports the item neither
    // enabled nor awaiting approval, and the first run is not yet done.
    if (settings->startAtLogin && status != System::enabled && status != System::requiresApproval &&
        !settings->firstRunDone)
        LoginItem::set(*deps.loginItems, true, *fileLog);
    loginItem.set(LoginItem::status(deps.loginItems->status()));
}

void AppModel::startRunCounter() {
    assertMain();
    // While on, the first beat opens a usage interval that the repeating count then extends.
    if (settings->enabled)
        beat(true);
    std::weak_ptr<AppModel> weak = weak_from_this();
    runCounter = loop->scheduleRepeating(runCounterInterval, [weak] {
        if (auto model = weak.lock())
            model->countMinute();
    });
}

// MARK: - Lid side

void AppModel::lidChanged() {
    // Mirrors the controller into the observable fields, syncs the saved end time and keeps a
    // system activity and a repeating tick alive while the lid is on or a restore is pending.
    assertMain();
    const auto& lid = *lidController;
    // A fresh switch to on dismisses the line about the previous end.
    if (lid.isOn() && !lidOn.get())
        dismissLidEnd();
    lidOn.set(lid.isOn());
    lidUntil.set(lid.until());
    lidStarting.set(lid.starting());

    if (lid.isOn()) {
        // The refusal notice is cleared only if it is still the shown notice, so a newer notice
        // survives.
        if (refusalNotice && notice.get() == refusalNotice)
            notice.set(std::nullopt);
        refusalNotice.reset();
        lidRefusals.reset();
        // The saved end time follows the controller's, so a relaunch restores the same end.
        if (settings->lidModeOn && settings->lidEndsAt != lidUntil.get())
            update([until = lidUntil.get()](AppSettings& value) { value.lidEndsAt = until; });
    }

    // Any earlier tick is cancelled first, so only one tick ever runs.
    lidTick.invalidate();
    // When the lid is off and no restore is pending, the activity ends and no tick is scheduled.
    if (!lid.isOn() && !lid.restorePending()) {
        if (lidActivity) {
            system->endActivity(*lidActivity);
            lidActivity.reset();
        }
        return;
    }
    if (!lidActivity)
        lidActivity = system->beginActivity(AppSystem::activityUserInitiated, lidActivityReason);
    std::weak_ptr<AppModel> weak = weak_from_this();
    lidTick = loop->scheduleRepeating(lidTickInterval, [weak] {
        if (auto model = weak.lock())
            model->lidController->tick(model->now());
    });
}

void AppModel::lidNotice(const LidNotice& value) {
    assertMain();
    switch (value.which) {
    case LidNotice::Case::refused:
        showLidRefusal(value.refusal);
        break;
    case LidNotice::Case::endedByItself:
        // keepLidEnd returns false for an end that is already recorded, and then nothing else
        // happens.
        if (!keepLidEnd(value.end))
            break;
        if (settings->lidModeOn)
            clearLidWish();
        // A heat end while running pauses the app through update().
        if (value.end.reason == LidEnd::Reason::heat && settings->enabled) {
            fileLog->info("Lid mode ended by heat: Quorvel pauses, so its keep-awake lets go of the Mac.");
            update([](AppSettings& settings) { settings.enabled = false; });
        }
        break;
    case LidNotice::Case::ended:
        // A failed stop leaves a lasting notice; any other stop clears the notice.
        if (value.reason == LidStopReason::failed)
            notice.set(std::string(
                "Couldn’t turn sleep back on. Quorvel keeps trying; quitting it tries again too."));
        else
            notice.set(std::nullopt);
        break;
    case LidNotice::Case::guardMissing:
        notice.set(std::string(LidNotice::guardMissingText));
        break;
    case LidNotice::Case::restoreOver:
        // Only a notice about sleep coming back on is cleared, found by its text.
        if (const auto& text = notice.get();
            text && (text->find("turn sleep back on") != std::string::npos ||
                     text->find("turning sleep back on") != std::string::npos))
            notice.set(std::nullopt);
        break;
    }
}

void AppModel::showLidRefusal(const LidStartRefusal& refusal) {
    // The refusal filter suppresses repeats; the text is remembered so lidChanged() can clear it
    // later.
    if (!lidRefusals.shouldShow(refusal))
        return;
    auto text = refusal.text(settings->lidBatteryFloor);
    notice.set(text);
    refusalNotice = text;
}

void AppModel::launchRecoveryFinished() {
    assertMain();
    // A record whose sleep is not yet back on is marked and saved once the flag reads false; then
    // the saved wish is applied.
    if (auto record = lidEndRecord.get(); record && !record->end.sleepBackOn && readLidFlag() == false) {
        LidEndRecord::markSleepBackOn(record);
        lidEndRecord.set(record);
        lidEndStore->save(record);
    }
    applySavedLid();
}

void AppModel::applySavedLid() {
    assertMain();
    // Nothing is tried on a Mac where lid mode is unavailable, or while the lid is on or starting
    // and not stopping.
    if (unavailable)
        return;
    const auto& lid = *lidController;
    if ((lid.isOn() || lid.starting()) && !lid.stopping())
        return;
    // The decision weighs the wish, its end time, the on-state and the current time.
    auto decision = LidSetting::decide(settings->lidModeOn, settings->lidEndsAt, settings->enabled, now());
    switch (decision.which) {
    case LidSetting::Decision::Case::start:
        // Starting needs the rule file; without it the missing-rule refusal is shown.
        if (ruleFileExists())
            startLid(std::optional<std::optional<Date>>(decision.endsAt));
        else
            showLidRefusal(LidStartRefusal::ruleMissing());
        break;
    case LidSetting::Decision::Case::timerRanOut:
        // An end time that passed while lid mode was not held is kept as a timer end, and the wish
        // is cleared.
        fileLog->info("Lid mode's timer ran out while it was not held; it ends by its timer.");
        keepLidEnd(LidEnd{LidEnd::Reason::timer, decision.at, true, std::nullopt});
        clearLidWish();
        break;
    case LidSetting::Decision::Case::none:
        break;
    }
}

void AppModel::retrySavedLid() {
    assertMain();
    const auto& lid = *lidController;
    // Retries only while lid mode is wished, the app is on, and the lid is neither on nor
    // starting, or is stopping.
    if (settings->lidModeOn && settings->enabled && (!(lid.isOn() || lid.starting()) || lid.stopping()))
        applySavedLid();
}

void AppModel::startLid(std::optional<std::optional<Date>> endsAt) {
    std::weak_ptr<AppModel> weak = weak_from_this();
    const auto& current = settings.get();
    lidController->start(current.lidTimerHours, current.lidBatteryFloor, current.lidDimScreen, now(), endsAt,
                         [weak] {
                             auto model = weak.lock();
                             return model && model->settings->enabled;
                         });
}

void AppModel::setLid(bool on) {
    assertMain();
    // Turning off always works: refusals and the wish are cleared and the controller stops.
    if (!on) {
        lidRefusals.reset();
        clearLidWish();
        lidController->stop(LidStopReason::owner);
        return;
    }
    if (unavailable)
        return;
    // With the rule file present lid mode switches on; otherwise the owner is asked for the rule
    // through the panel callback, if one is set.
    if (ruleFileExists())
        switchLidOn();
    else if (onNeedsLidPanel)
        onNeedsLidPanel();
}

void AppModel::switchLidOn() {
    lidRefusals.reset();
    update([at = now()](AppSettings& value) {
        value.lidModeOn = true;
        value.lidEndsAt = LidSetting::endsAt(value.lidTimerHours, at);
    });
    // When running, the wish is applied at once. When paused, the update below turns the app on,
    // and update()'s resume branch then applies the wish.
    if (settings->enabled) {
        applySavedLid();
        return;
    }
    fileLog->info("Lid mode switched on while paused: Quorvel is on again.");
    update([](AppSettings& value) { value.enabled = true; });
    notice.set(std::string("Quorvel is on again, so lid mode can keep the Mac awake."));
}

void AppModel::installRuleAndStartLid(std::function<void(bool)> completion) {
    assertMain();
    std::weak_ptr<AppModel> weak = weak_from_this();
    // The result is dropped if the model is gone; the completion gets true only without an error.
    auto finished = [weak, completion = std::move(completion)](const std::optional<std::string>& error) {
        auto model = weak.lock();
        if (!model)
            return;
        model->ruleInstallFinished(error);
        if (completion)
            completion(!error.has_value());
    };
    // An injected installer replaces the real one; the real one posts its result back to the main
    // loop.
    if (deps.installRule) {
        deps.installRule(std::move(finished));
        return;
    }
    LidRule::install([loop = loop](std::function<void()> work) { loop->post(std::move(work)); },
                     std::move(finished));
}

void AppModel::ruleInstallFinished(const std::optional<std::string>& error) {
    assertMain();
    // The installed flag is read from the file itself, whatever the reported result.
    lidRuleInstalled.set(ruleFileExists());
    if (!error) {
        fileLog->info("The lid-mode rule is installed.");
        switchLidOn();
    } else if (error->find("-60005") != std::string::npos) {
        fileLog->warn("The administrator password was not accepted; the lid-mode rule was not installed.");
        notice.set(std::string("The password wasn’t accepted. Turn lid mode on again to retry."));
    } else if (*error == LidRule::cancelledText) {
        // The owner cancelled the prompt: nothing to tell.
    } else {
        fileLog->error("The lid-mode rule was not installed: " + *error);
        notice.set("Lid mode is not available on this Mac: " + *error);
    }
}

void AppModel::removeLidRule() {
    assertMain();
    // The wish is cleared first; the privileged removal runs only after the controller has
    // stopped.
    clearLidWish();
    std::weak_ptr<AppModel> weak = weak_from_this();
    lidController->stop([weak] {
        auto model = weak.lock();
        if (!model)
            return;
        auto finished = [weak](const std::optional<std::string>& error) {
            if (auto model = weak.lock())
                model->ruleRemovalFinished(error);
        };
        std::string command(LidRule::removalCommand);
        std::string prompt(LidRule::removalPrompt);
        // An injected privileged runner replaces LidRule::runPrivileged, whose results are posted
        // back to the main loop.
        if (model->deps.runPrivileged) {
            model->deps.runPrivileged(command, prompt, std::move(finished));
            return;
        }
        LidRule::runPrivileged(
            command, prompt,
            [loop = model->loop](std::function<void()> work) { loop->post(std::move(work)); },
            std::move(finished));
    });
}

void AppModel::ruleRemovalFinished(const std::optional<std::string>& error) {
    assertMain();
    // Re-read from disk, so the flag is right even after a cancelled or failed removal.
    lidRuleInstalled.set(ruleFileExists());
    if (!error) {
        fileLog->info("The lid-mode rule is removed.");
    } else if (*error != LidRule::cancelledText) {
        fileLog->error("The lid-mode rule was not removed: " + *error);
        notice.set("The administrator rule was not removed: " + *error);
    }
}

bool AppModel::keepLidEnd(const LidEnd& end) {
    assertMain();
    auto record = lidEndRecord.get();
    // Returns whether the end is new to the record; the record is stored and saved either way.
    bool isNew = LidEndRecord::keep(end, record);
    lidEndRecord.set(record);
    if (!lidEndStore->save(record))
        notice.set(std::string("Quorvel could not save why lid mode turned itself off; see the log."));
    return isNew;
}

std::optional<std::string> AppModel::lidEndLine() const {
    assertMain();
    const auto& record = lidEndRecord.get();
    // No line while no end is recorded or the end has already been shown.
    if (!record || record->shown)
        return std::nullopt;
    return record->end.text(now(), deps.calendar);
}

void AppModel::dismissLidEnd() {
    assertMain();
    auto record = lidEndRecord.get();
    // An end that is missing or already shown is left alone, so the store is not written again.
    if (!record || record->shown)
        return;
    LidEndRecord::markShown(record);
    lidEndRecord.set(record);
    lidEndStore->save(record);
}

std::optional<LidHolder> AppModel::lidHolder() {
    assertMain();
    // A preview holder, when set, replaces the real answer.
    if (const auto& preview = previewLidHolder.get())
        return *preview;
    return LidHolder::shown(
        lidPresent, unavailable, lidOn.get(), [this] { return lidController->offByOther(); },
        [this] { return lidSleepHolder(); });
}

std::optional<std::string> AppModel::lidSleepHolder() {
    // Walks the running apps in the order the system lists them and returns the name of the first
    // one found in the list; apps without an identifier are skipped.
    for (const auto& identifier : system->runningBundleIdentifiers()) {
        if (!identifier)
            continue;
        for (const auto& app : lidSleepApps) {
            if (*identifier == app.bundleIdentifier)
                return std::string(app.name);
        }
    }
    return std::nullopt;
}

// MARK: - Auto turn-off

void AppModel::resumeAutoOffAtLaunch() {
    assertMain();
    const auto& current = settings.get();
    // A running app with auto-off hours but no deadline gets one from now; the timer is then armed
    // in any case.
    if (current.enabled && current.autoOffHours > 0 && !current.autoOffUntil) {
        auto deadline = AutoOff::deadline(current.autoOffHours, true, now(), autoOffHourLength());
        update([deadline](AppSettings& value) { value.autoOffUntil = deadline; });
    }
    armAutoOff();
}

void AppModel::armAutoOff() {
    assertMain();
    // Any earlier timer is cancelled first, so only one deadline is ever pending.
    autoOffOneShot.invalidate();
    // While paused there is no deadline, so the shown deadline is cleared and nothing is
    // scheduled.
    std::optional<Date> deadline = settings->enabled ? settings->autoOffUntil : std::nullopt;
    autoOffDeadline.set(deadline);
    if (!deadline)
        return;
    std::weak_ptr<AppModel> weak = weak_from_this();
    autoOffOneShot = loop->scheduleAt(*deadline, [weak, at = *deadline] {
        if (auto model = weak.lock())
            model->autoOffReached(at);
    });
}

void AppModel::checkAutoOffDeadline() {
    assertMain();
    const auto& current = settings.get();
    // Acts only while running and only once the saved deadline has passed.
    if (current.enabled && AutoOff::hasPassed(current.autoOffUntil, now()))
        autoOffReached(*current.autoOffUntil);
}

void AppModel::autoOffReached(Date deadline) {
    assertMain();
    // Both the timer and the wake check can reach this; the enabled guard makes the second call do
    // nothing.
    if (!settings->enabled)
        return;
    // Lid mode is stopped with the auto-off reason and its wish cleared before pausing.
    if (lidOn.get() || lidStarting.get())
        lidController->stop(LidStopReason::autoOff);
    if (settings->lidModeOn)
        clearLidWish();
    fileLog->info("Auto turn-off: paused after " + std::to_string(settings->autoOffHours) + " h (deadline " +
                  deps.calendar.shortTime(deadline) + ").");
    // update() sees enabled change and recomputes the deadline as paused; the stop time is kept
    // because the copy is not enabled.
    update([deadline](AppSettings& value) {
        value.enabled = false;
        value.autoOffStoppedAt = deadline;
    });
}

// MARK: - Usage beat and rating

void AppModel::countMinute() {
    assertMain();
    // Paused time is not counted.
    if (!settings->enabled)
        return;
    // The deadline check may pause the app, so enabled is checked again before the beat.
    checkAutoOffDeadline();
    if (settings->enabled)
        beat(true);
}

void AppModel::beat(bool running) {
    assertMain();
    auto at = now();
    // The policy counts the seconds since the last beat and reports a new day of use when the
    // calendar day changed.
    auto counted = RatingPolicy::beat(lastBeat, at, running, settings->lastUseDay, deps.calendar);
    // The last beat is kept only while running, so a pause starts the next interval from nothing.
    lastBeat = running ? std::optional<Date>(at) : std::nullopt;
    unsavedSeconds += counted.seconds;
    // A new day adds one use day, stores the day and saves all counted seconds in one update.
    if (counted.newDay) {
        double taken = std::exchange(unsavedSeconds, 0.0);
        update([taken, day = *counted.newDay](AppSettings& value) {
            value.useDays = saturatingIncrement(value.useDays);
            value.lastUseDay = day;
            value.runSeconds += taken;
        });
        return;
    }
    // Otherwise the seconds are saved once they reach the threshold, or at once when the interval
    // closes.
    if (unsavedSeconds > 0 && (unsavedSeconds >= flushThreshold || !running))
        flushRunSeconds();
}

void AppModel::popoverOpened() {
    assertMain();
    const auto& current = settings.get();
    // The shortcut offer shows only while the shortcut is taken, not dismissed and shown fewer
    // times than the limit; each showing is counted.
    bool offer = shortcutTaken.get() && !current.shortcutOfferDismissed &&
                 current.shortcutOfferShown < shortcutOfferLimit;
    showShortcutOffer.set(offer);
    if (offer)
        update([](AppSettings& value) {
            value.shortcutOfferShown = saturatingIncrement(value.shortcutOfferShown);
        });

    auto counted = settings.get();
    // The rating check sees the unsaved seconds as well, without saving them.
    counted.runSeconds += unsavedSeconds;
    // No rating without a review address, and never at the same time as the shortcut offer.
    if (!deps.reviewURL || offer)
        showRating.set(false);
    else
        showRating.set(RatingPolicy::shouldShow(counted, feedbackURL()));
}

void AppModel::rate(std::int64_t stars) {
    assertMain();
    if (!deps.reviewURL)
        return;
    std::string page;
    // A positive rating opens the review page; any other builds a survey link with the version,
    // the days since install, the stars and the first preferred language.
    if (!RatingPolicy::isPositive(stars)) {
        auto languages = system->preferredLanguages();
        std::optional<std::string> first;
        if (!languages.empty())
            first = languages.front();
        auto query = SurveyQuery::query(deps.shortVersion, std::string("en"),
                                        SurveyQuery::daysSinceInstall(settings->installedAt, now()), stars,
                                        SurveyQuery::missingLanguage(first));
        page = SurveyQuery::url(feedbackURL(), query);
    } else {
        page = *deps.reviewURL;
    }
    fileLog->info("Rating: " + std::to_string(stars) + " star" + (stars == 1 ? "" : "s") + ".");
    // The answer is saved and the prompt hidden before the page opens, so a failure to open does
    // not ask again.
    update([](AppSettings& value) { value.rating.answered = true; });
    showRating.set(false);
    if (!deps.workspace->open(page)) {
        fileLog->warn("Could not open " + page + ".");
        // When the page cannot open, the notice names its host, or the web site's host when none
        // is found.
        notice.set("Couldn’t open the page. Visit " + hostOf(page).value_or(webSiteHost) +
                   " in your browser.");
    }
}

} // namespace quorvel
