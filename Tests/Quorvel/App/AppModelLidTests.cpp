// The application model's lid side over a scripted lid system on virtual time.

#include <gtest/gtest.h>

#include "Quorvel/App/AppModel.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"

namespace quorvel {
namespace {

using fixtures::AppModelWorld;

// These tests drive the application model's lid-mode side against a scripted lid system, a fake
// file system and a loop on virtual time, then read back settings, published notices, log lines
// and stored end records. Each test builds a LidWorld with the rule file present and settings
// already saved, then starts the model and settles it so that queued work has run before anything
// is checked. Scripted failures such as a missing rule, a failing sleep restore, heat, a low
// battery or an unwritable store are turned on before the step that should react to them, and
// advancing the loop makes the lid tick fire. The two constants hold notice wordings that several
// tests compare against.
constexpr const char* restoreFailedText =
    "Couldn’t turn sleep back on. Quorvel keeps trying; quitting it tries again too.";
constexpr const char* passwordText = "The password wasn’t accepted. Turn lid mode on again to retry.";

/// A world whose sudoers rule is installed and whose saved settings the test shapes.
struct LidWorld : AppModelWorld {
    // Settings are written here, before any model exists, so the model reads this shape when it
    // starts; the shape callback runs after the defaults and so can override any of them.
    explicit LidWorld(const std::function<void(AppSettings&)>& shape = nullptr) {
        system->files.insert(AppModel::ruleFile);
        AppSettings saved;
        saved.installedAt = wallNow();
        saved.firstRunDone = true;
        saved.lastUseDay = "2023-11-14";
        if (shape)
            shape(saved);
        writeSettings(saved);
    }
    // Clears the rule both as a file and in the lid system's own view, so the model's file check
    // and the lid system's permission check agree that the rule is gone.
    void removeRule() {
        system->files.erase(AppModel::ruleFile);
        lidSystem->ruleFile = false;
        lidSystem->ruleAllows = false;
    }
    // Settling after start lets the asynchronous work that start queues finish, so callers see a
    // model that has already applied the saved lid wish.
    std::shared_ptr<AppModel> started() {
        auto model = make();
        model->start();
        settle();
        return model;
    }
};

// Returns the power activities currently held through the simulated system, which these tests use
// to show whether lid mode keeps its hold.
std::vector<macsim::SimActivities::Activity> lidActivities(const AppModelWorld& world) {
    return world.system->activities->activities();
}

// Switching lid mode on must also clear the pause; the lid system's sleep flag shows that sleep
// really was switched off.
TEST(AppModelLid, SwitchedOnWhilePausedTurnsTheApplicationOn) {
    LidWorld world([](AppSettings& saved) { saved.enabled = false; });
    auto model = world.started();

    model->setLid(true);
    world.settle();

    EXPECT_TRUE(world.logged("INFO Lid mode switched on while paused: Quorvel is on again."));
    EXPECT_TRUE(model->settings->enabled);
    EXPECT_TRUE(model->settings->lidModeOn);
    EXPECT_EQ(model->notice.get(), std::string("Quorvel is on again, so lid mode can keep the Mac awake."));
    EXPECT_TRUE(model->lidOn.get());
    EXPECT_EQ(world.lidSystem->sleepFlag, true);
}

// The end is taken from the wall time at the moment of switching: 2 hours is 2 × 3600 = 7200
// seconds after switchedAt.
TEST(AppModelLid, SwitchedOnWithATimerSavesItsEnd) {
    LidWorld world([](AppSettings& saved) { saved.lidTimerHours = 2; });
    auto model = world.started();
    auto switchedAt = world.wallNow();
    model->setLid(true);
    world.settle();
    EXPECT_TRUE(model->lidOn.get());
    EXPECT_EQ(model->settings->lidEndsAt, switchedAt.addingSeconds(7200));
    EXPECT_EQ(model->lidUntil.get(), model->settings->lidEndsAt);
}

// With the rule gone, the switch does not start lid mode and does not keep the wish; it calls the
// panel hook exactly once instead.
TEST(AppModelLid, AMissingRuleAsksForThePanel) {
    LidWorld world;
    world.removeRule();
    auto model = world.started();
    int panels = 0;
    model->onNeedsLidPanel = [&] { ++panels; };
    model->setLid(true);
    world.settle();
    EXPECT_EQ(panels, 1);
    EXPECT_FALSE(model->settings->lidModeOn);
    EXPECT_FALSE(model->lidOn.get());

    model->onNeedsLidPanel = nullptr;
    model->setLid(true); // no hook: nothing
}

// Without admin rights lid mode is unavailable, so the switch neither opens the panel nor saves
// the wish.
TEST(AppModelLid, UnavailableLidModeIgnoresTheSwitch) {
    LidWorld world;
    world.lidSystem->admin = false;
    auto model = world.started();
    int panels = 0;
    model->onNeedsLidPanel = [&] { ++panels; };
    model->setLid(true);
    world.settle();
    EXPECT_EQ(panels, 0);
    EXPECT_FALSE(model->settings->lidModeOn);
}

// The subscription is made before start so that the refusal published during launch is recorded
// too.
TEST(AppModelLid, ARefusalShowsOnceAndTheRetriesStaySilent) {
    LidWorld world([](AppSettings& saved) { saved.lidModeOn = true; });
    world.removeRule();
    auto model = world.make();
    std::vector<std::optional<std::string>> notices;
    auto watch = model->notice.subscribe([&](const auto& value) { notices.push_back(value); });
    model->start();
    world.settle();

    // The expected text comes from the refusal type itself, so the test checks which notice
    // appears without repeating its wording.
    auto refusal = LidStartRefusal::ruleMissing().text(20);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], refusal);
    EXPECT_EQ(model->lidRefusalNotice(), refusal);

