/*
 * Tests the snapshot tool mode. Snapshots::folder picks an output folder from the arguments,
 * Snapshots::stage writes preview state into an AppModel, and Snapshots::scenes stages a fixed
 * list of named scenes, calling a drawing callback with each scene's name and screen. The
 * SnapshotScenes fixture pairs a model over virtual time with an updater on a simulated update
 * framework that is never started. Its run records, for each scene, the model and updater fields a
 * drawing would read. Samples builds expected engine snapshots from the run's start time.
 * Publications logs subscription callbacks in order so the order of staging's writes can be
 * checked. The staging tests also confirm that nothing reached the settings file, the engine or
 * lid mode.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "MacSim/KeptFile.hpp"
#include "MacSim/SimUpdateFramework.hpp"
#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/App/Updater.hpp"
#include "Quorvel/UI/Snapshots.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;
using Screen = Snapshots::Screen;

// Program path placed first in every argument list; no case below takes it as a switch.
const std::string program = "/Applications/Quorvel.app/Contents/MacOS/Quorvel";

TEST(Snapshots, FolderIsNamedByTheLastSwitchInItsExactCase) {
    const fs::path here = fs::current_path();
    struct Case {
        std::vector<std::string> arguments;
        std::optional<fs::path> folder;
    };
    // The last matching switch wins, a trailing slash is dropped, other switches are ignored, the
    // prefix must match in exact case, and a bare switch with no "=" names no folder.
    const std::vector<Case> cases{
        {{program}, std::nullopt},
        {{program, "--snapshots=/tmp/shots"}, "/tmp/shots"},
        {{program, "--snapshots=/tmp/shots/"}, "/tmp/shots"},
        {{program, "--snapshots=/tmp/a", "--snapshots=/tmp/b"}, "/tmp/b"},
        {{program, "--snapshots=/tmp/a", "--orb-bench=30"}, "/tmp/a"},
        // Relative to the working directory, and an empty rest names the working directory itself.
        {{program, "--snapshots=shots"}, here / "shots"},
        {{program, "--snapshots="}, here},
        // The rest may name anything: a file is still taken as the folder.
        {{program, "--snapshots=/etc/hostname"}, "/etc/hostname"},
        {{program, "--Snapshots=/tmp/shots"}, std::nullopt},
        {{program, "--snapshots"}, std::nullopt},
    };
    // The failure message shows the last argument, which tells the cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(Snapshots::folder(c.arguments), c.folder) << c.arguments.back();
}

/// The sample engine states, written out field by field from the start time.
struct Samples {
    // Every sample time is an offset from start, so expectations equal the times the scenes stage
    // exactly.
    Date start;

    EngineSnapshot active() const {
        EngineSnapshot s;
        s.state = EngineState::active;
        s.problem = ProblemReason::none;
        s.cursorMovement = true;
        s.idleThreshold = 120;
        // Active since 768 seconds (12 minutes 48 seconds) before start.
        s.activeSince = start.addingSeconds(-768);
        return s;
    }
    // Each variant starts from active() and changes only what its lambda sets, so two samples
    // differ in exactly those fields.
    EngineSnapshot with(const std::function<void(EngineSnapshot&)>& change) const {
        EngineSnapshot s = active();
        change(s);
        return s;
    }
    EngineSnapshot ring() const {
        // Motion is due to begin 1.25 seconds after start.
        return with([&](EngineSnapshot& s) { s.motionStartsAt = start.addingSeconds(1.25); });
    }
    EngineSnapshot paused() const {
        // Pausing also clears activeSince; paused is the only sample without it.
        return with([](EngineSnapshot& s) {
            s.state = EngineState::paused;
            s.activeSince = std::nullopt;
        });
    }
    EngineSnapshot locked() const {
        return with([](EngineSnapshot& s) { s.state = EngineState::locked; });
    }
    EngineSnapshot keepAwakeFailed() const {
        return with([](EngineSnapshot& s) { s.keepAwakeFailed = true; });
    }
    EngineSnapshot accessMissing() const {
        return with([](EngineSnapshot& s) {
            s.state = EngineState::problem;
            s.problem = ProblemReason::accessibilityMissing;
        });
    }
    EngineSnapshot problemUnknown() const {
        return with([](EngineSnapshot& s) {
            s.state = EngineState::problem;
            s.problem = ProblemReason::unknown;
        });
    }
    EngineSnapshot cursorOff() const {
        return with([](EngineSnapshot& s) { s.cursorMovement = false; });
    }
};

/// What a drawing sees of the model and the updater.
struct Seen {
    std::string name;
    Screen screen = Screen::popover;
    EngineSnapshot snapshot;
    bool enabled = true;
    bool cursorMovement = true;
    bool lidOn = false;
    bool lidModeOn = false;
    bool hasLid = true;
    bool access = false;
    // The outer optional is empty when no preview was staged. An engaged outer holding an empty
    // inner means a preview of nobody holding the lid.
    std::optional<std::optional<LidHolder>> holder;
    std::optional<LidEndRecord> lidEnd;
    std::optional<Date> stoppedAt;
    std::optional<Date> deadline;
    bool rating = false;
    bool offer = false;
    std::optional<Date> lidUntil;
    std::optional<std::string> notice;
    bool updatePreview = false;
    std::optional<std::string> updateVersion;
    std::optional<Date> lastCheck;
};

/// A model over virtual time, the updater as the tool mode finds it (never started), and the
/// scenes run with a drawing that only records what it would show.
class SnapshotScenes : public ::testing::Test {
protected:
    // Settling after making runs the model's start-up work, so the scenes begin from a quiet
    // state.
    std::shared_ptr<AppModel> make() {
        model = world.make();
        world.settle();
        return model;
    }
    // The callback copies fields at the moment each scene is drawn. Each Seen is therefore a
    // picture of that scene alone, including whatever earlier scenes left behind.
    std::vector<Seen> run() {
        std::vector<Seen> seen;
        Snapshots::scenes(*model, *updater, start, [&](const std::string& scene, Screen screen) {
            const AppSettings& settings = model->settings.get();
            Seen now;
            now.name = scene;
            now.screen = screen;
            now.snapshot = model->snapshot.get();
            now.enabled = settings.enabled;
            now.cursorMovement = settings.cursorMovement;
            now.lidOn = model->lidOn.get();
            now.lidModeOn = settings.lidModeOn;
            now.hasLid = model->hasLid();
            now.access = model->accessGranted.get();
            now.holder = model->previewLidHolder.get();
            now.lidEnd = model->lidEndRecord.get();
            now.stoppedAt = settings.autoOffStoppedAt;
            now.deadline = model->autoOffDeadline.get();
            now.rating = model->showRating.get();
            now.offer = model->showShortcutOffer.get();
            now.lidUntil = model->lidUntil.get();
            now.notice = model->notice.get();
            now.updatePreview = updater->isPreview();
            now.updateVersion = updater->availableVersion();
            now.lastCheck = updater->lastCheckDate();
            seen.push_back(std::move(now));
        });
        return seen;
    }
    // Reads the saved settings file byte for byte so before and after can be compared exactly; a
    // missing file reads as an empty string.
    std::string settingsFile() const {
        std::ifstream file(world.support / SettingsStore::fileName, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    fixtures::AppModelWorld world;
    std::shared_ptr<AppModel> model;
    // Bundle entries for the simulated update framework, used both for the application bundle and
    // for the updater's Bundle.
    const std::map<std::string, std::string> entries{
        {macsim::SimUpdateFramework::feedAddressKey, "https://updates.quorvel.example/appcast.xml"},
        {macsim::SimUpdateFramework::publicKeyKey, "c2lnbmluZyBrZXk="}};
    // The simulated framework reads wall time from the virtual loop, so update check dates follow
    // virtual time.
    std::shared_ptr<Updater> updater = Updater::make(
        world.loop,
        std::make_shared<macsim::SimUpdateFramework>(simtest::applicationBundle(entries), nullptr,
                                                     macsim::StoreReports{},
                                                     [loop = world.loop] { return loop->wallNow(); }),
        Updater::Bundle{"example.quorvel.Quorvel", entries, "1.0.0"}, AppLocation::applications);
    // The run's start time lies a little after the model was made, as it does in the tool mode.
    Date start = world.wallNow().addingSeconds(2);
    // Samples share the run's start time, so expected snapshots line up with what the scenes
    // stage.
    Samples s{start};
};

TEST_F(SnapshotScenes, EachSceneDrawsItsScreenOverItsOwnStateAndWhatTheScenesBeforeLeft) {
    make();
    // Left by the start-up: a notice, and no access read yet. Every staging clears the notice.
    model->notice.set(std::string("Quorvel could not save its settings; see the log."));
    model->accessGranted.set(false);
    // Baseline of the saved file after start-up. The end of the test compares against it to show
    // that no scene saved anything.
    const std::string savedBefore = settingsFile();
    ASSERT_FALSE(savedBefore.empty());

    using Preview = std::optional<std::optional<LidHolder>>;
    // A preview staged with no holder, which every scene that names no holder expects.
    const Preview nobody(std::optional<LidHolder>{});
    auto holder = [](const char* name) { return Preview(LidHolder::app(name)); };
    // A battery-caused lid end three hours (10800 seconds) before start with a floor of 20; the
    // lid-ended scene must reproduce it field for field.
    const LidEndRecord lidEnd{LidEnd{LidEnd::Reason::battery, start.addingSeconds(-10800), true, 20}, false};
    const Date lastCheck = start.addingSeconds(-10800);
    auto scene = [&](const char* name, Screen screen, EngineSnapshot snapshot,
                     const std::function<void(Seen&)>& differs = nullptr) {
        Seen expected;
        expected.name = name;
        expected.screen = screen;
        expected.snapshot = std::move(snapshot);
        // Only paused samples expect enabled to be off.
        expected.enabled = expected.snapshot.state != EngineState::paused;
        // From scene 10 on access is true, until scene 22 takes it away and scene 23 gives it back.
        expected.access = false;
        expected.holder = nobody;
        if (differs)
            differs(expected);
        return expected;
    };
    // From the desktop scenes on, the updater is in preview and its last check lies three hours
    // before start.
    auto previewed = [&](Seen& e) {
        e.access = true;
        e.updatePreview = true;
        e.lastCheck = lastCheck;
    };
    // Adds an available version of 1.1.0 on top of the preview.
    auto updateFound = [&](Seen& e) {
        previewed(e);
        e.updateVersion = "1.1.0";
    };

    const std::vector<Seen> expected{
        scene("popover-active", Screen::popover, s.active()),
        scene("popover-ring", Screen::popover, s.ring()),
        scene("popover-paused", Screen::popover, s.paused()),
        scene("popover-locked", Screen::popover, s.locked()),
        scene("popover-stopped", Screen::popover, s.keepAwakeFailed()),
        scene("popover-problem-access", Screen::popover, s.accessMissing()),
        scene("popover-problem-unknown", Screen::popover, s.problemUnknown()),
        scene("popover-lid-on", Screen::popover, s.active(),
              [](Seen& e) {
                  e.lidOn = true;
                  e.lidModeOn = true;
              }),
        scene("popover-active-until", Screen::popover, s.active(),
              [&](Seen& e) { e.deadline = start.addingSeconds(14400); }),
        scene("popover-cursor-off-tip", Screen::popoverWithCursorOffTip, s.cursorOff(),
              [](Seen& e) {
                  e.cursorMovement = false;
                  e.access = true;
              }),
        scene("popover-shortcut-offer", Screen::popover, s.active(),
              [](Seen& e) {
                  e.offer = true;
                  e.access = true;
              }),
        scene("popover-rating", Screen::popover, s.active(),
              [](Seen& e) {
                  e.rating = true;
                  e.access = true;
              }),
        // No lid-mode timer in the owner's settings: the sample timer runs one hour.
        scene("popover-lid-on-timer", Screen::popover, s.active(),
              [&](Seen& e) {
                  e.lidOn = true;
                  e.lidModeOn = true;
                  e.lidUntil = start.addingSeconds(3600);
                  e.access = true;
              }),
        scene("popover-lid-held", Screen::popover, s.active(),
              [&](Seen& e) {
                  e.holder = holder("Vorssaint");
                  e.access = true;
              }),
        scene("popover-lid-held-paused", Screen::popover, s.paused(),
              [&](Seen& e) {
                  e.holder = holder("Amphetamine");
                  e.access = true;
              }),
        scene("popover-lid-ended", Screen::popover, s.active(),
              [&](Seen& e) {
                  e.lidEnd = lidEnd;
                  e.access = true;
              }),
        scene("popover-paused-by-timer", Screen::popover, s.paused(),
              [&](Seen& e) {
                  e.stoppedAt = start.addingSeconds(-600);
                  e.access = true;
              }),
        scene("popover-desktop", Screen::popover, s.active(),
              [&](Seen& e) {
                  // Scenes 18 and 19 preview a Mac without a lid; the check after the loop shows
                  // the lid comes back.
                  e.hasLid = false;
                  previewed(e);
              }),
        scene("settings-desktop", Screen::settings, s.active(),
              [&](Seen& e) {
                  e.hasLid = false;
                  previewed(e);
              }),
        scene("settings", Screen::settings, s.active(), previewed),
        scene("settings-update-available", Screen::settings, s.active(), updateFound),
        scene("first-run", Screen::firstRun, s.active(),
              [&](Seen& e) {
                  updateFound(e);
                  // Scene 22 is the only scene from 10 on without access.
                  e.access = false;
              }),
        scene("first-run-granted", Screen::firstRun, s.active(), updateFound),
        scene("lid-panel", Screen::lidPanel, s.active(), updateFound),
        scene("menubar-lid", Screen::menuBarLidPreview, s.active(), updateFound),
    };
    const auto seen = run();
    // Stops before indexing if the scene count differs.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t index = 0; index < seen.size(); ++index) {
        const Seen& a = seen[index];
        const Seen& e = expected[index];
        // Numbers scenes from 1, matching the numbering in the comments above.
        SCOPED_TRACE(std::to_string(index + 1) + " " + e.name);
        EXPECT_EQ(a.name, e.name);
        EXPECT_EQ(a.screen, e.screen);
        EXPECT_EQ(a.snapshot, e.snapshot);
        EXPECT_EQ(a.enabled, e.enabled);
        EXPECT_EQ(a.cursorMovement, e.cursorMovement);
        EXPECT_EQ(a.lidOn, e.lidOn);
        EXPECT_EQ(a.lidModeOn, e.lidModeOn);
        EXPECT_EQ(a.hasLid, e.hasLid);
        EXPECT_EQ(a.access, e.access);
        EXPECT_EQ(a.holder, e.holder);
        EXPECT_EQ(a.lidEnd, e.lidEnd);
        EXPECT_EQ(a.stoppedAt, e.stoppedAt);
        EXPECT_EQ(a.deadline, e.deadline);
        EXPECT_EQ(a.rating, e.rating);
        EXPECT_EQ(a.offer, e.offer);
        EXPECT_EQ(a.lidUntil, e.lidUntil);
        // Compared with nullopt instead of the expected Seen, whose notice field is never set.
        EXPECT_EQ(a.notice, std::nullopt);
        EXPECT_EQ(a.updatePreview, e.updatePreview);
        EXPECT_EQ(a.updateVersion, e.updateVersion);
        EXPECT_EQ(a.lastCheck, e.lastCheck);
    }

    // The lid comes back after scene 19 and stays.
    EXPECT_TRUE(model->hasLid());
    // Nothing reached the settings file, the engine or lid mode.
    world.settle();
    EXPECT_EQ(settingsFile(), savedBefore);
    // The engine still reports its initial state, so staged snapshots reached only the model's
    // published copy.
    EXPECT_EQ(model->engine().state(), EngineSnapshot::initial());
    EXPECT_TRUE(world.lidSystem->actions().empty());
    EXPECT_EQ(world.lidQueue->pendingCount(), 0u);
}

TEST_F(SnapshotScenes, TheLidTimerSceneEndsAfterTheOwnersHoursOrAtLeastOne) {
    struct Case {
        std::int64_t hours;
        double seconds;
    };
    // Zero and one hour both give a one-hour timer, and eight gives eight, so the scene uses the
    // owner's hours with a floor of one.
    for (const Case c : {Case{0, 3600}, Case{1, 3600}, Case{8, 8 * 3600}}) {
        SCOPED_TRACE(c.hours);
        // The local world shadows the fixture's, but the fixture's updater and start are still
        // used.
        fixtures::AppModelWorld world;
        AppSettings settings;
        settings.lidTimerHours = c.hours;
        world.writeSettings(settings);
        auto model = world.make();
        std::optional<Date> lidUntil;
        Snapshots::scenes(*model, *updater, start, [&](const std::string& scene, Screen) {
            if (scene == "popover-lid-on-timer")
                lidUntil = model->lidUntil.get();
        });
        EXPECT_EQ(lidUntil, start.addingSeconds(c.seconds));
        // Staging the timer scene leaves the owner's saved hours as they were.
        EXPECT_EQ(model->settings->lidTimerHours, c.hours);
    }
}

TEST_F(SnapshotScenes, OnAMacWithoutALidNoSceneHasOne) {
    // The simulated lid is removed before the model is made, so hasLid is false from the start.
    world.lidSystem->lid = false;
    make();
    ASSERT_FALSE(model->hasLid());
    for (const Seen& scene : run())
        EXPECT_FALSE(scene.hasLid) << scene.name;
    // The model still reports no lid after all the scenes have run.
    EXPECT_FALSE(model->hasLid());
}

/// Records every publication of the fields the staging writes, naming the settings field that a
/// publication of the settings changed.
class Publications {
public:
    // last starts at the current settings, so the first publication is compared against the state
    // before staging.
    explicit Publications(AppModel& model) : last(model.settings.get()) {
        // Names each settings publication by which of four fields changed; several changes are
        // appended in turn, for example "settings.cursorMovement.enabled". Any other difference
        // adds ".other", and a publication with no change stays plain "settings".
        subscriptions.push_back(model.settings.subscribe([this](const AppSettings& now) {
            std::string changed = "settings";
            if (now.cursorMovement != last.cursorMovement)
                changed += ".cursorMovement";
            if (now.lidModeOn != last.lidModeOn)
                changed += ".lidModeOn";
            if (now.autoOffStoppedAt != last.autoOffStoppedAt)
                changed += ".autoOffStoppedAt";
            if (now.enabled != last.enabled)
                changed += ".enabled";
            if (!(now == last) && changed == "settings")
                changed += ".other";
            last = now;
            names.push_back(changed);
        }));
        watch(model.lidEndRecord, "lidEndRecord");
        watch(model.previewLidHolder, "previewLidHolder");
        watch(model.lidOn, "lidOn");
        watch(model.autoOffDeadline, "autoOffDeadline");
        watch(model.showRating, "showRating");
        watch(model.showShortcutOffer, "showShortcutOffer");
        watch(model.snapshot, "snapshot");
        watch(model.notice, "notice");
        watch(model.lidUntil, "lidUntil");
        watch(model.accessGranted, "accessGranted");
    }
    // Returns the names logged so far and empties the log, so each staging is checked on its own.
    std::vector<std::string> take() { return std::exchange(names, {}); }

private:
    // name is captured by value so it outlives this call, and the subscription is kept for this
    // object's lifetime.
    template <class T> void watch(Published<T>& field, std::string name) {
        subscriptions.push_back(field.subscribe([this, name](const T&) { names.push_back(name); }));
    }

    AppSettings last;
    std::vector<std::string> names;
    std::vector<Subscription> subscriptions;
};

TEST_F(SnapshotScenes, StagingWritesItsFieldsOneByOneInOrderAndLeavesOutWhatIsNotGiven) {
    // A preview of who keeps the lid awake, which may be nobody.
    using Preview = std::optional<std::optional<LidHolder>>;
    make();
    ASSERT_TRUE(model->settings->cursorMovement);
    ASSERT_TRUE(model->settings->enabled);
    // Attached after make, so start-up publications are not recorded.
    Publications published(*model);

    Snapshots::Stage everything;
    everything.cursorMovement = false;
    everything.lidEnd = LidEnd{LidEnd::Reason::battery, start, true, 20};
    everything.holder = LidHolder::other();
    everything.lidOn = true;
    everything.stoppedAt = start.addingSeconds(-600);
    everything.deadline = start.addingSeconds(60);
    everything.rating = true;
    everything.offer = true;
    everything.snapshot = s.paused();
    everything.lidUntil = start.addingSeconds(3600);
    everything.access = true;
    // With every field given, each one publishes exactly once in a fixed order: lidModeOn comes
    // right after lidOn, autoOffStoppedAt right after it, and enabled right after the snapshot.
    Snapshots::stage(*model, everything);
    EXPECT_EQ(published.take(),
              (std::vector<std::string>{"settings.cursorMovement", "lidEndRecord", "previewLidHolder",
                                        "lidOn", "settings.lidModeOn", "settings.autoOffStoppedAt",
                                        "autoOffDeadline", "showRating", "showShortcutOffer", "snapshot",
                                        "settings.enabled", "notice", "lidUntil", "accessGranted"}));
    EXPECT_EQ(model->previewLidHolder.get(), Preview(LidHolder::other()));
    EXPECT_EQ(model->lidEndRecord.get(), (LidEndRecord{*everything.lidEnd, false}));
    EXPECT_TRUE(model->lidOn.get());
    EXPECT_FALSE(model->settings->enabled);

    // The defaults undo all of it but the snapshot, `enabled` and access, which are left alone.
    Snapshots::stage(*model, Snapshots::Stage{});
    // The snapshot, settings.enabled and accessGranted publish nothing here, while notice and the
    // cleared fields still publish.
    EXPECT_EQ(published.take(), (std::vector<std::string>{
                                    "settings.cursorMovement", "lidEndRecord", "previewLidHolder", "lidOn",
                                    "settings.lidModeOn", "settings.autoOffStoppedAt", "autoOffDeadline",
                                    "showRating", "showShortcutOffer", "notice", "lidUntil"}));
    // A default Stage previews nobody; it does not leave the preview absent.
    EXPECT_EQ(model->previewLidHolder.get(), Preview(std::optional<LidHolder>{}));
    EXPECT_EQ(model->snapshot.get(), s.paused());
    EXPECT_FALSE(model->settings->enabled);
    EXPECT_TRUE(model->accessGranted.get());
    EXPECT_EQ(model->lidEndRecord.get(), std::nullopt);
    EXPECT_FALSE(model->settings->lidModeOn);
    EXPECT_EQ(model->lidUntil.get(), std::nullopt);

    // Never the settings road: nothing saved, nothing handed to lid mode.
    world.settle();
    EXPECT_TRUE(world.lidSystem->actions().empty());
    // The saved file still parses to default settings, so none of the staged settings fields were
    // written.
    const auto saved = AppSettings::fromJSON(world.savedSettings());
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, AppSettings{});
}

} // namespace
