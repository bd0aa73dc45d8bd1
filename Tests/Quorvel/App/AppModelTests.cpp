// The application model over fakes on virtual time: construction, start and stop, the settings road,
// the engine side, access, shortcut and login item.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/App/SystemLinks.hpp"
#include "QuorvelCore/Support/Presentation.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"

namespace quorvel {
namespace {

using fixtures::AppModelWorld;

// The notice text expected when the default shortcut's combination is already registered by
// another application.
constexpr const char* heldNotice = "⌥⇧M is used by another app. Choose another shortcut in Settings.";

// Reads a date saved as a number under key. A missing key gives nullopt, so results compare
// directly with the model's optional dates.
std::optional<Date> dateOf(const nlohmann::json& saved, const char* key) {
    if (!saved.contains(key))
        return std::nullopt;
    return Date{saved[key].get<double>()};
}

// MARK: - Construction, start and stop

TEST(AppModelConstruction, FirstLaunchWritesTheDefaultsAndStartsNothing) {
    AppModelWorld world;
    auto model = world.make();

    EXPECT_EQ(model->settings.get(), AppSettings{});
    EXPECT_FALSE(model->notice->has_value());
    // The defaults reach disk at construction even though nothing was changed.
    EXPECT_EQ(world.savedSettings()["enabled"], true); // the store wrote the defaults
    EXPECT_EQ(world.loop->pendingTimerCount(), 0u);
    // The only lid work is the worker taking over its mode; it asks the Mac nothing.
    world.settle();
    // Exactly these two queries and no others: the model asks the lid system nothing more until
    // start.
    EXPECT_EQ(world.lidSystem->calls, (std::vector<std::string>{"hasLid", "isAdmin"}));
    EXPECT_EQ(world.loop->pendingTimerCount(), 0u);
    // No shortcut object exists before start, and nothing is registered.
    EXPECT_EQ(model->hotkey(), nullptr);
    EXPECT_TRUE(world.hotKeys->registrations().empty());
    EXPECT_EQ(model->snapshot.get(), EngineSnapshot::initial());
    EXPECT_TRUE(model->hasLid());
    EXPECT_FALSE(model->lidUnavailable().has_value());
    EXPECT_EQ(
        world.logLines(),
        std::vector<std::string>{"INFO Lid detection: clamshell state present, built-in battery present."});
}

TEST(AppModelConstruction, ReadsTheRuleFileAccessAndLidAvailability) {
    // preflight and trusted are the two access checks. The next fields up to battery shape the
    // machine, and the rest are the expected results.
    struct Case {
        const char* name;
        bool ruleFile;
        bool preflight;
        bool trusted;
        bool lid;
        bool admin;
        bool clamshell;
        bool battery;
        bool accessGranted;
        std::optional<LidUnavailable> unavailable;
        bool hasLid;
        const char* detection;
    };
    // Access is granted when either check passes (first two rows) and refused only when both fail.
    // With a lid but no administrator, lid mode is notAdmin. The desktop row gives noLid.
    const Case cases[] = {
        {"laptop with the rule", true, true, false, true, true, true, true, true, std::nullopt, true,
         "INFO Lid detection: clamshell state present, built-in battery present."},
        {"trusted only", false, false, true, true, true, true, true, true, std::nullopt, true,
         "INFO Lid detection: clamshell state present, built-in battery present."},
        {"no access at all", false, false, false, true, false, true, false, false, LidUnavailable::notAdmin,
         true, "INFO Lid detection: clamshell state present, built-in battery absent."},
        {"desktop", false, true, true, false, true, false, false, true, LidUnavailable::noLid, false,
         "INFO Lid detection: clamshell state absent, built-in battery absent."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppModelWorld world;
        // The rule counts as installed only because this path exists in the fake's file set.
        if (c.ruleFile)
            world.system->files.insert(AppModel::ruleFile);
        world.system->postEventAccess = c.preflight;
        world.system->trusted = c.trusted;
        world.system->clamshellState = c.clamshell;
        world.system->internalBattery = c.battery;
        world.lidSystem->lid = c.lid;
        world.lidSystem->admin = c.admin;
        auto model = world.make();
        EXPECT_EQ(model->lidRuleInstalled.get(), c.ruleFile);
        EXPECT_EQ(model->accessGranted.get(), c.accessGranted);
        EXPECT_EQ(model->lidUnavailable(), c.unavailable);
        EXPECT_EQ(model->hasLid(), c.hasLid);
        EXPECT_TRUE(world.logged(c.detection));
    }
}

TEST(AppModelConstruction, SettlesADeadlineThatPassedWhileNotRunning) {
    for (bool lidWish : {true, false}) {
        SCOPED_TRACE(lidWish ? "lid mode wished" : "lid mode not wished");
        AppModelWorld world;
        AppSettings saved;
        saved.enabled = true;
        saved.autoOffHours = 2;
        // The deadline lies 600 s in the past, so it passed before this launch.
        auto deadline = world.wallNow().addingSeconds(-600);
        saved.autoOffUntil = deadline;
        saved.lidModeOn = lidWish;
        world.writeSettings(saved);
        auto model = world.make();

        EXPECT_TRUE(world.logged(
            "INFO Auto turn-off: the deadline passed while Quorvel was not running; starting paused."));
        EXPECT_FALSE(model->settings->enabled);
        EXPECT_EQ(model->settings->autoOffStoppedAt, deadline);
        // The lid wish is cleared along with the pause, so the next start does not bring lid mode
        // back.
        EXPECT_FALSE(model->settings->lidModeOn);
        EXPECT_EQ(world.savedSettings()["enabled"], false);
        if (lidWish) {
            ASSERT_TRUE(model->lidEndRecord->has_value());
            EXPECT_EQ(**model->lidEndRecord,
                      (LidEndRecord{LidEnd{LidEnd::Reason::timer, deadline, true, {}}, false}));
            // The end record is also written to the support folder, not only published.
            EXPECT_TRUE(std::filesystem::exists(world.support / LidEndStore::fileName));
        } else {
            EXPECT_FALSE(model->lidEndRecord->has_value());
        }
    }
}

TEST(AppModelConstruction, ShowsTheSettingsLoadProblem) {
    AppModelWorld world;
    // enabled holds a string where a boolean is expected, so loading fails and the model shows a
    // notice.
    std::ofstream(world.support / SettingsStore::fileName) << "{\"enabled\": \"yes\"}";
    auto model = world.make();
    EXPECT_TRUE(model->notice->has_value());
}

TEST(AppModelStart, StampsTheFirstUseOnceAndBringsEverythingUp) {
    AppModelWorld world;
    auto model = world.make();
    model->start();
    // installedAt is stamped by start(), not by construction, and is saved at the same moment.
    auto stamped = model->settings->installedAt;
    ASSERT_TRUE(stamped.has_value());
    EXPECT_EQ(*stamped, world.wallNow());
    EXPECT_EQ(dateOf(world.savedSettings(), "installedAt"), stamped);

    EXPECT_TRUE(model->lidRetryTimer().isValid());
    EXPECT_EQ(model->lidRetryTimer().interval(), 30);
    EXPECT_TRUE(model->runTimer().isValid());
    EXPECT_EQ(model->runTimer().interval(), 60);
    // The retry runs every 30 s and the run counter every 60 s. Together with the engine's tick,
    // that makes three timers pending.
    EXPECT_EQ(world.loop->pendingTimerCount(), 3u); // the retry, the run counter and the engine's tick
    ASSERT_NE(model->hotkey(), nullptr);
    EXPECT_TRUE(model->hotkey()->isRegistered());
    EXPECT_FALSE(model->shortcutTaken.get());
    EXPECT_EQ(world.system->wakeObservers.size(), 1u);
    // One appearance call so far: nullopt, the default theme's.
    EXPECT_EQ(world.system->appearances, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_EQ(world.loginItems->registerCalls(), 1); // start at login wanted before the first run
    EXPECT_EQ(model->loginItem.get(), LoginItem::Status::enabled);
    EXPECT_EQ(model->beatAt(), world.wallNow()); // the running beat

    world.loop->advance(5);
    model->stop();
    world.settle();

    // A later launch keeps the first-use date.
    world.model.reset();
    model.reset();
    auto again = world.make();
    again->start();
    EXPECT_EQ(again->settings->installedAt, stamped);
}

TEST(AppModelStart, LogsInOrderAndStopLeavesNothingRunning) {
    AppModelWorld world;
    // The rule file, the lid wish and a finished first run let start() bring lid mode on without
    // further prompting.
    world.system->files.insert(AppModel::ruleFile);
    AppSettings saved;
    saved.lidModeOn = true;
    saved.installedAt = world.wallNow();
    saved.firstRunDone = true;
    world.writeSettings(saved);
    auto model = world.make();
    model->start();
    world.settle();
    ASSERT_TRUE(model->lidOn.get());
    ASSERT_TRUE(world.engineMac.keepAwake->held);

    model->stop();
    world.settle();

    auto lines = world.logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "INFO Lid detection: clamshell state present, built-in battery present.");
    // rfind with position 0 matches only at the start, so this checks that the line begins with
    // the prefix.
    EXPECT_EQ(lines[1].rfind("INFO Activity engine started: ", 0), 0u) << lines[1];
    EXPECT_EQ(world.loop->pendingTimerCount(), 0u);
    EXPECT_FALSE(model->holdsLidActivity());
    EXPECT_TRUE(world.system->activities->activities().empty());
    EXPECT_FALSE(model->hotkey()->isRegistered());
    EXPECT_TRUE(world.hotKeys->registrations().empty());
    EXPECT_FALSE(world.engineMac.keepAwake->held);
    EXPECT_FALSE(model->lidOn.get());
    EXPECT_EQ(world.lidSystem->sleepFlag, false); // sleep is back on
    EXPECT_FALSE(world.lidSystem->guardInstalled);
}

TEST(AppModelStart, AHeldShortcutGivesItsNotice) {
    AppModelWorld world;
    // The default combination is taken by another application before the model tries to register
    // it.
    world.hotKeys->holdElsewhere({Hotkey::keyCode, macsim::optionKey | macsim::shiftKey});
    auto model = world.make();
    // The held-shortcut notice must replace this earlier one, not sit behind it.
    model->notice.set(std::string("an earlier notice"));
    model->start();
    EXPECT_TRUE(model->shortcutTaken.get());
    EXPECT_EQ(model->notice.get(), std::string(heldNotice));
}

TEST(AppModelStart, TheShortcutNoneRegistersNothingAndReportsNothing) {
    AppModelWorld world;
    AppSettings saved;
    // With the choice none, no registration is attempted, so no held notice can come up.
    saved.shortcut = ShortcutChoice::none;
    world.writeSettings(saved);
    auto model = world.make();
    model->start();
    EXPECT_FALSE(model->shortcutTaken.get());
    EXPECT_FALSE(model->notice->has_value());
    EXPECT_TRUE(world.hotKeys->registrations().empty());
}

/// A lid system that reads the settings file when lid mode switches sleep back on.
class WatchingLidSystem final : public FakeLidSystem {
public:
    // When lid mode switches sleep back on, this first records what watch returns, the runSeconds
    // then on disk, and only then passes the call on. That shows whether the save came before the
    // restore.
    std::optional<std::string> setSleepDisabled(bool disabled) override {
        if (!disabled && watch)
            seenAtRestore.push_back(watch());
        return FakeLidSystem::setSleepDisabled(disabled);
    }
    std::function<double()> watch;
    std::vector<double> seenAtRestore;
};

TEST(AppModelStop, SavesTheUnsavedRunSecondsBeforeLidModeQuits) {
    AppModelWorld world;
    auto lid = std::make_shared<WatchingLidSystem>();
    world.lidSystem = lid;
    // -1 means runSeconds was not saved yet.
    lid->watch = [&world] { return world.savedSettings().value("runSeconds", -1.0); };
    world.system->files.insert(AppModel::ruleFile);
    AppSettings saved;
    saved.lidModeOn = true;
    saved.installedAt = world.wallNow();
    saved.lastUseDay = "2023-11-14";
    saved.useDays = 1;
    world.writeSettings(saved);
    auto model = world.make();
    model->start();
    world.settle();
    ASSERT_TRUE(model->lidOn.get());

    // These 120 s and the 30 s below are flushed by stop(): 120 + 30 = 150. The restore sees 150
    // on disk, so the save came first.
    world.loop->advance(120); // two minutes of running, counted once, not yet saved
    EXPECT_DOUBLE_EQ(model->unsavedRunSeconds(), 120);
    world.loop->advance(30);
    model->stop();

    EXPECT_DOUBLE_EQ(model->unsavedRunSeconds(), 0);
    EXPECT_DOUBLE_EQ(model->settings->runSeconds, 150);
    EXPECT_EQ(lid->seenAtRestore, std::vector<double>{150});
}

// MARK: - The settings road

struct UpdateCase {
    const char* name;
    // Whether the engine runs under the shortened test timing instead of the normal one.
    bool testTiming;
    bool enabledBefore;
    std::int64_t hoursBefore;
    std::function<void(AppModel&)> change;
    /// Seconds from now of the new deadline; none: no deadline.
    std::optional<double> deadlineIn;
};

TEST(AppModelUpdate, KeepsTheAutoOffDeadlineInStepWithTheSwitchAndTheHours) {
    // 4 h is 14400 s and 8 h is 28800 s, counted from the change. The test timing shortens the
    // same 4 h to 40 s. Pausing, changing hours while paused, and 0 h all leave no deadline.
    const UpdateCase cases[] = {
        {"pause with 2 h", false, true, 2, [](AppModel& m) { m.togglePause(); }, std::nullopt},
        {"resume with 4 h", false, false, 4, [](AppModel& m) { m.togglePause(); }, 14400},
        {"resume with 4 h under the test timing", true, false, 4, [](AppModel& m) { m.togglePause(); }, 40},
        {"2 h to 8 h while on", false, true, 2, [](AppModel& m) { m.setAutoOff(8); }, 28800},
        {"2 h to 8 h while paused", false, false, 2, [](AppModel& m) { m.setAutoOff(8); }, std::nullopt},
        {"0 h while on", false, true, 2, [](AppModel& m) { m.setAutoOff(0); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppModelWorld world;
        if (c.testTiming)
            world.timing = EngineTiming::forTest(5, 10);
        AppSettings saved;
        saved.installedAt = world.wallNow();
        saved.enabled = c.enabledBefore;
        saved.autoOffHours = c.hoursBefore;
        // An enabled setup starts with a deadline 30 min ahead, a paused one with a stop 30 min
        // ago. The change then has to replace whichever is present.
        if (c.enabledBefore)
            saved.autoOffUntil = world.wallNow().addingSeconds(1800);
        else
            saved.autoOffStoppedAt = world.wallNow().addingSeconds(-1800);
        world.writeSettings(saved);
        auto model = world.make();
        model->start();
        // Seven seconds pass so a deadline counted from the change differs from one counted from
        // start.
        world.loop->advance(7);

        c.change(*model);

        std::optional<Date> expected;
        if (c.deadlineIn)
            expected = world.wallNow().addingSeconds(*c.deadlineIn);
        EXPECT_EQ(model->settings->autoOffUntil, expected);
        EXPECT_EQ(dateOf(world.savedSettings(), "autoOffUntil"), expected);
        // The model publishes the deadline only while enabled, and its timer runs exactly when a
        // deadline is published.
        EXPECT_EQ(model->autoOffDeadline.get(), model->settings->enabled ? expected : std::nullopt);
        EXPECT_EQ(model->autoOffTimer().isValid(), model->autoOffDeadline->has_value());
        if (model->settings->enabled) {
            EXPECT_FALSE(model->settings->autoOffStoppedAt.has_value());
        }
    }
}

TEST(AppModelUpdate, PausingAndResumingCarryLidModeAndTheUsageBeat) {
    AppModelWorld world;
    world.system->files.insert(AppModel::ruleFile);
    AppSettings saved;
    saved.lidModeOn = true;
    saved.installedAt = world.wallNow();
    saved.lastUseDay = "2023-11-14";
    world.writeSettings(saved);
    auto model = world.make();
    model->start();
    world.settle();
    ASSERT_TRUE(model->lidOn.get());
    // Thirty seconds of running, which the pause must flush into runSeconds.
    world.loop->advance(30);

    model->togglePause();
    world.settle();

    EXPECT_FALSE(model->lidOn.get());
    EXPECT_EQ(model->lid().lastEnd(), std::nullopt); // an owner stop records no end
    EXPECT_EQ(world.lidSystem->sleepFlag, false);
    EXPECT_TRUE(model->settings->lidModeOn); // the wish stays for the next resume
    EXPECT_FALSE(model->beatAt().has_value());
    EXPECT_DOUBLE_EQ(model->settings->runSeconds, 30); // the stopped beat flushed

    // Resuming applies the saved wish and records a running beat.
    world.loop->advance(10);
    model->togglePause();
    // The running beat is stamped at once on resume, before any queued work settles.
    EXPECT_EQ(model->beatAt(), world.wallNow());
    world.settle();
    EXPECT_TRUE(model->lidOn.get());
    EXPECT_EQ(world.lidSystem->sleepFlag, true);
}

TEST(AppModelUpdate, ANoOpChangeDoesNothingAtAll) {
    AppModelWorld world;
    auto model = world.make();
    model->start();
    // The settings file is removed so that any save would bring it back.
    std::filesystem::remove(world.support / SettingsStore::fileName);
    int published = 0;
    auto watch = model->settings.subscribe([&](const AppSettings&) { ++published; });
    auto appearances = world.system->appearances.size();

    model->setTheme(AppTheme::auto_);
    model->setCursorMovement(false);
    model->setCursorMovement(false);
    model->setTheme(AppTheme::dark);
    model->setTheme(AppTheme::dark);

    // Of the five calls only two change anything: cursor movement off, then the dark theme. The
    // defaults are auto and on, and repeats are no-ops.
    EXPECT_EQ(published, 2);
    // Only the dark theme sets a new appearance. The no-op theme calls set none.
    EXPECT_EQ(world.system->appearances.size(), appearances + 1);
    EXPECT_EQ(world.system->appearances.back(), std::string(AppSystem::appearanceDarkAqua));
}

TEST(AppModelUpdate, NothingSavedForAChangeThatChangesNothing) {
    AppModelWorld world;
    auto model = world.make();
    model->start();
    // Removed so a save, even a needless one, would recreate it.
    std::filesystem::remove(world.support / SettingsStore::fileName);
    model->setIdleThreshold(model->settings->idleThresholdMinutes);
    EXPECT_FALSE(std::filesystem::exists(world.support / SettingsStore::fileName));
    model->setIdleThreshold(5);
    // A real change does save, and the file comes back with the new value.
    EXPECT_EQ(world.savedSettings()["idleThresholdMinutes"], 5);
}

TEST(AppModelUpdate, ARepeatedSaveFailureShowsTheNoticeEachTime) {
    AppModelWorld world;
    auto model = world.make();
    model->start();
    // From here every save fails.
    world.breakSettingsFile();
    std::vector<std::optional<std::string>> notices;
    auto watch = model->notice.subscribe([&](const auto& value) { notices.push_back(value); });

    model->setTheme(AppTheme::dark);
    model->notice.set(std::nullopt); // the owner dismisses it
    model->setIdleThreshold(5);

    const std::optional<std::string> failed = std::string(AppModel::saveFailedText);
    // Each failed save publishes the notice again, even after a dismissal. The values themselves
    // still change in memory.
    EXPECT_EQ(notices, (std::vector<std::optional<std::string>>{failed, std::nullopt, failed}));
    EXPECT_EQ(model->settings->theme, AppTheme::dark);
    EXPECT_EQ(model->settings->idleThresholdMinutes, 5);
}

TEST(AppModelUpdate, HandsTheEngineItsSettings) {
    AppModelWorld world;
    auto model = world.make();
    model->start();
    model->setIdleThreshold(5);
    // Five minutes reach the engine as 300 seconds.
    EXPECT_EQ(model->engine().state().idleThreshold, 300);
    model->togglePause();
    EXPECT_EQ(model->snapshot->state, EngineState::paused);
}

// The engine ticks once at every re-arm and each tick reads the idle time once while the application
// is on; a start by hand adds its own re-arm to the change's, so the reads show it.
struct TickCounter {
    explicit TickCounter(AppModelWorld& world) : world(world) {}
    // Returns the reads since the last call, or since construction, and moves the mark to now.
    int since() {
        int ticks = world.engineMac.idle->reads - mark;
        mark = world.engineMac.idle->reads;
        return ticks;
    }
    AppModelWorld& world;
    int mark = world.engineMac.idle->reads;
};

/// When a start by hand made now would begin visible movement.
std::optional<Date> startByHandFromNow(const AppModelWorld& world) {
    // A start by hand made now begins visible movement 2.5 s later.
    return world.wallNow().addingSeconds(2.5);
}

TEST(AppModelSetters, StartByHandRules) {
    AppModelWorld world;
    AppSettings saved;
    saved.enabled = false;
    saved.installedAt = world.wallNow();
    world.writeSettings(saved);
    auto model = world.make();
    model->start();
    // The engine's first resume reads more than later ones; the comparisons start after it.
    model->update([](AppSettings& value) { value.enabled = true; });
    model->update([](AppSettings& value) { value.enabled = false; });
    TickCounter ticks(world);

    // The same changes made through the road alone give the baseline.
    model->update([](AppSettings& value) { value.enabled = true; });
    int resumeTicks = ticks.since();
    EXPECT_FALSE(model->snapshot->motionStartsAt.has_value()); // the road alone starts nothing
    model->update([](AppSettings& value) { value.enabled = false; });
    int pauseTicks = ticks.since();

    model->togglePause(); // turned on: a start by hand
    EXPECT_TRUE(model->settings->enabled);
    // One read more than the plain resume: the start by hand's own re-arm.
    EXPECT_EQ(ticks.since(), resumeTicks + 1);
    EXPECT_EQ(model->snapshot->motionStartsAt, startByHandFromNow(world));
    EXPECT_EQ(model->snapshot->state, EngineState::active);
    model->togglePause(); // paused: none
    EXPECT_FALSE(model->settings->enabled);
    // A pause through togglePause reads exactly as many as the plain pause.
    EXPECT_EQ(ticks.since(), pauseTicks);
    EXPECT_FALSE(model->snapshot->motionStartsAt.has_value());
    EXPECT_EQ(model->snapshot->state, EngineState::paused);
    // Switched back on so the engine is running for the cursor movement changes below.
    model->togglePause();
    ticks.since();

    model->update([](AppSettings& value) { value.cursorMovement = false; });
    int movementTicks = ticks.since();
    EXPECT_FALSE(model->snapshot->motionStartsAt.has_value()); // the change reset the engine
    model->setCursorMovement(true);                            // on: always a start by hand
    EXPECT_EQ(ticks.since(), movementTicks + 1);
    EXPECT_EQ(model->snapshot->motionStartsAt, startByHandFromNow(world));
    // One second passes, so a countdown counted from the new press differs from the old one.
    world.loop->advance(1);
    ticks.since();
    model->setCursorMovement(true); // nothing changed: the road does nothing, the start by hand stays
    EXPECT_EQ(ticks.since(), 1);
    EXPECT_EQ(model->snapshot->motionStartsAt, startByHandFromNow(world)); // counted from the new press
    model->setCursorMovement(false);
    // Switching movement off reads as a plain change and clears the countdown.
    EXPECT_EQ(ticks.since(), movementTicks);
    EXPECT_FALSE(model->snapshot->motionStartsAt.has_value());
}

TEST(AppModelSetters, MarkFirstRunDoneStartsByHandOnlyTheFirstTime) {
    AppModelWorld world;
    auto model = world.make();
    model->start();
    TickCounter ticks(world);
    auto startsAt = startByHandFromNow(world);
    EXPECT_TRUE(model->markFirstRunDone()); // the engine took the start by hand
    EXPECT_TRUE(model->settings->firstRunDone);
    // The change and the start by hand each re-arm once, giving two reads.
    EXPECT_EQ(ticks.since(), 2);
    EXPECT_EQ(model->snapshot->motionStartsAt, startsAt);

    world.loop->advance(1);
    ticks.since();
    // Once the flag is set, a second call reports false and touches nothing.
    EXPECT_FALSE(model->markFirstRunDone());
    EXPECT_EQ(ticks.since(), 0);
    EXPECT_EQ(model->snapshot->motionStartsAt, startsAt); // not counted again from now
}

// What the owner sees of a start by hand: the countdown in the snapshot, then, 2.5 s later, the
// movement beginning although the owner is at the Mac, with the hint when a click takes the cursor back.
TEST(AppModelSetters, AStartByHandBeginsVisibleMovementAfterTwoAndAHalfSeconds) {
    // saved prepares the stored settings and action performs the change. starts and hint say
    // whether movement should begin and whether the cursor hint should show.
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> saved;
        std::function<void(AppModel&, AppModelWorld&)> action;
        bool starts;
        bool hint;
    };
    auto pressShortcut = [](AppModel&, AppModelWorld& world) {
        EXPECT_EQ(world.hotKeys->press({Hotkey::keyCode, macsim::optionKey | macsim::shiftKey}), 1);
    };
    // Resuming, switching movement on, finishing the first run and the shortcut all start by hand.
    // The move way out starts without a hint. Pausing, a repeated first run and switching movement
    // off start nothing.
    const Case cases[] = {
        {"resumed", [](AppSettings& s) { s.enabled = false; }, [](AppModel& m, auto&) { m.togglePause(); },
         true, true},
        {"cursor movement switched on", [](AppSettings& s) { s.cursorMovement = false; },
         [](AppModel& m, auto&) { m.setCursorMovement(true); }, true, true},
        {"the first run done", [](AppSettings&) {},
         [](AppModel& m, auto&) { EXPECT_TRUE(m.markFirstRunDone()); }, true, true},
        {"the shortcut resumes", [](AppSettings& s) { s.enabled = false; }, pressShortcut, true, true},
        {"resumed with the move way out: no hint",
         [](AppSettings& s) {
             s.enabled = false;
             s.cursorExit = CursorExit::move;
         },
         [](AppModel& m, auto&) { m.togglePause(); }, true, false},
        {"paused", [](AppSettings&) {}, [](AppModel& m, auto&) { m.togglePause(); }, false, false},
        {"the first run done again", [](AppSettings& s) { s.firstRunDone = true; },
         [](AppModel& m, auto&) { EXPECT_FALSE(m.markFirstRunDone()); }, false, false},
        {"cursor movement switched off", [](AppSettings&) {},
         [](AppModel& m, auto&) { m.setCursorMovement(false); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppModelWorld world;
        AppSettings saved;
        saved.installedAt = world.wallNow();
        c.saved(saved);
        world.writeSettings(saved);
        auto model = world.make();
        model->start();
        world.loop->advance(10);
        // References into the world's fakes, read again after each step below.
        const auto& hint = *world.cursorHint;
        const auto& motionGuard = *world.engineMac.motionGuard;

        c.action(*model, world);
        // For the cases that start nothing, ten seconds pass with no movement guard, no input sent
        // and no hint.
        if (!c.starts) {
            EXPECT_FALSE(model->snapshot->motionStartsAt.has_value());
            world.loop->advance(10);
            EXPECT_EQ(motionGuard.begins, 0);
            EXPECT_TRUE(world.engineMac.input->sent.empty());
            EXPECT_EQ(hint.showCalls(), 0);
            continue;
        }
        EXPECT_EQ(model->snapshot->motionStartsAt, startByHandFromNow(world));
        EXPECT_EQ(model->snapshot->state, EngineState::active);

        // At 2.25 s nothing has begun. The next 0.25 s reaches the 2.5 s mark, where the guard
        // begins and the countdown leaves the snapshot.
        world.loop->advance(2.25);
        EXPECT_EQ(motionGuard.begins, 0);
        EXPECT_EQ(hint.showCalls(), 0);
        world.loop->advance(0.25);
        EXPECT_EQ(motionGuard.begins, 1);
        EXPECT_FALSE(model->snapshot->motionStartsAt.has_value());
        EXPECT_EQ(model->snapshot->state, EngineState::active);
        EXPECT_EQ(hint.isVisible(), c.hint);
        EXPECT_EQ(hint.showCalls(), c.hint ? 1 : 0);
        // Half a second into the movement, cursor moves have been sent.
        world.loop->advance(0.5);
        EXPECT_FALSE(world.engineMac.input->of(fakes::SentInput::Kind::move).empty());

        // Pausing ends the movement, and the model takes the hint down.
        model->togglePause();
        EXPECT_EQ(motionGuard.ends, 1);
        EXPECT_FALSE(hint.isVisible());
        EXPECT_EQ(hint.hideCalls(), 1);
    }
}

TEST(AppModelSetters, LidTimerChoice) {
    AppModelWorld world;
    auto model = world.make();
    model->start();
    // With no lid wish, the hours are saved but no end time is set.
    model->setLidTimer(12);
    EXPECT_EQ(model->settings->lidTimerHours, 12);
    EXPECT_FALSE(model->settings->lidEndsAt.has_value()); // no wish, no end

    model->update([](AppSettings& value) { value.lidModeOn = true; });
    model->setLidTimer(4);
    // 4 h from now: now + 14400 s.
    EXPECT_EQ(model->settings->lidEndsAt, world.wallNow().addingSeconds(4 * 3600));
    model->setLidTimer(12);
    EXPECT_EQ(model->settings->lidEndsAt, world.wallNow().addingSeconds(8 * 3600));
    // Removed so that an unneeded save would recreate it.
    std::filesystem::remove(world.support / SettingsStore::fileName);
    model->setLidTimer(12); // the value already saved: nothing at all
    EXPECT_FALSE(std::filesystem::exists(world.support / SettingsStore::fileName));
}

// MARK: - Engine side and notifications

EngineSnapshot problemSnapshot() {
    // A problem snapshot that the presentation turns into a callout, as the test below asserts
    // first.
    EngineSnapshot snapshot;
    snapshot.state = EngineState::problem;
    snapshot.problem = ProblemReason::accessibilityMissing;
    return snapshot;
}

TEST(AppModelNotifications, OneNotificationPerEpisode) {
    AppModelWorld world;
    auto model = world.make();
    // Preconditions: the problem snapshot has a callout and the default snapshot has none.
    ASSERT_TRUE(Presentation(problemSnapshot(), AppSettings{}, {}, {}).callout().has_value());
    ASSERT_FALSE(Presentation(EngineSnapshot{}, AppSettings{}, {}, {}).callout().has_value());

    // Three problem snapshots in a row are one episode, so permission is asked once. The reported
    // problem also turns accessGranted off.
    for (int i = 0; i < 3; ++i)
        model->engineChanged(problemSnapshot());
    EXPECT_EQ(world.notificationCenter->authorizationRequests(), 1);
    EXPECT_FALSE(model->accessGranted.get());

    // A clean snapshot ends the episode, so the next problem asks again.
    model->engineChanged(EngineSnapshot{});
    model->engineChanged(problemSnapshot());
    EXPECT_EQ(world.notificationCenter->authorizationRequests(), 2);

    // Running the queued work adds one request per episode, titled from the callout.
    world.notificationQueue->runAll();
    ASSERT_EQ(world.notificationCenter->addedRequests().size(), 2u);
    EXPECT_EQ(world.notificationCenter->addedRequests()[0].content.title,
              Presentation(problemSnapshot(), AppSettings{}, {}, {}).callout()->title);
}

TEST(AppModelNotifications, HeldBackWhileTheFirstRunShowsWithoutAccess) {
    AppModelWorld world;
    // With both access checks failing and the first run showing, the notifier holds back.
    world.system->postEventAccess = false;
    world.system->trusted = false;
    auto model = world.make();
    model->firstRunOpen.set(true);
    EXPECT_TRUE(model->notifier().suppressed());
    model->engineChanged(problemSnapshot());
    model->engineChanged(problemSnapshot());
    EXPECT_EQ(world.notificationCenter->authorizationRequests(), 0);

    model->firstRunOpen.set(false);
    EXPECT_FALSE(model->notifier().suppressed());
    // Once the first run closes, the next problem is reported.
    model->engineChanged(problemSnapshot());
    EXPECT_EQ(world.notificationCenter->authorizationRequests(), 1);
}

TEST(AppModelNotifications, TheFirstRunWithAccessHoldsNothingBack) {
    AppModelWorld world;
    auto model = world.make();
    model->firstRunOpen.set(true);
    EXPECT_FALSE(model->notifier().suppressed());
}

TEST(AppModelNotifications, ARefusedPermissionStillMarksTheEpisode) {
    AppModelWorld world;
    // The next authorization request is answered with a refusal and no error.
    world.notificationCenter->scriptAuthorization({false, std::nullopt});
    auto model = world.make();
    model->engineChanged(problemSnapshot());
    world.notificationQueue->runAll();
    // The episode still counts as notified, so a second problem neither asks again nor adds a
    // request.
    EXPECT_TRUE(model->notifier().notifiedEpisode());
    model->engineChanged(problemSnapshot());
    world.notificationQueue->runAll();
    EXPECT_EQ(world.notificationCenter->authorizationRequests(), 1);
    EXPECT_TRUE(world.notificationCenter->addedRequests().empty());
}

TEST(AppModelNotifications, NoBundleNoNotificationAndNoLoginItemSync) {
    AppModelWorld world;
    // Without a bundle, no notification permission is asked and the login item is never
    // registered; it shows disabled.
    world.system->bundle.reset();
    auto model = world.make();
    model->start();
    model->engineChanged(problemSnapshot());
    EXPECT_EQ(world.notificationCenter->authorizationRequests(), 0);
    EXPECT_EQ(world.loginItems->registerCalls(), 0);
    EXPECT_EQ(model->loginItem.get(), LoginItem::Status::disabled);
}

TEST(AppModelAccess, RefreshPublishesOnlyAChange) {
    AppModelWorld world;
    auto model = world.make();
    int published = 0;
    // Counts publications: refreshing with unchanged access publishes nothing.
    auto watch = model->accessGranted.subscribe([&](bool) { ++published; });
    model->refreshAccess();
    model->refreshAccess();
    EXPECT_EQ(published, 0);
    world.system->postEventAccess = false;
    world.system->trusted = false;
    // Losing both checks changes access, so exactly one publication follows.
    model->refreshAccess();
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(model->accessGranted.get());
}

TEST(AppModelAccess, RequestOpensTheAccessibilitySettings) {
    AppModelWorld world;
    auto model = world.make();
    model->requestAccess();
    EXPECT_EQ(world.system->accessRequests, 1);
    EXPECT_EQ(world.workspace->openedURLs(), std::vector<std::string>{SystemLinks::accessibility()});
    // When the workspace fails to open the link, the model logs a warning.
    world.workspace->failOpening(true);
    model->requestAccess();
    EXPECT_TRUE(world.logged("WARN Could not open System Settings → Accessibility."));
}

TEST(AppModelEngine, RestartLogsAndPublishesTheRestartedSnapshot) {
    AppModelWorld world;
    auto model = world.make();
    model->start();
    model->restartEngine();
    EXPECT_TRUE(world.logged("INFO Restarting the activity engine."));
    EXPECT_EQ(model->snapshot.get(), model->engine().state());
    // A single restart logs its line exactly once.
    EXPECT_EQ(world.countLogged("INFO Restarting the activity engine."), 1);
}

// MARK: - Shortcut

TEST(AppModelShortcut, PressedWithTheIconShownTogglesAndStartsByHand) {
    AppModelWorld world;
    AppSettings saved;
    saved.enabled = false;
    saved.installedAt = world.wallNow();
    world.writeSettings(saved);
    auto model = world.make();
    model->start();
    macsim::SimHotKeys::Combination combination{Hotkey::keyCode, macsim::optionKey | macsim::shiftKey};

    // The same warm-up and baseline as StartByHandRules, so the press below can be compared with a
    // plain resume.
    model->update([](AppSettings& value) { value.enabled = true; });
    model->update([](AppSettings& value) { value.enabled = false; });
    TickCounter ticks(world);
    model->update([](AppSettings& value) { value.enabled = true; });
    int resumeTicks = ticks.since();
    model->update([](AppSettings& value) { value.enabled = false; });
    ticks.since();

    // press returns how many registrations the combination reached: exactly one.
    EXPECT_EQ(world.hotKeys->press(combination), 1);
    EXPECT_TRUE(model->settings->enabled);
    EXPECT_EQ(ticks.since(), resumeTicks + 1); // the start by hand's own re-arm
    EXPECT_EQ(model->snapshot->motionStartsAt, startByHandFromNow(world));

    // A second press pauses, which clears the countdown.
    world.hotKeys->press(combination);
    EXPECT_FALSE(model->settings->enabled);
    EXPECT_FALSE(model->snapshot->motionStartsAt.has_value());
    EXPECT_EQ(model->snapshot->state, EngineState::paused);
}

TEST(AppModelShortcut, PressedWithTheIconHiddenRunsTheHookOnly) {
    AppModelWorld world;
    AppSettings saved;
    saved.showMenuBarIcon = false;
    saved.installedAt = world.wallNow();
    world.writeSettings(saved);
    auto model = world.make();
    model->start();
    int shown = 0;
    // With the menu bar icon hidden, a press runs only this hook and leaves the settings as they
    // were.
    model->onShortcutWhileHidden = [&] { ++shown; };
    world.hotKeys->press({Hotkey::keyCode, macsim::optionKey | macsim::shiftKey});
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(model->settings->enabled);

    model->onShortcutWhileHidden = nullptr;
    model->shortcutPressed(); // no hook: nothing
    EXPECT_TRUE(model->settings->enabled);
}

// The owner's keys on the Mac reach the registered shortcut: the chosen one and no other.
TEST(AppModelShortcut, TheOwnersKeysOnTheMacReachTheChosenShortcutOnly) {
    AppModelWorld world;
    auto model = world.make();
    model->start();
    auto& keyboard = *world.engineWorld.input;
    // Sends a key down and a key up for the shortcut's key with the given modifier flags.
    auto press = [&](macsim::EventFlags flags) {
        keyboard.ownerKey(Hotkey::keyCode, true, flags, "m");
        keyboard.ownerKey(Hotkey::keyCode, false, flags, "m");
    };
    const macsim::EventFlags optionShift = macsim::eventFlagMaskAlternate | macsim::eventFlagMaskShift;
    const macsim::EventFlags controlOption = macsim::eventFlagMaskControl | macsim::eventFlagMaskAlternate;

    // Option-Shift is the default shortcut, yet it leaves enabled false. The default settings
    // start enabled, so the press turned it off.
    press(optionShift);
    EXPECT_FALSE(model->settings->enabled);
    press(controlOption);
    EXPECT_FALSE(model->settings->enabled);
    model->setShortcut(ShortcutChoice::controlOptionM);
    // After switching to Control-Option, Option-Shift no longer toggles, and Control-Option turns
    // it back on.
    press(optionShift);
    EXPECT_FALSE(model->settings->enabled);
    press(controlOption);
    EXPECT_TRUE(model->settings->enabled);
}

TEST(AppModelShortcut, ARejectedChoiceReRegistersTheSavedOne) {
    AppModelWorld world;
    // Control-Option is taken by another application before start.
    world.hotKeys->holdElsewhere({Hotkey::keyCode, macsim::controlKey | macsim::optionKey});
    auto model = world.make();
    model->start();

    // The choice cannot register, so it is rejected. The saved choice stays optionShiftM, and its
    // registration is the only one.
    model->setShortcut(ShortcutChoice::controlOptionM);
    EXPECT_TRUE(model->shortcutRejected.get());
    EXPECT_FALSE(model->shortcutTaken.get());
    EXPECT_EQ(model->settings->shortcut, ShortcutChoice::optionShiftM);
    ASSERT_EQ(world.hotKeys->registrations().size(), 1u);
    EXPECT_EQ(world.hotKeys->registrations()[0].combination.modifiers, macsim::optionKey | macsim::shiftKey);

    // A free choice registers, clears the rejection and is saved under its name.
    model->setShortcut(ShortcutChoice::controlOptionCommandM);
    EXPECT_FALSE(model->shortcutRejected.get());
    EXPECT_FALSE(model->shortcutTaken.get());
    EXPECT_EQ(model->settings->shortcut, ShortcutChoice::controlOptionCommandM);
    EXPECT_EQ(world.savedSettings()["shortcut"], "controlOptionCommandM");
}

TEST(AppModelShortcut, BeforeStartTheChoiceIsOnlySaved) {
    AppModelWorld world;
    auto model = world.make();
    // Before start there is nothing to register, so only the setting changes.
    model->setShortcut(ShortcutChoice::none);
    EXPECT_EQ(model->settings->shortcut, ShortcutChoice::none);
    EXPECT_TRUE(world.hotKeys->registrations().empty());
}

// MARK: - Login item and appearance

TEST(AppModelLoginItem, SyncAtStart) {
    struct Case {
        const char* name;
        AppLocation place;
        bool startAtLogin;
        bool firstRunDone;
        macsim::SimLoginItems::Status before;
        int registers;
        LoginItem::Status shown;
    };
    using S = macsim::SimLoginItems::Status;
    // Registration happens only from /Applications with start at login wanted and the first run
    // not done. A pending approval shows as blockedBySystem. Every other row leaves the item
    // disabled.
    const Case cases[] = {
        {"registers before the first run", AppLocation::applications, true, false, S::notRegistered, 1,
         LoginItem::Status::enabled},
        {"nothing from a disk image", AppLocation::diskImage, true, false, S::notRegistered, 0,
         LoginItem::Status::disabled},
        {"removed by the owner stays removed", AppLocation::applications, true, true, S::notRegistered, 0,
         LoginItem::Status::disabled},
        {"waiting for approval", AppLocation::elsewhere, true, false, S::requiresApproval, 0,
         LoginItem::Status::blockedBySystem},
        {"not wanted", AppLocation::applications, false, false, S::notRegistered, 0,
         LoginItem::Status::disabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppModelWorld world;
        world.system->place = c.place;
        world.loginItems->setStatus(c.before);
        AppSettings saved;
        saved.startAtLogin = c.startAtLogin;
        saved.firstRunDone = c.firstRunDone;
        world.writeSettings(saved);
        auto model = world.make();
        model->start();
        EXPECT_EQ(world.loginItems->registerCalls(), c.registers);
        EXPECT_EQ(model->loginItem.get(), c.shown);
    }
}

TEST(AppModelLoginItem, ARefusedChangeKeepsTheSetting) {
    AppModelWorld world;
    auto model = world.make();
    // Every registration from here fails with this error, and its text becomes the notice.
    world.loginItems->failRegistering(
        macsim::ServiceError{"SMAppServiceErrorDomain", 1, "Operation not permitted"});
    // The setting is turned off first so that turning it on is a real change.
    model->update([](AppSettings& value) { value.startAtLogin = false; });
    model->setStartAtLogin(true);
    EXPECT_EQ(model->notice.get(),
              std::string("macOS did not change start at login: Operation not permitted"));
    EXPECT_FALSE(model->settings->startAtLogin);
    EXPECT_EQ(model->loginItem.get(), LoginItem::Status::disabled);

    world.loginItems->failRegistering(std::nullopt);
    // With the failure lifted, the same change goes through and the switch shows enabled.
    model->setStartAtLogin(true);
    EXPECT_TRUE(model->settings->startAtLogin);
    EXPECT_EQ(model->loginItem.get(), LoginItem::Status::enabled);
}

// The Mac cannot record its login items (a file where their folder should be): on or off, the change
// is refused as the system refuses it, the setting keeps its value and the switch shows the system's.
TEST(AppModelLoginItem, AChangeTheMacCannotRecordIsRefused) {
    AppModelWorld world;
    // The login item's state lives in a file inside this folder, and it starts enabled.
    const auto folder = world.support / "login-items";
    const auto file = folder / "example.quorvel.Quorvel";
    std::filesystem::create_directories(folder);
    std::ofstream(file) << "enabled\n";
    world.loginItems = std::make_shared<macsim::SimLoginItems>(file, macsim::StoreReports{});
    AppSettings saved;
    saved.startAtLogin = true;
    saved.firstRunDone = true;
    world.writeSettings(saved);
    auto model = world.make();
    model->start();
    ASSERT_EQ(model->loginItem.get(), LoginItem::Status::enabled);

    std::filesystem::remove_all(folder);
    // A plain file now sits where the folder was, so writing the state fails both ways.
    std::ofstream(folder) << "in the way";
    const std::string reason = "macOS did not change start at login: The login items could not be saved.";
    model->setStartAtLogin(false);
    EXPECT_EQ(model->notice.get(), reason);
    EXPECT_TRUE(model->settings->startAtLogin);
    EXPECT_EQ(model->loginItem.get(), LoginItem::Status::enabled);
    EXPECT_TRUE(world.logged("ERROR Could not turn off start at login. (SMAppServiceErrorDomain 2: The login "
                             "items could not be saved.)"));

    // At the next start the item cannot be read: the switch is off, as the system has it.
    model->stop();
    world.settle();
    world.model.reset();
    model.reset();
    // A fresh login item store over the same path, which now cannot be read.
    world.loginItems = std::make_shared<macsim::SimLoginItems>(file, macsim::StoreReports{});
    auto again = world.make();
    again->start();
    EXPECT_EQ(again->loginItem.get(), LoginItem::Status::disabled);
    again->notice.set(std::nullopt);
    again->setStartAtLogin(true);
    EXPECT_EQ(again->notice.get(), reason);
    // The refused change leaves startAtLogin true, while the switch shows the system's disabled.
    EXPECT_TRUE(again->settings->startAtLogin); // as it was
    EXPECT_EQ(again->loginItem.get(), LoginItem::Status::disabled);
    EXPECT_TRUE(world.logged("ERROR Could not turn on start at login. (SMAppServiceErrorDomain 2: The login "
                             "items could not be saved.)"));
}

TEST(AppModelAppearance, FollowsTheTheme) {
    AppModelWorld world;
    auto model = world.make();
    model->setTheme(AppTheme::dark);
    model->setTheme(AppTheme::light);
    model->setTheme(AppTheme::auto_);
    // Dark, light, then auto: auto clears the appearance with nullopt.
    EXPECT_EQ(world.system->appearances, (std::vector<std::optional<std::string>>{
                                             std::string(AppSystem::appearanceDarkAqua),
                                             std::string(AppSystem::appearanceAqua), std::nullopt}));
}

TEST(AppModelCursorHint, FollowsTheEngineCallbacks) {
    AppModelWorld world;
    auto model = world.make();
    // The engine's callbacks are called directly: the cursor hint shows it, and the end of motion
    // hides it.
    model->engine().onCursorHint();
    EXPECT_TRUE(world.cursorHint->isVisible());
    model->engine().onMotionEnded();
    EXPECT_FALSE(world.cursorHint->isVisible());
}

TEST(AppModelLifetime, CallbacksDoNothingOnceTheModelIsGone) {
    AppModelWorld world;
    auto model = world.make();
    model->start();
    std::weak_ptr<AppModel> weak = model;
    world.model.reset();
    model.reset();
    EXPECT_TRUE(weak.expired());
    // With the model gone, a press, a wake and two minutes of timers must reach nothing. The test
    // passes by finishing without a crash.
    world.hotKeys->press({Hotkey::keyCode, macsim::optionKey | macsim::shiftKey});
    world.system->wake();
    world.loop->advance(120);
}

} // namespace
} // namespace quorvel