    world.loop->advance(95); // three retries
    // Only the first refusal is published; later retries that fail the same way add nothing to the
    // notice stream.
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_FALSE(model->lidOn.get());
    EXPECT_TRUE(model->settings->lidModeOn); // the wish stays
}

TEST(AppModelLid, TheRetryStartsLidModeOnceTheRuleIsThereAndTakesTheRefusalDown) {
    LidWorld world([](AppSettings& saved) { saved.lidModeOn = true; });
    world.removeRule();
    auto model = world.started();
    ASSERT_TRUE(model->notice->has_value());

    // The rule is restored in both views, as removeRule cleared both, so that the next retry finds
    // it and can start.
    world.system->files.insert(AppModel::ruleFile);
    world.lidSystem->ruleFile = true;
    world.lidSystem->ruleAllows = true;
    // One 30-second advance is enough for a retry to run here and start lid mode.
    world.loop->advance(30);
    world.settle();

    EXPECT_TRUE(model->lidOn.get());
    EXPECT_FALSE(model->notice->has_value());
    EXPECT_FALSE(model->lidRefusalNotice().has_value());
}

TEST(AppModelLid, ARefusalNoticeReplacedMeanwhileStaysWhenLidModeStarts) {
    LidWorld world([](AppSettings& saved) { saved.lidModeOn = true; });
    world.removeRule();
    auto model = world.started();
    // A different notice replaces the refusal before the retry succeeds; starting lid mode takes
    // down only its own refusal, so this notice has to survive.
    model->notice.set(std::string("another notice"));

    world.system->files.insert(AppModel::ruleFile);
    world.lidSystem->ruleFile = true;
    world.lidSystem->ruleAllows = true;
    world.loop->advance(30);
    world.settle();
    EXPECT_TRUE(model->lidOn.get());
    EXPECT_EQ(model->notice.get(), std::string("another notice"));
}

