/*
 * Exercises the status-item popover against a fake application model. Each test stages an engine
 * snapshot and flags through Snapshots::stage and hosts a PopoverView in a HostingView. It then
 * presses controls by accessibility label and reads elements and fitting sizes. Finally it checks
 * the model, log lines, saved settings or spoken announcements. The Popover fixture owns one
 * AppModelWorld with a virtual loop, an AnnouncementCenter shared by every popover it makes, and
 * counters for the settings, log and quit callbacks. Model changes reach a view only through the
 * popover's onNeedsRebuild hook once settle() runs the loop. Tests needing a started engine build
 * their own world per case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/UI/AnnouncementCenter.hpp"
#include "Quorvel/UI/CursorOffTipState.hpp"
#include "Quorvel/UI/PopoverView.hpp"
#include "Quorvel/UI/Snapshots.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"
#include "Tests/ViewKit/ViewTestSupport.hpp"

namespace {

using namespace quorvel;
using namespace viewkit;
using fixtures::AppModelWorld;

using Sample = Snapshots::Sample;
using Stage = Snapshots::Stage;

/// Snapshot mode's sample states, relative to the moment the samples are taken.
struct Samples {
    // Read from the world's wall clock when the fixture is built, so staged times such as start −
    // 600 s are fixed for the whole test.
    Date start;

    EngineSnapshot operator()(Sample which) const { return Snapshots::sample(which, start); }
    LidEnd lidEnd() const { return Snapshots::sampleLidEnd(start); }
};

class Popover : public ::testing::Test {
protected:
    // The last announcement time is static and shared by every popover, so each test starts it in
    // the distant past and its first tip is spoken.
    void SetUp() override { CursorOffTipState::lastAnnouncedAt = CursorOffTipState::distantPast; }
    // Views are released first, then the popovers they render.
    void TearDown() override {
        hosts.clear();
        popovers.clear();
    }

    // The callbacks only count calls. The popover is kept alive in popovers for the rest of the
    // test.
    std::shared_ptr<PopoverView> makePopover(bool previewTip = false) {
        auto popover = std::make_shared<PopoverView>(
            model, [this] { ++settingsOpened; }, [this] { ++logsShown; }, [this] { ++quits; }, center,
            previewTip);
        popovers.push_back(popover);
        return popover;
    }
    HostingView& host(const std::shared_ptr<PopoverView>& popover, bool dark = false) {
        auto view = std::make_unique<HostingView>(
            world.loop, [popover] { return popover->body(); }, uitest::environment(dark, 2));
        // Model changes mark this view for rebuild. The raw pointer stays valid because the view
        // lives in hosts until TearDown.
        popover->onNeedsRebuild = [view = view.get()] { view->setNeedsRebuild(); };
        view->rebuildNow();
        hosts.push_back(std::move(view));
        // hosts holds unique_ptrs, so the returned reference survives later pushes that reallocate
        // the vector.
        return *hosts.back();
    }
    /// A popover in a hosting view, as the status item shows it.
    HostingView& open(bool previewTip = false) { return host(makePopover(previewTip)); }
    void settle() { world.loop->runUntilIdle(); }
    // All announcements posted so far, in order. Tests that need only new ones slice after an
    // earlier count.
    std::vector<std::string> spoken() const {
        std::vector<std::string> texts;
        for (const auto& announcement : center->posted())
            texts.push_back(announcement.text);
        return texts;
    }
    // First element whose label matches exactly, or none.
    static std::optional<AccessibilityElement> element(HostingView& view, const std::string& label) {
        for (auto& element : view.accessibilityElements())
            if (element.label == label)
                return element;
        return std::nullopt;
    }
    // Reports the window shown or hidden at scale 2; the popover's speech and tip react to this
    // visibility.
    static void showWindow(HostingView& view, bool visible) {
        WindowState state;
        state.visible = visible;
        state.backingScale = 2;
        view.windowStateChanged(state);
    }

    AppModelWorld world;
    std::shared_ptr<AppModel> model;
    Samples samples{world.wallNow()};
    std::shared_ptr<AnnouncementCenter> center = std::make_shared<AnnouncementCenter>();
    std::vector<std::shared_ptr<PopoverView>> popovers;
    std::vector<std::unique_ptr<HostingView>> hosts;
    int settingsOpened = 0;
    int logsShown = 0;
    int quits = 0;
};

// The popover in every sample state snapshot mode draws, light and dark, named as it names them: the
// popover's 320 points with 8 points of space above and below.
TEST_F(Popover, SnapshotScenes) {
    model = world.make();
    struct Scene {
        std::string name;
        std::function<void(Stage&)> stage;
        bool previewTip = false;
    };
    // Each scene fills a fresh Stage, and fields a scene leaves alone keep Stage's defaults.
    const Samples& s = samples;
    const std::vector<Scene> scenes{
        {"popover-active", [&](Stage& st) { st.snapshot = s(Sample::active); }},
        {"popover-ring", [&](Stage& st) { st.snapshot = s(Sample::ring); }},
        {"popover-paused", [&](Stage& st) { st.snapshot = s(Sample::paused); }},
        {"popover-locked", [&](Stage& st) { st.snapshot = s(Sample::locked); }},
        {"popover-stopped", [&](Stage& st) { st.snapshot = s(Sample::keepAwakeFailed); }},
        {"popover-problem-access", [&](Stage& st) { st.snapshot = s(Sample::accessMissing); }},
        {"popover-problem-unknown", [&](Stage& st) { st.snapshot = s(Sample::problemUnknown); }},
        {"popover-lid-on",
         [&](Stage& st) {
             st.snapshot = s(Sample::active);
             st.lidOn = true;
         }},
        {"popover-active-until",
         [&](Stage& st) {
             st.snapshot = s(Sample::active);
             st.deadline = s.start.addingSeconds(14400);
         }},
        {"popover-cursor-off-tip",
         [&](Stage& st) {
             st.snapshot = s(Sample::cursorOff);
             st.cursorMovement = false;
             st.access = true;
         },
         true},
        {"popover-shortcut-offer",
         [&](Stage& st) {
             st.snapshot = s(Sample::active);
             st.offer = true;
         }},
        {"popover-rating",
         [&](Stage& st) {
             st.snapshot = s(Sample::active);
             st.rating = true;
         }},
        {"popover-lid-on-timer",
         [&](Stage& st) {
             st.snapshot = s(Sample::active);
             st.lidOn = true;
             // The timer length in hours is at least one, so a setting of 0 still ends 3600 s
             // after start.
             st.lidUntil = s.start.addingSeconds(
                 3600.0 * double(std::max<std::int64_t>(model->settings->lidTimerHours, 1)));
         }},
        {"popover-lid-held",
         [&](Stage& st) {
             st.snapshot = s(Sample::active);
             st.holder = LidHolder::app("Vorssaint");
         }},
        {"popover-lid-held-paused",
         [&](Stage& st) {
             st.snapshot = s(Sample::paused);
             st.holder = LidHolder::app("Amphetamine");
         }},
        {"popover-lid-ended",
         [&](Stage& st) {
             st.snapshot = s(Sample::active);
             st.lidEnd = s.lidEnd();
         }},
        {"popover-paused-by-timer",
         [&](Stage& st) {
             st.snapshot = s(Sample::paused);
             st.stoppedAt = s.start.addingSeconds(-600);
         }},
    };
    // Staging and drawing every scene must not write settings to disk; the saved copy is compared
    // at the end.
    const auto savedBefore = world.savedSettings();
    for (const auto& scene : scenes) {
        Stage stage;
        scene.stage(stage);
        // Each scene is staged on the shared model before it is drawn both light and dark.
        Snapshots::stage(*model, stage);
        for (bool dark : {false, true}) {
            auto popover = makePopover(scene.previewTip);
            Image image = uitest::render(
                world.loop,
                [popover] {
                    // Only vertical padding is added, so the image width must equal the popover's
                    // fixed width.
                    return popover->body().padding(EdgeInsets{8, 0, 8, 0});
                },
                dark);
            EXPECT_EQ(image.size().width, PopoverView::width) << scene.name;
            EXPECT_EQ(image.scale(), 2) << scene.name;
            uitest::writeSheet(image, scene.name + (dark ? "-dark.png" : "-light.png"));
        }
    }
    EXPECT_EQ(world.savedSettings(), savedBefore);
}

TEST_F(Popover, OrbPressTurnsOnPausesOrRestarts) {
    struct Case {
        const char* name;
        bool enabled;
        bool stopped;
        const char* label;
        bool enabledAfter;
        bool startedByHand;
        bool restarted;
    };
    // A press on a paused orb resumes and schedules visible movement 2.5 s later. A press on a
    // running orb only pauses. A failed keep-awake turns the label to Restart, which restarts the
    // engine and leaves enabled on.
    const std::vector<Case> cases{
        {"paused: resumes and starts visible movement by hand", false, false, "Resume", true, true, false},
        {"running: pauses only", true, false, "Pause", false, false, false},
        {"stopped: restarts the engine, nothing else", true, true, "Restart", true, false, true},
    };
    for (const auto& c : cases) {
        AppModelWorld caseWorld;
        // Test timing for the engine. Each case gets its own world, so logs and settings start
        // clean.
        caseWorld.timing = EngineTiming::forTest(60, 60);
        AppSettings saved;
        saved.enabled = c.enabled;
        saved.installedAt = caseWorld.wallNow();
        caseWorld.writeSettings(saved);
        auto caseModel = caseWorld.make();
        caseModel->start();
        caseWorld.settle();
        // The failure is injected into the published snapshot after start, which makes the orb
        // offer Restart.
        if (c.stopped) {
            EngineSnapshot failed = caseModel->snapshot.get();
            failed.keepAwakeFailed = true;
            caseModel->snapshot.set(failed);
        }
        auto linesBefore = caseWorld.logLines();
        PopoverView popover(
            caseModel, [] {}, [] {}, [] {}, center);
        HostingView view(
            caseWorld.loop, [&] { return popover.body(); }, uitest::environment());
        view.rebuildNow();
        EXPECT_TRUE(view.press(c.label)) << c.name;
        caseWorld.settle();

        std::vector<std::string> lines = caseWorld.logLines();
        // Lines logged before the press are dropped, so the counts cover only what the press
        // caused.
        lines.erase(lines.begin(), lines.begin() + long(linesBefore.size()));
        auto count = [&](const std::string& text) {
            return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(text) != std::string::npos;
            });
        };
        EXPECT_EQ(caseModel->settings->enabled, c.enabledAfter) << c.name;
        // One start by hand: visible movement 2.5 s from the press.
        EXPECT_EQ(count("Started by hand"), c.startedByHand ? 1 : 0) << c.name;
        EXPECT_EQ(caseModel->snapshot->motionStartsAt,
                  c.startedByHand ? std::optional<Date>(caseWorld.wallNow().addingSeconds(2.5))
                                  : std::nullopt)
            << c.name;
        EXPECT_EQ(count("Restarting the activity engine."), c.restarted ? 1 : 0) << c.name;
        // The engine is stopped before the case's world goes out of scope.
        caseModel->stop();
    }
}

TEST_F(Popover, OrbSpeaksWhatAPressDoesAndShowsTheShortcutInItsTooltip) {
    model = world.make();
    struct Case {
        const char* name;
        EngineSnapshot snapshot;
        ShortcutChoice shortcut;
        const char* label;
        std::string value;
        const char* help;
    };
    const Samples& s = samples;
    // Active sample whose running time began the given seconds before start; 65 s reads as "1
    // minute 5 seconds".
    auto since = [&](double seconds) {
        EngineSnapshot snapshot = s(Sample::active);
        snapshot.activeSince = s.start.addingSeconds(-seconds);
        return snapshot;
    };
    // The failure keeps the running time, so the value still counts from an hour ago while the
    // label becomes Restart.
    EngineSnapshot stoppedAnHourAgo = since(3600);
    stoppedAnHourAgo.keepAwakeFailed = true;
    EngineSnapshot lockedNow = since(1);
    lockedNow.state = EngineState::locked;
    // Help is the action word followed by the chosen shortcut's key glyphs in parentheses, or
    // "None" when no shortcut is set.
    const std::vector<Case> cases{
        {"running", since(65), ShortcutChoice::optionShiftM, "Pause", "Running for 1 minute 5 seconds",
         "Pause (\u2325\u21e7M)"},
        {"paused: no running time", s(Sample::paused), ShortcutChoice::controlOptionM, "Resume", "",
         "Resume (\u2303\u2325M)"},
        // The tooltip follows `enabled` alone: a stopped orb still offers to pause.
        {"stopped, no shortcut", stoppedAnHourAgo, ShortcutChoice::none, "Restart",
         "Running for 1 hour 0 minutes 0 seconds", "Pause (None)"},
        {"locked", lockedNow, ShortcutChoice::controlOptionCommandM, "Pause", "Running for 1 second",
         "Pause (\u2303\u2325\u2318M)"},
    };
    for (const auto& c : cases) {
        Stage stage;
        stage.snapshot = c.snapshot;
        Snapshots::stage(*model, stage);
        AppSettings settings = model->settings.get();
        settings.shortcut = c.shortcut;
        model->settings.set(settings);
        // Each case opens a new popover, so label, value and help come from this case's staged
        // state.
        HostingView& view = open();
        auto orb = element(view, c.label);
        ASSERT_TRUE(orb) << c.name;
        EXPECT_EQ(orb->role, AccessibilityRole::button) << c.name;
        EXPECT_EQ(orb->value, c.value) << c.name;
        EXPECT_EQ(orb->help, c.help) << c.name;
        // The orb takes its presses on its ball only: 136 points framed, 100 across.
        EXPECT_EQ(orb->frame.size(), (Size{136, 136})) << c.name;
    }
}

TEST_F(Popover, CursorOffTipShowsOnlyWhenSwitchingOffWhileTheScreenStaysAwake) {
    model = world.make();
    const Samples& s = samples;
    struct Case {
        const char* name;
        EngineSnapshot snapshot;
        bool access;
        bool shows;
    };
    // Only an active engine with Accessibility access shows the tip. Pausing, locking, a failed
    // keep-awake or missing access leave it hidden, although movement still switches off.
    const std::vector<Case> cases{
        {"active with access", s(Sample::active), true, true},
        {"paused", s(Sample::paused), true, false},
        {"locked", s(Sample::locked), true, false},
        {"stopped", s(Sample::keepAwakeFailed), true, false},
        {"without access", s(Sample::active), false, false},
    };
    for (const auto& c : cases) {
        Stage stage;
        stage.snapshot = c.snapshot;
        stage.access = c.access;
        Snapshots::stage(*model, stage);
        auto popover = makePopover();
        HostingView& view = host(popover);
        settle();
        const std::size_t spokenBefore = spoken().size();
        // The shared throttle is reset so an announcement from the previous case cannot silence
        // this one.
        CursorOffTipState::lastAnnouncedAt = CursorOffTipState::distantPast;
        EXPECT_TRUE(view.press("Cursor movement")) << c.name;
        settle();
        EXPECT_FALSE(model->settings->cursorMovement) << c.name;
        EXPECT_EQ(popover->offTip()->shown(), c.shows) << c.name;
        const std::vector<std::string> all = spoken();
        // Only the announcements made by this press.
        std::vector<std::string> said(all.begin() + long(spokenBefore), all.end());
        EXPECT_EQ(said, c.shows ? std::vector<std::string>{"The screen stays awake either way."}
                                : std::vector<std::string>{})
            << c.name;
        // The bubble is drawn over the next block and hidden from accessibility.
        EXPECT_FALSE(element(view, "The screen stays awake either way.")) << c.name;
        // Switching movement back on takes the tip away at once.
        EXPECT_TRUE(view.press("Cursor movement")) << c.name;
        settle();
        EXPECT_FALSE(popover->offTip()->shown()) << c.name;
    }
}

TEST_F(Popover, CursorOffTipGoesWhenItsStatementNoLongerHolds) {
    model = world.make();
    const Samples& s = samples;
    struct Case {
        const char* name;
        std::function<void(HostingView&)> change;
        bool stays;
    };
    // Builds a change that restages the tip's own state (movement off, cursorOff sample, access)
    // with one edit applied, so only that edit differs from when the tip appeared.
    auto restage = [this](std::function<void(Stage&)> edit) {
        return [this, edit](HostingView&) {
            Stage stage;
            stage.cursorMovement = false;
            stage.snapshot = samples(Sample::cursorOff);
            stage.access = true;
            edit(stage);
            Snapshots::stage(*model, stage);
        };
    };
    // Republishing the same state or changing an unrelated setting keeps both the tip and its
    // timer. Anything that makes the tip's statement false, closing the popover, or hiding its
    // window removes both.
    const std::vector<Case> cases{
        {"the same state published again", restage([](Stage&) {}), true},
        {"another setting changes", [this](HostingView&) { model->setIdleThreshold(5); }, true},
        {"the application pauses", restage([&](Stage& st) { st.snapshot = s(Sample::paused); }), false},
        {"the screen locks", restage([&](Stage& st) { st.snapshot = s(Sample::locked); }), false},
        {"keeping awake fails", restage([&](Stage& st) { st.snapshot = s(Sample::keepAwakeFailed); }), false},
        {"access is lost", restage([](Stage& st) { st.access = false; }), false},
        {"the popover closes",
         [this](HostingView&) { model->surfaceCloses.set(model->surfaceCloses.get() + 1); }, false},
        {"the group leaves the screen", [](HostingView& view) { showWindow(view, false); }, false},
    };
    for (const auto& c : cases) {
        Stage stage;
        stage.snapshot = s(Sample::active);
        stage.access = true;
        Snapshots::stage(*model, stage);
        auto popover = makePopover();
        HostingView& view = host(popover);
        // The window is shown first, so hiding it later counts as leaving the screen.
        showWindow(view, true);
        // Switches cursor movement off, which brings the tip up.
        view.press("Cursor movement");
        settle();
        ASSERT_TRUE(popover->offTip()->shown()) << c.name;
        c.change(view);
        settle();
        EXPECT_EQ(popover->offTip()->shown(), c.stays) << c.name;
        EXPECT_EQ(popover->offTip()->timer().isValid(), c.stays) << c.name;
        // Movement goes back on so the next case's press turns it off again.
        model->setCursorMovement(true);
        settle();
    }
}

TEST_F(Popover, CursorOffTipLastsFourAndAHalfSecondsAndSpeaksAtMostOnceASecondAcrossPopovers) {
    model = world.make();
    Stage stage;
    stage.snapshot = samples(Sample::active);
    stage.access = true;
    Snapshots::stage(*model, stage);
    // Two popovers share the model and the announcement center. Both show the tip, but speech is
    // throttled across them.
    auto first = makePopover();
    auto second = makePopover();
    HostingView& view = host(first);
    host(second);
    auto flip = [&](bool on) {
        AppSettings settings = model->settings.get();
        settings.cursorMovement = on;
        model->settings.set(settings);
        settle();
    };
    const std::vector<std::string> once{"The screen stays awake either way."};

    // Turning movement off shows the tip in both and speaks once.
    flip(false);
    EXPECT_TRUE(first->offTip()->shown());
    EXPECT_TRUE(second->offTip()->shown());
    EXPECT_EQ(spoken(), once);
    // Off, on and off again within the second: shown again, not spoken again.
    world.loop->advance(0.5);
    flip(true);
    EXPECT_FALSE(first->offTip()->shown());
    flip(false);
    EXPECT_TRUE(first->offTip()->shown());
    EXPECT_EQ(spoken(), once);
    // The second show restarted the 4.5 s.
    world.loop->advance(4.4);
    EXPECT_TRUE(first->offTip()->shown());
    // At 4.6 s after the second show both tips have gone.
    world.loop->advance(0.2);
    EXPECT_FALSE(first->offTip()->shown());
    EXPECT_FALSE(second->offTip()->shown());
    settle();
    // With the tip gone, the Cursor movement element reports a value again.
    EXPECT_FALSE(element(view, "Cursor movement")->value.empty());
    // More than a second later: spoken once more, by one of the two.
    flip(true);
    flip(false);
    // About 5.1 s after the first announcement the throttle allows speech again. Only one popover
    // speaks, bringing the total to two.
    EXPECT_EQ(spoken().size(), 2u);
}

TEST_F(Popover, SnapshotPictureOfTheTipShowsWithoutTimerOrAnnouncement) {
    model = world.make();
    Stage stage;
    stage.cursorMovement = false;
    stage.snapshot = samples(Sample::cursorOff);
    stage.access = true;
    Snapshots::stage(*model, stage);
    // previewTip asks for the tip as a still picture.
    auto popover = makePopover(true);
    HostingView& view = host(popover);
    // Its window lies off every screen: never seen, the group never leaves the screen.
    showWindow(view, false);
    settle();
    EXPECT_TRUE(popover->offTip()->shown());
    // No timer and nothing spoken, so ten virtual seconds later it is still there.
    EXPECT_FALSE(popover->offTip()->timer().isValid());
    EXPECT_TRUE(spoken().empty());
    world.loop->advance(10);
    EXPECT_TRUE(popover->offTip()->shown());
    // Once on screen, leaving it hides the tip as always.
    showWindow(view, true);
    settle();
    showWindow(view, false);
    settle();
    EXPECT_FALSE(popover->offTip()->shown());
}

TEST_F(Popover, TitleChangesAreSpokenButNotLineChangesOrTheFirstShowing) {
    model = world.make();
    // Staged before the popover opens, because the first showing speaks nothing.
    Stage stage;
    stage.snapshot = samples(Sample::active);
    Snapshots::stage(*model, stage);
    open();
    settle();
    EXPECT_TRUE(spoken().empty());
    struct Step {
        const char* name;
        std::function<void(Stage&)> edit;
        std::vector<std::string> spoken;
    };
    const Samples& s = samples;
    // spoken() is cumulative, so each step lists every announcement so far. The change of title to
    // Paused is spoken, a new line beneath it is not, and turning on with a deadline speaks the
    // new title with its end 14400 s after start.
    const std::vector<Step> steps{
        {"paused", [&](Stage& st) { st.snapshot = s(Sample::paused); }, {"Paused"}},
        {"the line alone changes",
         [&](Stage& st) {
             st.snapshot = s(Sample::paused);
             st.stoppedAt = s.start.addingSeconds(-600);
         },
         {"Paused"}},
        {"on with a deadline",
         [&](Stage& st) {
             st.snapshot = s(Sample::active);
             st.deadline = s.start.addingSeconds(14400);
         },
         {"Paused", "Active until 2:13\u202fAM"}},
    };
    for (const auto& step : steps) {
        Stage next;
        step.edit(next);
        Snapshots::stage(*model, next);
        settle();
        EXPECT_EQ(spoken(), step.spoken) << step.name;
    }
}

TEST_F(Popover, CalloutsAndNoticesSpeakEachTimeThePopoverOpensWithThem) {
    model = world.make();
    Stage stage;
    stage.snapshot = samples(Sample::problemUnknown);
    Snapshots::stage(*model, stage);
    model->notice.set(std::string("Quorvel could not save its settings; see the log."));
    auto popover = makePopover();
    auto view = std::make_unique<HostingView>(
        world.loop, [popover] { return popover->body(); }, uitest::environment());
    // Hooked up by hand because this view is owned here rather than in hosts.
    popover->onNeedsRebuild = [raw = view.get()] { raw->setNeedsRebuild(); };
    // Made while its window is closed: nothing is spoken.
    showWindow(*view, false);
    settle();
    EXPECT_TRUE(spoken().empty());
    // The callout title for the unknown problem, then the notice.
    const std::vector<std::string> both{"Movement couldn\u2019t be confirmed",
                                        "Quorvel could not save its settings; see the log."};
    showWindow(*view, true);
    settle();
    EXPECT_EQ(spoken(), both);
    showWindow(*view, false);
    showWindow(*view, true);
    settle();
    // Hiding and showing again speaks both once more: 2 + 2 = 4.
    EXPECT_EQ(spoken().size(), 4u);
}

TEST_F(Popover, ControlsPressedByTheirLabelsChangeTheModel) {
    struct Case {
        const char* name;
        std::function<void(AppModelWorld&, AppModel&)> setUp;
        std::string label;
        bool pressable;
        std::function<bool(AppModelWorld&, AppModel&)> changed;
    };
    // Each case presses one label on a freshly started model. pressable is what press() should
    // return, and changed checks the effect. For disabled pickers, changed checks that the default
    // value was kept.
    const std::vector<Case> cases{
        {"pause", {}, "Pause", true, [](auto&, AppModel& m) { return !m.settings->enabled; }},
        {"cursor movement off",
         {},
         "Cursor movement",
         true,
         [](auto&, AppModel& m) { return !m.settings->cursorMovement; }},
        {"idle threshold",
         {},
         "1 min",
         true,
         [](auto&, AppModel& m) { return m.settings->idleThresholdMinutes == 1; }},
        {"cursor exit",
         {},
         "Move the mouse",
         true,
         [](auto&, AppModel& m) { return m.settings->cursorExit == CursorExit::move; }},
        // With cursor movement off both pickers are disabled, though the application is on.
        {"idle threshold while movement is off", [](auto&, AppModel& m) { m.setCursorMovement(false); },
         "5 min", false, [](auto&, AppModel& m) { return m.settings->idleThresholdMinutes == 2; }},
        {"cursor exit while movement is off", [](auto&, AppModel& m) { m.setCursorMovement(false); },
         "Move the mouse", false,
         [](auto&, AppModel& m) { return m.settings->cursorExit == CursorExit::click; }},
        {"lid mode without its rule asks for the panel",
         [](AppModelWorld& w, AppModel& m) {
             // Without the rule file, lid mode asks for the panel, and the hook sets a marker
             // count that the check looks for.
             w.system->files.erase(AppModel::ruleFile);
             m.onNeedsLidPanel = [&w] { w.installPrompts = 100; };
         },
         "Keep awake with lid closed.", true,
         [](AppModelWorld& w, auto&) { return w.installPrompts == 100; }},
        {"lid mode with its rule",
         [](AppModelWorld& w, auto&) { w.system->files.insert(AppModel::ruleFile); },
         "Keep awake with lid closed.", true, [](auto&, AppModel& m) { return m.settings->lidModeOn; }},
        {"the notice",
         [](auto&, AppModel& m) {
             m.notice.set(std::string("Quorvel could not save its settings; see the log."));
         },
         "Dismiss the notice", true, [](auto&, AppModel& m) { return !m.notice.get(); }},
        {"the lid-mode note",
         [](AppModelWorld& w, AppModel& m) {
             // A timer end from a minute ago, not yet shown. Dismissing it marks it shown, removes
             // its line and writes the record file.
             m.lidEndRecord.set(LidEndRecord{
                 LidEnd{LidEnd::Reason::timer, w.wallNow().addingSeconds(-60), true, {}}, false});
         },
         "Dismiss the lid mode note", true,
         [](AppModelWorld& w, AppModel& m) {
             return m.lidEndRecord.get() && m.lidEndRecord.get()->shown && !m.lidEndLine() &&
                    std::filesystem::exists(w.support / "lid-last-end.json");
         }},
        {"the shortcut offer", [](auto&, AppModel& m) { m.showShortcutOffer.set(true); },
         "Close the shortcut offer", true,
         [](AppModelWorld& w, AppModel& m) {
             return !m.showShortcutOffer.get() && w.savedSettings()["shortcutOfferDismissed"] == true;
         }},
        {"the bag warning", [](auto&, AppModel& m) { m.lidOn.set(true); }, "Close the bag warning", true,
         [](AppModelWorld& w, AppModel& m) {
             return m.settings->lidWarningDismissed && w.savedSettings()["lidWarningDismissed"] == true;
         }},
        {"closing the rating strip", [](auto&, AppModel& m) { m.showRating.set(true); }, "Close", true,
         [](auto&, AppModel& m) { return !m.showRating.get(); }},
        {"a star, with a review page",
         [](AppModelWorld& w, AppModel& m) {
             w.reviewURL = "https://apps.example/quorvel/review";
             m.showRating.set(true);
         },
         "4 of 5 stars", true,
         [](AppModelWorld& w, AppModel& m) {
             return !m.showRating.get() && w.logged("INFO Rating: 4 stars.");
         }},
        {"a star, without a review page", [](auto&, AppModel& m) { m.showRating.set(true); }, "4 of 5 stars",
         true,
         [](AppModelWorld& w, AppModel& m) {
             // Without reviewURL, a star does nothing: the strip stays and no rating is logged.
             return m.showRating.get() && !w.logged("INFO Rating: 4 stars.");
         }},
        {"checking again",
         [](auto&, AppModel& m) {
             EngineSnapshot problem = m.snapshot.get();
             problem.state = EngineState::problem;
             problem.problem = ProblemReason::unknown;
             m.snapshot.set(problem);
         },
         "Check again", true,
         [](AppModelWorld& w, auto&) { return w.logged("INFO Check again: running the self-check now."); }},
        {"opening the Accessibility settings",
         [](auto&, AppModel& m) {
             EngineSnapshot problem = m.snapshot.get();
             problem.state = EngineState::problem;
             problem.problem = ProblemReason::accessibilityMissing;
             m.snapshot.set(problem);
         },
         "Open System Settings", true, [](AppModelWorld& w, auto&) { return w.system->accessRequests == 1; }},
        {"restarting after a failure",
         [](auto&, AppModel& m) {
             EngineSnapshot failed = m.snapshot.get();
             failed.keepAwakeFailed = true;
             failed.problem = ProblemReason::unknown;
             m.snapshot.set(failed);
         },
         "Restart", true,
         [](AppModelWorld& w, AppModel& m) {
             return w.countLogged("INFO Restarting the activity engine.") == 1 && m.settings->enabled;
         }},
    };
    for (const auto& c : cases) {
        AppModelWorld caseWorld;
        AppSettings saved;
        saved.installedAt = caseWorld.wallNow();
        caseWorld.writeSettings(saved);
        // The rule file is present by default; the case that needs it gone erases it in setUp.
        caseWorld.system->files.insert(AppModel::ruleFile);
        auto caseModel = caseWorld.make();
        caseModel->start();
        caseWorld.settle();
        if (c.setUp)
            c.setUp(caseWorld, *caseModel);
        // Built after the set-up: the review page is part of the model.
        if (caseWorld.reviewURL) {
            // The first model is stopped before it is replaced. setUp runs again because its
            // earlier changes went to the old model.
            caseModel->stop();
            caseModel = caseWorld.make();
            caseModel->start();
            caseWorld.settle();
            c.setUp(caseWorld, *caseModel);
        }
        PopoverView popover(
            caseModel, [] {}, [] {}, [] {}, center);
        HostingView view(
            caseWorld.loop, [&] { return popover.body(); }, uitest::environment());
        // Rebuilding on model changes lets the press act on the current tree.
        popover.onNeedsRebuild = [&view] { view.setNeedsRebuild(); };
        view.rebuildNow();
        // press() returns false for a disabled control.
        EXPECT_EQ(view.press(c.label), c.pressable) << c.name;
        caseWorld.settle();
        EXPECT_TRUE(c.changed(caseWorld, *caseModel)) << c.name;
        caseModel->stop();
    }
}

TEST_F(Popover, MenuRowsAndTheOfferReachTheirActionsByClickAndKey) {
    model = world.make();
    model->showShortcutOffer.set(true);
    HostingView& view = open();
    // The offer is exposed as a link element.
    auto offer = element(view, "Set a keyboard shortcut to turn on or pause without opening this panel.");
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->traits.link);
    EXPECT_TRUE(view.press("Settings\u2026"));
    EXPECT_TRUE(view.press("Quit Quorvel"));
    // The whole rectangle of the offer's text takes the click, past the end of its last line.
    view.mouseEvent(
        viewtest::pointerEvent(EventType::leftMouseDown, {offer->frame.maxX() - 2, offer->frame.maxY() - 2}));
    view.mouseEvent(
        viewtest::pointerEvent(EventType::leftMouseUp, {offer->frame.maxX() - 2, offer->frame.maxY() - 2}));
    // Settings opened twice, once by the menu row and once by the offer's click, which reaches the
    // settings callback.
    EXPECT_EQ(settingsOpened, 2);
    EXPECT_EQ(quits, 1);
    // Command-comma and Command-Q reach the same two actions by key.
    view.keyEvent(viewtest::keyEvent(KeyCode::comma, ",", Modifiers{.command = true}));
    view.keyEvent(viewtest::keyEvent(KeyCode::q, "q", Modifiers{.command = true}));
    EXPECT_EQ(settingsOpened, 3);
    EXPECT_EQ(quits, 2);
}

TEST_F(Popover, TheOfferWinsOverTheRatingStrip) {
    model = world.make();
    model->showShortcutOffer.set(true);
    model->showRating.set(true);
    HostingView& view = open();
    EXPECT_TRUE(element(view, "Close the shortcut offer"));
    // The rating strip, found by a star button's label, stays hidden while the offer shows and
    // appears once the offer is closed.
    EXPECT_FALSE(element(view, "3 of 5 stars"));
    EXPECT_TRUE(view.press("Close the shortcut offer"));
    settle();
    EXPECT_FALSE(element(view, "Close the shortcut offer"));
    EXPECT_TRUE(element(view, "3 of 5 stars"));
}

TEST_F(Popover, LidRowDetailFollowsRightsTimerAndHolder) {
    struct Case {
        const char* name;
        bool admin;
        Stage stage;
        std::string switchLabel;
        bool enabled;
        bool bagWarning;
    };
    // A stage that differs from the default only in the lid holder.
    auto held = [](std::optional<LidHolder> holder) {
        Stage stage;
        stage.holder = std::move(holder);
        return stage;
    };
    // Lid mode on, ending an hour after the world's start. The detail names that end, and the bag
    // warning shows.
    Stage timer;
    timer.lidOn = true;
    timer.lidUntil = world.wallNow().addingSeconds(3600);
    // The switch's label carries the detail after the plain title. Without administrator rights
    // the switch is disabled.
    const std::vector<Case> cases{
        {"nothing to say", true, held(std::nullopt), "Keep awake with lid closed.", true, false},
        {"no administrator rights", false, held(std::nullopt),
         "Keep awake with lid closed. Not available on this Mac: no administrator rights.", false, false},
        {"on with a timer", true, timer, "Keep awake with lid closed. Ends at 11:13\u202fPM.", true, true},
        {"another application holds the lid", true, held(LidHolder::app("Vorssaint")),
         "Keep awake with lid closed. Vorssaint may keep the lid awake. Switch on to take over.", true,
         false},
        {"something else holds the lid", true, held(LidHolder::other()),
         "Keep awake with lid closed. Something else keeps the lid awake. Switch on to take over.", true,
         false},
    };
    // The first case has no detail, so its height is the baseline.
    std::optional<double> plainHeight;
    for (const auto& c : cases) {
        AppModelWorld caseWorld;
        caseWorld.lidSystem->admin = c.admin;
        auto caseModel = caseWorld.make();
        Snapshots::stage(*caseModel, c.stage);
        PopoverView popover(
            caseModel, [] {}, [] {}, [] {}, center);
        HostingView view(
            caseWorld.loop, [&] { return popover.body(); }, uitest::environment());
        view.rebuildNow();
        auto lidSwitch = element(view, c.switchLabel);
        ASSERT_TRUE(lidSwitch) << c.name;
        EXPECT_EQ(lidSwitch->role, AccessibilityRole::toggle) << c.name;
        EXPECT_EQ(lidSwitch->enabled, c.enabled) << c.name;
        EXPECT_EQ(element(view, "Close the bag warning").has_value(), c.bagWarning) << c.name;
        // Width stays fixed whatever the detail says.
        EXPECT_EQ(view.fittingSize().width, PopoverView::width) << c.name;
        if (!plainHeight)
            plainHeight = view.fittingSize().height;
        // A one-line detail makes the row 48 points high instead of 36.
        if (!c.admin) {
            EXPECT_EQ(view.fittingSize().height, *plainHeight + 12);
        }
    }

    // The switch shows the owner's wish while lid mode is still starting; the warning waits for it.
    model = world.make();
    // Default stage: lid mode not actually on yet.
    Stage wanted;
    Snapshots::stage(*model, wanted);
    AppSettings settings = model->settings.get();
    settings.lidModeOn = true;
    model->settings.set(settings);
    HostingView& view = open();
    // The switch reads "on" from settings.lidModeOn before lid mode has taken effect.
    EXPECT_EQ(element(view, "Keep awake with lid closed.")->value, "on");
    EXPECT_FALSE(element(view, "Close the bag warning"));

    // An open popover follows a new preview of the holder without waiting for the row's timeline.
    settle();
    // Only the preview changes; settle alone must bring the new detail.
    model->previewLidHolder.set(std::optional<LidHolder>{LidHolder::app("Vorssaint")});
    settle();
    EXPECT_TRUE(element(view, "Keep awake with lid closed. Vorssaint may keep the lid awake."));
}

TEST_F(Popover, AMacWithoutALidHasNoLidRow) {
    world.lidSystem->lid = false;
    model = world.make();
    HostingView& view = open();
    // rfind at position 0 tests the prefix, so no label may begin with "Keep awake".
    for (const auto& element : view.accessibilityElements())
        EXPECT_EQ(element.label.rfind("Keep awake", 0), std::string::npos) << element.label;
}

// The critical callout with two buttons (the keep-awake request failed while Accessibility access is
// missing) stays in the popover's padding like every other row, light and dark: the box 12 points in
// and 296 wide, the title 34 points into it, the buttons small enough to end inside its padding.
TEST_F(Popover, TheCriticalCalloutWithTwoButtonsStaysInsideThePopoversPadding) {
    model = world.make();
    Stage stage;
    stage.snapshot = samples(Sample::keepAwakeFailed);
    // A failed keep-awake, with the Accessibility reason and no access, gives the callout with two
    // buttons.
    stage.snapshot->problem = ProblemReason::accessibilityMissing;
    stage.access = false;
    Snapshots::stage(*model, stage);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HostingView& view = host(makePopover(), dark);
        const auto elements = view.accessibilityElements();
        auto title = std::find_if(elements.begin(), elements.end(), [](const AccessibilityElement& found) {
            return found.label == "Couldn\u2019t keep your Mac awake";
        });
        // The box is the element just before the title, so the title must not be first.
        ASSERT_NE(title, elements.begin());
        ASSERT_NE(title, elements.end());
        const Rect box = std::prev(title)->frame;
        EXPECT_EQ(box.x, 12);
        EXPECT_EQ(box.width, PopoverView::width - 24);
        // 12 + 10 + 16 + 8 = 46 points from the popover's left edge.
        EXPECT_EQ(title->frame.x, box.x + 10 + 16 + 8);
        for (const char* label : {"Open System Settings", "Show Log"}) {
            auto button = element(view, label);
            ASSERT_TRUE(button) << label;
            // Each button ends at least 12 points inside the box's right edge.
            EXPECT_LE(button->frame.maxX(), box.maxX() - 12) << label;
        }
        // A fresh popover rendered for the sheet, with the same vertical padding as the snapshot
        // scenes.
        Image image = uitest::render(
            world.loop,
            [popover = makePopover()] {
                return popover->body().padding(EdgeInsets{8, 0, 8, 0});
            },
            dark);
        EXPECT_EQ(image.size().width, PopoverView::width);
        uitest::writeSheet(image, std::string("popover-stopped-without-access") +
                                      (dark ? "-dark.png" : "-light.png"));
    }
}

TEST_F(Popover, ALongNoticeMakesThePopoverTallerNeverWider) {
    model = world.make();
    HostingView& view = open();
    // Baseline size with no notice.
    const Size plain = view.fittingSize();
    EXPECT_EQ(plain.width, PopoverView::width);
    model->notice.set(std::string("Quorvel could not save its settings; see the log."));
    settle();
    const Size one = view.fittingSize();
    // Eight repeats make a notice many lines long.
    std::string longText = "The administrator rule was not removed:";
    for (int i = 0; i < 8; ++i)
        longText += " the helper answered with an error that goes on";
    model->notice.set(longText);
    settle();
    const Size many = view.fittingSize();
    EXPECT_EQ(one.width, PopoverView::width);
    EXPECT_EQ(many.width, PopoverView::width);
    // One notice adds more than 12 points of height. The long one adds more than 40 on top of
    // that, and the width never changes.
    EXPECT_GT(one.height, plain.height + 12);
    EXPECT_GT(many.height, one.height + 40);
    EXPECT_TRUE(view.press("Dismiss the notice"));
    settle();
    EXPECT_FALSE(model->notice.get());
    // Dismissing the notice returns the popover to exactly its plain size.
    EXPECT_EQ(view.fittingSize(), plain);
}

} // namespace
