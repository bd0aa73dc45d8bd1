/*
 * Tests the settings view over its own application model, an updater and simulated system
 * services. SettingsStage wires these together: it sets the simulated machine's lid and
 * administrator state, makes the model, hands the bundle, login items, workspace, application
 * object and announcement center to the view, and hosts the view's body in a hosting view that the
 * view asks to rebuild. Tests set up a stage, call show to build the view and settle posted work,
 * then find rows by label, click or choose through the host, and check the model, the updater and
 * the simulated services. The last test renders each scene in light and dark to image sheets.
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
#include "MacSim/PropertyList.hpp"
#include "MacSim/SimApplicationObject.hpp"
#include "MacSim/SimUpdateFramework.hpp"
#include "Quorvel/App/SystemLinks.hpp"
#include "Quorvel/UI/AnnouncementCenter.hpp"
#include "Quorvel/UI/SettingsView.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"
#include "Tests/MacSim/UpdateDriverRecorder.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"
#include "Tests/Quorvel/UI/ElementQueries.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"

namespace {

using namespace quorvel;
using namespace viewkit;
using macsim::PropertyList;
using macsim::SimLoginItems;
using macsim::SimUpdateFramework;

// These update entries are shared by the framework's bundle and the updater's bundle, and the main
// bundle's feed address comes from here too. The feed address's host is the one the view names as
// the place it asks for updates.
const std::map<std::string, std::string> updateEntries{
    {SimUpdateFramework::feedAddressKey, "https://updates.quorvel.example/appcast.xml"},
    {SimUpdateFramework::publicKeyKey, "c2lnbmluZyBrZXk="}};

// Passing no version leaves out the short version string, so a test can check the version row for
// a bundle that has none.
macsim::SimBundle mainBundle(std::optional<std::string> version = "1.4.2") {
    std::vector<std::pair<std::string, PropertyList>> entries{
        {"CFBundleIdentifier", PropertyList::text("example.quorvel.Quorvel")},
        {SimUpdateFramework::feedAddressKey,
         PropertyList::text(updateEntries.at(SimUpdateFramework::feedAddressKey))}};
    if (version)
        entries.push_back({"CFBundleShortVersionString", PropertyList::text(*version)});
    return {"/Applications/Quorvel.app", "example.quorvel.Quorvel", PropertyList::dict(std::move(entries))};
}

/// The application bundle as the build lays it out, for pictures that show its version and feed.
macsim::SimBundle builtBundle() {
    // The Info.plist is read from the parent directory of QUORVEL_BUNDLE_RESOURCES, where the
    // build places it beside the resources directory.
    const std::filesystem::path info =
        std::filesystem::path(QUORVEL_BUNDLE_RESOURCES).parent_path() / "Info.plist";
    std::ifstream file(info);
    std::stringstream text;
    text << file.rdbuf();
    auto dictionary = PropertyList::fromXml(text.str());
    // An unreadable or missing file fails the test, but a bundle is still returned with whatever
    // fromXml produced.
    EXPECT_TRUE(dictionary) << info;
    return {"/Applications/Quorvel.app", "example.quorvel.Quorvel", dictionary};
}

/// Whether the Mac has a lid and its owner is an administrator.
struct Machine {
    bool lid = true;
    bool admin = true;
};

/// The settings view over a model of its own, hosted as its window would host it.
class SettingsStage {
public:
    // The lid and administrator values are set before world.make, so the model is created from a
    // lid system that already has them. The other members are initialized in declaration order
    // before this body runs, with world first, so the framework's clock lambda captures a loop
    // that already exists.
    explicit SettingsStage(Machine machine = {}, bool dark = false, macsim::SimBundle bundle = mainBundle()) {
        world.lidSystem->lid = machine.lid;
        world.lidSystem->admin = machine.admin;
        model = world.make();
        SettingsView::Services services{bundle, world.loginItems, world.workspace, application,
                                        announcements};
        view = std::make_unique<SettingsView>(model, updater, std::move(services));
        // The host rebuilds by calling the view's body through a raw pointer. host is declared
        // after view, so it is destroyed first and never calls body on a destroyed view.
        host = std::make_unique<HostingView>(
            world.loop, [view = view.get()] { return view->body(); }, uitest::environment(dark));
        // Each rebuild request from the view becomes a needs-rebuild mark on the host. The mark is
        // not a rebuild at once, which is why tests settle the world after acting.
        view->onNeedsRebuild = [host = host.get()] { host->setNeedsRebuild(); };
        // The framework shows its update windows through the recorder, so tests can read which
        // windows appeared.
        framework->setUserDriver(updateWindows);
    }

    /// Builds the view (it comes on screen) and lets posted work and rebuilds run.
    void show() {
        // Builds the view at once, which brings it on screen as far as the view can tell, and then
        // settles the world. Settling lets work posted on appearing, such as reading the login
        // item, take effect.
        host->rebuildNow();
        world.settle();
    }
    // The updater is not started in the constructor. Cases that need real checks start it, and the
    // others drive it through preview.
    void startUpdater() { updater->start(world.logCapture.log); }

    fixtures::AppModelWorld world;
    std::shared_ptr<AppModel> model;
    // The framework is given the world's loop clock, so the dates it records follow the test's
    // simulated time.
    std::shared_ptr<SimUpdateFramework> framework = std::make_shared<SimUpdateFramework>(
        simtest::applicationBundle(updateEntries), nullptr, macsim::StoreReports{},
        [loop = world.loop] { return loop->wallNow(); });
    /// What the update framework showed on screen.
    std::shared_ptr<simtest::UpdateDriverRecorder> updateWindows =
        std::make_shared<simtest::UpdateDriverRecorder>();
    // The updater's version "1.4.2" matches the default version of mainBundle, so both agree on
    // the running version.
    std::shared_ptr<Updater> updater = Updater::make(
        world.loop, framework, Updater::Bundle{"example.quorvel.Quorvel", updateEntries, "1.4.2"},
        AppLocation::applications);
    std::shared_ptr<macsim::SimApplicationObject> application =
        std::make_shared<macsim::SimApplicationObject>(world.loop,
                                                       std::make_shared<macsim::SimSharedApplication>());
    std::shared_ptr<AnnouncementCenter> announcements = std::make_shared<AnnouncementCenter>();
    std::unique_ptr<SettingsView> view;
    std::unique_ptr<HostingView> host;
};

// Three hours before the model's start, as the snapshots show the last check.
const Date lastCheck = Date::fromUnix(fixtures::AppModelWorld::startUnix - 10800);

// Each case builds a fresh stage on its machine, applies its setup and shows the view. For every
// present row it checks that the row exists, its enabled state, its value when one is given, and
// its hint, which defaults to empty. It also checks that every absent label is missing and that
// the fitting width always equals SettingsView::width.
TEST(SettingsView, RowsFollowLidModeLoginItemShortcutAndUpdater) {
    struct Expect {
        std::string label;
        bool enabled = true;
        std::optional<std::string> value = std::nullopt;
        std::string hint = "";
    };
    struct Case {
        const char* name;
        Machine machine;
        std::function<void(SettingsStage&)> stage;
        std::vector<Expect> present;
        std::vector<std::string> absent;
    };
    // Returns a setup that puts the updater in preview with the given found version and last check
    // date, with no started updater or scripted framework.
    auto preview = [](std::optional<std::string> version, std::optional<Date> date) {
        return [version, date](SettingsStage& s) { s.updater->preview(version, date); };
    };
    const std::string never = "Last checked, Never";
    const std::vector<Case> cases{
        {"a desktop without the rule has no lid section",
         {.lid = false},
         [](SettingsStage& s) { s.model->lidRuleInstalled.set(false); },
         {{"Version 1.4.2"}},
         {"With lid closed", "Ends after", "Lid mode permission", "Updates",
          "Check for updates automatically"}},
        {"a desktop with the rule offers only its removal",
         {.lid = false},
         [](SettingsStage& s) { s.model->lidRuleInstalled.set(true); },
         {{"With lid closed"}, {"Lid mode permission"}, {"Installed"}, {"Remove"}},
         {"Ends after", "Sleep at battery", "Dim screen with lid closed", "Not installed"}},
        {"a laptop of an owner who is no administrator shows the lid options inert",
         {.lid = true, .admin = false},
         [](SettingsStage& s) { s.model->lidRuleInstalled.set(false); },
         {{"Ends after", false},
          {"Sleep at battery", false},
          {"Dim screen with lid closed", false, "on"},
          {"Not installed"}},
         {"Remove", "Installed"}},
        {"a laptop with the rule",
         {},
         [](SettingsStage& s) { s.model->lidRuleInstalled.set(true); },
         {{"Ends after"},
          {"Sleep at battery"},
          {"Dim screen with lid closed", true, "on"},
          {"Installed"},
          {"Remove"}},
         {"Not installed"}},
        {"start at login is on",
         {},
         [](SettingsStage& s) { s.world.loginItems->setStatus(SimLoginItems::Status::enabled); },
         {{"Start at login", true, "on"}},
         {"Open Login Items"}},
        {"start at login is off",
         {},
         [](SettingsStage& s) { s.world.loginItems->setStatus(SimLoginItems::Status::notRegistered); },
         {{"Start at login", true, "off"}},
         {"Open Login Items"}},
        {"start at login waits for approval",
         {},
         [](SettingsStage& s) { s.world.loginItems->setStatus(SimLoginItems::Status::requiresApproval); },
         {{"Start at login", false, "off", "Turned off in System Settings."}, {"Open Login Items"}},
         {}},
        {"the saved shortcut was taken at start",
         {},
         [](SettingsStage& s) { s.model->shortcutTaken.set(true); },
         {{"Keyboard shortcut", true, "⌥⇧M", SettingsView::shortcutNote}},
         {}},
        {"a new shortcut was rejected",
         {},
         [](SettingsStage& s) { s.model->shortcutRejected.set(true); },
         {{"Keyboard shortcut", true, "⌥⇧M", SettingsView::shortcutNote}},
         {}},
        {"update checks unavailable",
         {},
         [](SettingsStage&) {},
         {{"Keyboard shortcut", true, "⌥⇧M", ""}, {"Theme", true, "Auto"}},
         {"Updates", "Check for updates automatically", never}},
        {"a preview with no check yet",
         {},
         preview(std::nullopt, std::nullopt),
         {{"Updates"},
          {"Check for updates automatically", true, "on", "Asks updates.quorvel.example once a day."},
          {never},
          {"Check for Updates…"}},
         {"Update to 1.1.0…"}},
        {"a preview that found an update",
         {},
         preview("1.1.0", lastCheck),
         {{"Last checked, Nov 14, 2023, 7:13\u202FPM"}, {"Update to 1.1.0…"}},
         {"Check for Updates…", never}},
        {"a check by hand whose window is still open",
         {},
         [](SettingsStage& s) {
             // The framework is scripted with the results of successive checks, and the updater is
             // started before the check by hand. While that check's window is open, the check
             // button must be disabled and no update is offered yet.
             s.framework->scriptChecks({"1.1.0", std::nullopt});
             s.startUpdater();
             s.updater->controller()->checkForUpdates();
         },
         {{"Check for Updates…", false}},
         {"Update to 1.1.0…"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stage per case, so no model, updater or login-item state carries from one case
        // to the next.
        SettingsStage s(c.machine);
        c.stage(s);
        s.show();
        for (const auto& expected : c.present) {
            auto found = uitest::element(*s.host, expected.label);
            ASSERT_TRUE(found) << expected.label << " among "
                               << ::testing::PrintToString(uitest::labels(*s.host));
            // Rows expected inert, such as the lid options for an owner who is no administrator,
            // must show as disabled and not merely be present.
            EXPECT_EQ(found->enabled, expected.enabled) << expected.label;
            if (expected.value) {
                EXPECT_EQ(found->value, *expected.value) << expected.label;
            }
            EXPECT_EQ(found->hint, expected.hint) << expected.label;
        }
        for (const auto& label : c.absent)
            EXPECT_FALSE(uitest::has(*s.host, label)) << label;
        EXPECT_EQ(s.host->fittingSize().width, SettingsView::width);
    }
}

TEST(SettingsView, VersionComesFromTheBundleAndUpdateHostFromItsFeed) {
    // With no short version in the bundle, a row labelled starting with "Version " is still
    // expected.
    SettingsStage s({}, false, mainBundle(std::nullopt));
    s.show();
    EXPECT_TRUE(uitest::has(*s.host, "Version "));
    // The update host is taken from the bundle's feed address, so the feed given to mainBundle
    // yields just its host name.
    EXPECT_EQ(SettingsView::updateHost(mainBundle()), "updates.quorvel.example");
    // A bundle with neither an identifier nor a property list falls back to the model's web site
    // host.
    macsim::SimBundle bare{"/Users/owner/bin", std::nullopt, std::nullopt};
    EXPECT_EQ(SettingsView::updateHost(bare), AppModel::webSiteHost);
}

// Each case acts on a freshly shown stage, settles the world, then checks the effect. Cases whose
// control appears only after some setup do that setup and show again before acting, for example
// the rule's removal and the updater's controls.
TEST(SettingsView, EachControlActsThroughTheModelOrTheUpdaterAtOnce) {
    struct Case {
        const char* name;
        std::function<void(SettingsStage&)> act;
        std::function<void(SettingsStage&)> check;
    };
    const std::vector<Case> cases{
        {"auto turn-off", [](SettingsStage& s) { uitest::choose(*s.host, "Turn off after", "4 hours"); },
         [](SettingsStage& s) { EXPECT_EQ(s.model->settings->autoOffHours, 4); }},
        {"screen while locked",
         [](SettingsStage& s) { uitest::click(*s.host, "Keep screen on while locked"); },
         [](SettingsStage& s) { EXPECT_TRUE(s.model->settings->keepScreenOnWhileLocked); }},
        {"dimming", [](SettingsStage& s) { uitest::click(*s.host, "Dim screen with lid closed"); },
         [](SettingsStage& s) { EXPECT_FALSE(s.model->settings->lidDimScreen); }},
        {"menu-bar icon", [](SettingsStage& s) { uitest::click(*s.host, "Show menu bar icon"); },
         [](SettingsStage& s) { EXPECT_FALSE(s.model->settings->showMenuBarIcon); }},
        {"shortcut", [](SettingsStage& s) { uitest::choose(*s.host, "Keyboard shortcut", "⌃⌥⌘M"); },
         [](SettingsStage& s) {
             EXPECT_EQ(s.model->settings->shortcut, ShortcutChoice::controlOptionCommandM);
         }},
        {"theme", [](SettingsStage& s) { uitest::choose(*s.host, "Theme", "Dark"); },
         [](SettingsStage& s) { EXPECT_EQ(s.model->settings->theme, AppTheme::dark); }},
        {"start at login", [](SettingsStage& s) { uitest::click(*s.host, "Start at login"); },
         [](SettingsStage& s) {
             // Exactly one register call is expected, and the model and the row must both show
             // enabled after settling.
             EXPECT_EQ(s.world.loginItems->registerCalls(), 1);
             EXPECT_EQ(s.model->loginItem.get(), LoginItem::Status::enabled);
             EXPECT_EQ(uitest::element(*s.host, "Start at login")->value, "on");
         }},
        {"the rule's removal",
         [](SettingsStage& s) {
             s.model->lidRuleInstalled.set(true);
             s.show();
             uitest::click(*s.host, "Remove");
         },
         [](SettingsStage& s) {
             // Removing the rule asks for privileges exactly once, and the recorded pair's second
             // element is the prompt shown for the password. After settling, the row reads not
             // installed and the remove button is gone.
             ASSERT_EQ(s.world.privileged.size(), 1u);
             EXPECT_EQ(s.world.privileged.front().second,
                       "Quorvel needs your password to remove its lid-mode rule.");
             EXPECT_TRUE(uitest::has(*s.host, "Not installed"));
             EXPECT_FALSE(uitest::has(*s.host, "Remove"));
         }},
        {"automatic checks",
         [](SettingsStage& s) {
             s.startUpdater();
             s.show();
             uitest::click(*s.host, "Check for updates automatically");
         },
         [](SettingsStage& s) {
             EXPECT_FALSE(s.updater->automaticallyChecks());
             EXPECT_EQ(uitest::element(*s.host, "Check for updates automatically")->value, "off");
         }},
        {"a check by hand",
         [](SettingsStage& s) {
             s.startUpdater();
             s.show();
             uitest::click(*s.host, "Check for Updates…");
         },
         [](SettingsStage& s) {
             // A check by hand activates the application, and with no scripted result the
             // framework records a single not-found window.
             EXPECT_TRUE(s.application->isActive());
             EXPECT_EQ(s.updateWindows->shown, std::vector<std::string>{"not found"});
         }},
        {"a check by hand in a preview has nobody to ask",
         [](SettingsStage& s) {
             s.updater->preview("1.1.0", lastCheck);
             s.show();
             uitest::click(*s.host, "Update to 1.1.0…");
         },
         [](SettingsStage& s) {
             // In a preview the updater was never started, so clicking the update button activates
             // nothing and shows no window.
             EXPECT_FALSE(s.application->isActive());
             EXPECT_TRUE(s.updateWindows->shown.empty());
         }},
        {"quit", [](SettingsStage& s) { uitest::click(*s.host, "Quit Quorvel"); },
         [](SettingsStage& s) { EXPECT_TRUE(s.application->isTerminating()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsStage s;
        s.show();
        c.act(s);
        s.world.settle();
        c.check(s);
    }
}

TEST(SettingsView, LoginItemIsReadFromTheSystemWhenTheViewComesOnScreen) {
    SettingsStage s;
    s.world.loginItems->setStatus(SimLoginItems::Status::requiresApproval);
    // Changing the system status alone does not reach the model, which stays disabled until the
    // view comes on screen and reads it.
    EXPECT_EQ(s.model->loginItem.get(), LoginItem::Status::disabled);
    s.show();
    EXPECT_EQ(s.model->loginItem.get(), LoginItem::Status::blockedBySystem);
    uitest::click(*s.host, "Open Login Items");
    EXPECT_EQ(s.world.workspace->openedURLs(), std::vector<std::string>{SystemLinks::loginItems()});
    // The window is closed, the owner approves meanwhile, and the window comes back.
    s.host->windowStateChanged(WindowState{.visible = true});
    // Making the window visible then hidden stands for a window that was shown and closed. The
    // approval that follows happens while no view is visible.
    s.host->windowStateChanged(WindowState{.visible = false});
    s.world.loginItems->setStatus(SimLoginItems::Status::enabled);
    s.world.settle();
    // Settling while hidden leaves the old status, so the system is read only when the window
    // becomes visible again.
    EXPECT_EQ(s.model->loginItem.get(), LoginItem::Status::blockedBySystem);
    s.host->windowStateChanged(WindowState{.visible = true});
    s.world.settle();
    // Once visible again, the status is read anew: the row turns on and the link to Login Items
    // disappears.
    EXPECT_EQ(uitest::element(*s.host, "Start at login")->value, "on");
    EXPECT_FALSE(uitest::has(*s.host, "Open Login Items"));
}

TEST(SettingsView, NoticeAddsItsRowUntilDismissedAndTheWindowFollowsTheHeight) {
    SettingsStage s;
    s.show();
    const Size plain = s.host->fittingSize();
    // Setting a notice adds a row, so the fitting height grows while the width stays fixed, and
    // the notice text is also posted to the announcement center.
    s.model->notice.set("macOS did not change start at login: Operation not permitted");
    s.world.settle();
    const Size withNotice = s.host->fittingSize();
    EXPECT_EQ(withNotice.width, SettingsView::width);
    EXPECT_GT(withNotice.height, plain.height);
    EXPECT_EQ(s.announcements->posted().back().text,
              "macOS did not change start at login: Operation not permitted");
    uitest::click(*s.host, SettingsView::dismissNoticeLabel);
    s.world.settle();
    EXPECT_EQ(s.model->notice.get(), std::nullopt);
    // Dismissing the notice clears it in the model, and the fitting size returns to exactly the
    // size before the notice.
    EXPECT_EQ(s.host->fittingSize(), plain);
}

// The three settings scenes of the snapshots: a desktop with a preview and no update, the laptop,
// and the laptop once an update to 1.1.0 is found.
TEST(SettingsView, Sheets) {
    struct Scene {
        const char* name;
        Machine machine;
        std::optional<std::string> version;
    };
    const std::vector<Scene> scenes{{"settings-desktop", {.lid = false}, std::nullopt},
                                    {"settings", {}, std::nullopt},
                                    {"settings-update-available", {}, "1.1.0"}};
    for (const auto& scene : scenes) {
        for (bool dark : {false, true}) {
            // The bundle comes from the build's Info.plist, so the sheets show the real version
            // and feed host. Every scene has the lid rule uninstalled and a preview dated at
            // lastCheck.
            SettingsStage s(scene.machine, dark, builtBundle());
            s.model->lidRuleInstalled.set(false);
            s.updater->preview(scene.version, lastCheck);
            s.show();
            // Each sheet is rendered on a fixed background colour for its theme and named after
            // the scene and the theme.
            uitest::writeSheet(s.host->render(dark ? Color::hex(0x323232) : Color::hex(0xECECEC)),
                               std::string(scene.name) + (dark ? "-dark.png" : "-light.png"));
        }
    }
}

} // namespace