// Neither the tick nor the activity exists before lid mode is on, so both are created by switching
// on.
TEST(AppModelLid, TheTickAndTheActivityLiveExactlyWhileOnOrRestoring) {
    LidWorld world;
    auto model = world.started();
    EXPECT_FALSE(model->lidTimer().isValid());
    EXPECT_TRUE(lidActivities(world).empty());

    model->setLid(true);
    world.settle();
    ASSERT_TRUE(model->lidOn.get());
    EXPECT_TRUE(model->lidTimer().isValid());
    EXPECT_EQ(model->lidTimer().interval(), 1);
    ASSERT_EQ(lidActivities(world).size(), 1u);
    EXPECT_EQ(lidActivities(world)[0].reason, "Lid mode safety checks");
    EXPECT_EQ(lidActivities(world)[0].options, 0x00FFFFFFu);
    EXPECT_TRUE(world.system->activities->idleSleepHeldOff());

    // Every change makes the tick anew, with a fresh phase; the activity is held once.
    world.loop->advance(0.5);
    // The old tick would fire 0.5 seconds from now; a fresh tick with a 1-second interval made at
    // this moment fires at now + 1, which shows it was rebuilt rather than kept.
    model->setLidTimer(2);
    world.settle();
    EXPECT_EQ(model->lidTimer().fireTime(), world.loop->now() + 1);
    EXPECT_EQ(lidActivities(world).size(), 1u);
    // beginCalls stays 1, so the settings change kept the existing activity instead of releasing
    // and taking it again.
    EXPECT_EQ(world.system->activities->beginCalls(), 1);

    // Switching sleep back on fails: the restore is pending, so both stay.
    world.lidSystem->sleepOnError = "pmset failed";
    // Because the restore failed, the tick and the activity stay alive so that later ticks can try
    // the restore again.
    model->setLid(false);
    world.settle();
    EXPECT_FALSE(model->lidOn.get());
    ASSERT_TRUE(model->lid().restorePending());
    EXPECT_TRUE(model->lidTimer().isValid());
    EXPECT_EQ(lidActivities(world).size(), 1u);
    EXPECT_EQ(model->notice.get(), std::string(restoreFailedText));

    // The next tick restores sleep: both end, and the restore notice goes.
    world.lidSystem->sleepOnError.reset();
    // One second is exactly the tick interval, so this advance runs one retry of the restore.
    world.loop->advance(1);
    world.settle();
    EXPECT_FALSE(model->lid().restorePending());
    EXPECT_FALSE(model->lidTimer().isValid());
    EXPECT_TRUE(lidActivities(world).empty());
    EXPECT_FALSE(model->notice->has_value());
}

TEST(AppModelLid, AHeatEndPausesTheApplicationOnce) {
    LidWorld world([](AppSettings& saved) { saved.lidModeOn = true; });
    auto model = world.started();
    ASSERT_TRUE(model->lidOn.get());

    // A critical thermal level is read on the next tick, which ends lid mode because of heat.
    world.lidSystem->thermalLevel = ThermalLevel::critical;
    world.loop->advance(1);
    world.settle();

    const char* line = "INFO Lid mode ended by heat: Quorvel pauses, so its keep-awake lets go of the Mac.";
    EXPECT_FALSE(model->lidOn.get());
    EXPECT_TRUE(world.logged(line));
    EXPECT_FALSE(model->settings->enabled);
    EXPECT_FALSE(model->settings->lidModeOn);
    // The end is kept as a record that is not yet shown, so the end line is offered to the owner.
    ASSERT_TRUE(model->lidEndRecord->has_value());
    auto end = (*model->lidEndRecord)->end;
    EXPECT_EQ(end.reason, LidEnd::Reason::heat);
    EXPECT_FALSE((*model->lidEndRecord)->shown);
    EXPECT_TRUE(model->lidEndLine().has_value());

    // The owner closes the line and resumes; the same end reported again changes nothing.
    model->dismissLidEnd();
    model->togglePause();
    // Reporting the same end again after dismissal and resuming must not log a second time, pause
    // again or bring the dismissed line back.
    model->lidNotice(LidNotice::endedByItself(end));
    EXPECT_TRUE(model->settings->enabled);
    EXPECT_EQ(world.countLogged(line), 1);
    EXPECT_TRUE((*model->lidEndRecord)->shown);
    EXPECT_FALSE(model->lidEndLine().has_value());
}

TEST(AppModelLid, AHeatEndWhilePausedOnlyClearsTheWish) {
    LidWorld world([](AppSettings& saved) {
        saved.enabled = false;
        saved.lidModeOn = true;
    });
    auto model = world.started();
    // While the application is already paused, a heat end only drops the lid wish: nothing new is
    // paused and the pause line is not logged.
    LidEnd end{LidEnd::Reason::heat, world.wallNow(), true, std::nullopt};
    model->lidNotice(LidNotice::endedByItself(end));
    EXPECT_FALSE(model->settings->lidModeOn);
    EXPECT_FALSE(model->settings->enabled);
    EXPECT_FALSE(
        world.logged("INFO Lid mode ended by heat: Quorvel pauses, so its keep-awake lets go of the Mac."));
}

TEST(AppModelLid, NoticesAndTheirReplacement) {
    LidWorld world;
    auto model = world.started();

    // A failed stop publishes the restore-failure notice, and restoreOver takes it down again.
    model->lidNotice(LidNotice::ended(LidStopReason::failed));
    EXPECT_EQ(model->notice.get(), std::string(restoreFailedText));
    model->lidNotice(LidNotice::restoreOver());
    EXPECT_FALSE(model->notice->has_value());

    // restoreOver clears only some notices: this capitalised wording stays, the next one goes, and
    // the password notice stays.
    model->notice.set(std::string("Turning sleep back on failed earlier."));
    model->lidNotice(LidNotice::restoreOver());
    EXPECT_EQ(model->notice.get(), std::string("Turning sleep back on failed earlier.")); // case-sensitive

    model->notice.set(std::string("Still turning sleep back on."));
    model->lidNotice(LidNotice::restoreOver());
    EXPECT_FALSE(model->notice->has_value());

    model->notice.set(std::string(passwordText));
    model->lidNotice(LidNotice::restoreOver());
    EXPECT_EQ(model->notice.get(), std::string(passwordText));

    // An end by the timer clears the guard-missing notice that was showing just before.
    model->lidNotice(LidNotice::guardMissing());
    EXPECT_EQ(model->notice.get(), std::string(LidNotice::guardMissingText));
    model->lidNotice(LidNotice::ended(LidStopReason::timer));
    EXPECT_FALSE(model->notice->has_value());
}

TEST(AppModelLid, RuleInstallationOutcomes) {
    struct Case {
        const char* name;
        std::optional<std::string> error;
        std::optional<std::string> line;
        std::optional<std::string> notice;
        bool switchedOn;
    };
    // Each case gives the error the install returns, the expected first new log line (none for a
    // cancel), the notice, and whether the wish ends up on.
    const Case cases[] = {
        {"installed", std::nullopt, "INFO The lid-mode rule is installed.", std::nullopt, true},
        {"password refused", "The administrator command failed (-60005).",
         "WARN The administrator password was not accepted; the lid-mode rule was not installed.",
         passwordText, false},
        {"cancelled", "Cancelled.", std::nullopt, std::nullopt, false},
        {"other failure", "visudo rejected the rule.",
         "ERROR The lid-mode rule was not installed: visudo rejected the rule.",
         "Lid mode is not available on this Mac: visudo rejected the rule.", false},
    };
    for (const auto& c : cases) {
        // Each case builds a fresh world, so no state carries over between cases; SCOPED_TRACE
        // labels any failure with the case name.
        SCOPED_TRACE(c.name);
        LidWorld world;
        world.removeRule();
        world.installAnswer = c.error;
        auto model = world.started();
        std::vector<bool> panel;
        // Counting the lines first means only lines written by the install are checked.
        auto linesBefore = world.logLines().size();
        model->installRuleAndStartLid([&](bool ok) { panel.push_back(ok); });
        world.settle();

        // The panel callback runs exactly once, with true only when there was no error.
        EXPECT_EQ(panel, std::vector<bool>{!c.error});
        EXPECT_EQ(model->lidRuleInstalled.get(), !c.error);
        EXPECT_EQ(model->notice.get(), c.notice);
        EXPECT_EQ(model->settings->lidModeOn, c.switchedOn);
        auto lines = world.logLines();
        if (c.line) {
            ASSERT_GT(lines.size(), linesBefore);
            EXPECT_EQ(lines[linesBefore], *c.line);
        } else {
            EXPECT_EQ(lines.size(), linesBefore);
        }
    }
}

// The install's completion arrives only when the loop settles, which happens after every strong
// reference to the model is gone, so it must not run the callback.
TEST(AppModelLid, RuleInstallationAfterTheModelIsGoneDoesNothing) {
    LidWorld world;
    world.removeRule();
    auto model = world.started();
    bool called = false;
    model->installRuleAndStartLid([&](bool) { called = true; });
    // The world holds a reference of its own, so it has to be dropped as well as the local one.
    world.model.reset();
    model.reset();
    world.settle();
    EXPECT_FALSE(called);
}

TEST(AppModelLid, RuleRemovalStopsLidModeFirst) {
    struct Case {
        const char* name;
        std::optional<std::string> error;
        std::optional<std::string> line;
        std::optional<std::string> notice;
        bool ruleLeft;
    };
    const Case cases[] = {
        {"removed", std::nullopt, "INFO The lid-mode rule is removed.", std::nullopt, false},
        {"cancelled", "Cancelled.", std::nullopt, std::nullopt, true},
        {"failed", "rm failed", "ERROR The lid-mode rule was not removed: rm failed",
         "The administrator rule was not removed: rm failed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lid mode starts on in every case, so each case can check that it is stopped before the
        // rule is touched.
        LidWorld world([](AppSettings& saved) { saved.lidModeOn = true; });
        world.removalAnswer = c.error;
        auto model = world.started();
        ASSERT_TRUE(model->lidOn.get());
        std::vector<bool> lidOnAtPrompt;
        auto linesBefore = world.logLines().size();

        model->removeLidRule();
        // The wish is dropped at once, but the privileged removal has not run yet when settle has
        // not been called.
        EXPECT_FALSE(model->settings->lidModeOn);
        EXPECT_TRUE(world.privileged.empty()); // the owner stop runs on the lid queue first
        world.settle();

        ASSERT_EQ(world.privileged.size(), 1u);
        // Whatever the outcome, exactly one privileged command is run, with the prompt the owner
        // sees.
        EXPECT_EQ(world.privileged[0].first, "/bin/rm -f /etc/sudoers.d/quorvel");
        EXPECT_EQ(world.privileged[0].second, "Quorvel needs your password to remove its lid-mode rule.");
        EXPECT_FALSE(model->lidOn.get());
        // Sleep is back on even when the removal fails or is cancelled, because stopping lid mode
        // comes first.
        EXPECT_EQ(world.lidSystem->sleepFlag, false);
        EXPECT_EQ(model->lidRuleInstalled.get(), c.ruleLeft);
        EXPECT_EQ(model->notice.get(), c.notice);
        auto lines = world.logLines();
        bool found = false;
        // The removal line need not be the first new line, so every line written after linesBefore
        // is searched.
        for (auto i = linesBefore; i < lines.size(); ++i)
            found = found || (c.line && lines[i] == *c.line);
        EXPECT_EQ(found, c.line.has_value());
    }
}

TEST(AppModelLid, TheEndLineGoesWhenDismissedOrWhenLidModeComesOn) {
    LidWorld world;
    auto model = world.started();
    LidEnd end{LidEnd::Reason::timer, world.wallNow(), true, std::nullopt};
    // keepLidEnd reports true for an end it has not kept yet and false for the same end again.
    EXPECT_TRUE(model->keepLidEnd(end));
    // The expected line is rendered with the same calendar and time the model uses, so only the
    // wording path is compared.
    EXPECT_EQ(model->lidEndLine(), end.text(world.wallNow(), Calendar("UTC", "en_US")));
    EXPECT_FALSE(model->keepLidEnd(end)); // the same end again

    model->dismissLidEnd();
    EXPECT_FALSE(model->lidEndLine().has_value());
    EXPECT_TRUE((*model->lidEndRecord)->shown);

    // A new end shows again; lid mode coming on takes it down and saves it as shown.
    world.loop->advance(60);
    EXPECT_TRUE(model->keepLidEnd(LidEnd{LidEnd::Reason::battery, world.wallNow(), true, 20}));
    EXPECT_TRUE(model->lidEndLine().has_value());
    model->setLid(true);
    world.settle();
    EXPECT_TRUE(model->lidOn.get());
    EXPECT_FALSE(model->lidEndLine().has_value());
    // A fresh store reads the file again, showing that the shown flag was saved and not only
    // changed in memory.
    LidEndStore store(world.support, world.logCapture.log);
    auto saved = store.load();
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->shown);
    EXPECT_EQ(saved->end.reason, LidEnd::Reason::battery);
}

TEST(AppModelLid, AnEndThatCannotBeSavedStillCountsWithANotice) {
    LidWorld world;
    auto model = world.started();
    // A directory with a child at the store's file path stops the save from writing a file there.
    std::filesystem::create_directories(world.support / LidEndStore::fileName / "blocker");
    // The end still counts as kept and its line still shows; only the save fails, and that is
    // reported in a notice.
    EXPECT_TRUE(model->keepLidEnd(LidEnd{LidEnd::Reason::timer, world.wallNow(), true, std::nullopt}));
    EXPECT_EQ(model->notice.get(),
              std::string("Quorvel could not save why lid mode turned itself off; see the log."));
    EXPECT_TRUE(model->lidEndLine().has_value());
}

TEST(AppModelLid, LaunchRecoveryMarksSleepBackOnAndAppliesTheWish) {
    LidWorld world([](AppSettings& saved) { saved.lidModeOn = true; });
    // An hour-old battery end is saved before launch with sleepBackOn false and not yet shown.
    LidEndStore(world.support, world.logCapture.log)
        .save(LidEndRecord{LidEnd{LidEnd::Reason::battery, world.wallNow().addingSeconds(-3600), false, 20},
                           false});
    // The system reports sleep as not disabled at launch, so recovery marks the end as having
    // sleep back on, both in memory and in the store.
    world.system->sleepDisabled = false;
    auto model = world.started();
    ASSERT_TRUE(model->lidEndRecord->has_value());
    EXPECT_TRUE((*model->lidEndRecord)->end.sleepBackOn);
    EXPECT_TRUE(LidEndStore(world.support, world.logCapture.log).load()->end.sleepBackOn);
    EXPECT_TRUE(model->lidOn.get());
}

TEST(AppModelLid, AnUnreadableFlagLeavesTheEndAsItWas) {
    LidWorld world;
    LidEndStore(world.support, world.logCapture.log)
        .save(LidEndRecord{LidEnd{LidEnd::Reason::battery, world.wallNow().addingSeconds(-3600), false, 20},
                           false});
    // An unknown flag gives recovery nothing to go on, so the saved sleepBackOn stays false.
    world.system->sleepDisabled.reset();
    auto model = world.started();
    EXPECT_FALSE((*model->lidEndRecord)->end.sleepBackOn);
}

TEST(AppModelLid, ASavedEndTooCloseAtLaunchEndsByItsTimer) {
    // The saved end falls only 120 seconds after launch, which counts as too close.
    LidWorld world([](AppSettings& saved) {
        saved.lidModeOn = true;
        saved.lidEndsAt = Date::fromUnix(AppModelWorld::startUnix + 120);
    });
    auto model = world.started();
    EXPECT_TRUE(world.logged("INFO Lid mode's timer ran out while it was not held; it ends by its timer."));
    EXPECT_FALSE(model->lidOn.get());
    EXPECT_FALSE(model->settings->lidModeOn);
    EXPECT_FALSE(model->settings->lidEndsAt.has_value());
    ASSERT_TRUE(model->lidEndRecord->has_value());
    // The recorded end carries the launch time, not the saved end time, and the timer as its
    // reason.
    EXPECT_EQ((*model->lidEndRecord)->end,
              (LidEnd{LidEnd::Reason::timer, Date::fromUnix(AppModelWorld::startUnix), true, std::nullopt}));
    // Lid mode is never started, so sleep is never switched off.
    EXPECT_EQ(world.lidSystem->count("setSleepDisabled(true)"), 0);
}

TEST(AppModelLid, TheHolderLine) {
    LidWorld world;
    auto model = world.started();
    // Sleep switched off by someone else while lid mode is off.
    world.system->sleepDisabled = true;
    // Entries without an identifier and the system's own app don't count; a recognised identifier
    // gives a holder named by its app.
    world.system->running = {std::nullopt, std::string("com.apple.finder"),
                             std::string("com.if.Amphetamine")};
    EXPECT_EQ(model->lidHolder(), LidHolder::app("Amphetamine"));
    world.system->running = {std::string("com.apple.finder")};
    // When sleep is held off but no listed app is recognised, the holder is an unnamed other.
    EXPECT_EQ(model->lidHolder(), LidHolder::other());
    world.system->sleepDisabled = false;
    EXPECT_EQ(model->lidHolder(), std::nullopt);

    // The preview override answers without reading the system.
    auto reads = world.system->runningReads;
    // An empty preview also wins: it answers with no holder rather than falling back to the
    // system.
    model->previewLidHolder.set(std::optional<LidHolder>{});
    EXPECT_EQ(model->lidHolder(), std::nullopt);
    model->previewLidHolder.set(std::optional<LidHolder>{LidHolder::app("Vorssaint")});
    EXPECT_EQ(model->lidHolder(), LidHolder::app("Vorssaint"));
    EXPECT_EQ(world.system->runningReads, reads);
}

TEST(AppModelLid, BatteryFloorAndDimmingReachLidMode) {
    LidWorld world;
    auto model = world.started();
    model->setLid(true);
    world.settle();
    // The lid is closed before the tick, so a dim request would show up as a dark-display call,
    // and there are none because dimming is off.
    world.lidSystem->closed = true;
    model->setLidDimScreen(false);
    model->setLidBatteryFloor(50);
    world.loop->advance(1);
    world.settle();
    EXPECT_FALSE(model->settings->lidDimScreen);
    EXPECT_EQ(model->settings->lidBatteryFloor, 50);
    EXPECT_EQ(world.lidSystem->count("setInternalDisplayDark(true)"), 0);

    // 45 lies below the new floor of 50, so the next tick ends lid mode with a battery end and
    // drops the wish.
    world.lidSystem->batteryReading = BatteryReading{45, true};
    world.loop->advance(1);
    world.settle();
    EXPECT_FALSE(model->lidOn.get()); // below the new floor
    ASSERT_TRUE(model->lidEndRecord->has_value());
    EXPECT_EQ((*model->lidEndRecord)->end.reason, LidEnd::Reason::battery);
    EXPECT_FALSE(model->settings->lidModeOn);
}

} // namespace
} // namespace quorvel
