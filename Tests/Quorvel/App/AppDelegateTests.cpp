/*
 * Tests AppDelegate's launch: the static checks of the arguments, reading the system's privacy
 * string table, and full launches through a fixture that wires a delegate to a model world, a
 * temporary Mac, a simulated application object, a window server and an in-memory screen stream.
 * make assembles the Services, registers the delegate with the application object and notes how
 * many log lines existed, so launchLog shows only what the launch wrote. A test then calls
 * applicationDidFinishLaunching, runs the world's loop with settle or advance, and most end with
 * terminate so the model's timer stops. A parameterised suite repeats one test with and without a
 * bundle identifier.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MacSim/PropertyList.hpp"
#include "MacSim/SimApplicationObject.hpp"
#include "MacSim/SimMac.hpp"
#include "MacSim/SimUpdateFramework.hpp"
#include "Quorvel/App/AppDelegate.hpp"
#include "Quorvel/App/SingleInstance.hpp"
#include "Quorvel/UI/OrbView.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"
#include "Tests/Quorvel/App/LogCapture.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string program = "/Applications/Quorvel.app/Contents/MacOS/Quorvel";

TEST(AppDelegateLaunch, ToolModesAreKnownByTheirPrefixAnywhereInTheArguments) {
    struct Case {
        std::vector<std::string> arguments;
        bool toolMode;
    };
    // The prefixes "--snapshots=" and "--orb-bench=" count in this letter case only, and only with
    // their "="; "--test-timing=" does not make a tool launch.
    const std::vector<Case> cases{
        {{program}, false},
        {{program, "--snapshots=/tmp/shots"}, true},
        {{program, "--orb-bench=30"}, true},
        // What follows the prefix is not looked at here.
        {{program, "--orb-bench=abc"}, true},
        {{program, "--snapshots="}, true},
        {{"--snapshots=/tmp/shots"}, true}, // the program path is walked too
        {{program, "--test-timing=5:10"}, false},
        {{program, "--Snapshots=/tmp/shots"}, false},
        {{program, "--orb-bench"}, false},
    };
    // The last argument labels a failing case.
    for (const auto& c : cases)
        EXPECT_EQ(AppDelegate::isToolModeLaunch(c.arguments), c.toolMode) << c.arguments.back();
}

TEST(AppDelegateLaunch, TestTimingIsUsedAndLoggedWhenValidAndWarnedAboutWhenNot) {
    struct Case {
        std::vector<std::string> arguments;
        EngineTiming timing;
        Lines lines;
    };
    // The override needs two numbers from 2 to 600, e.g. "1:10" is refused for its 1. The switch
    // is found in any letter case, and when it appears twice the last decides: the valid "600:2"
    // is dropped silently and only "abc" is warned about.
    const std::vector<Case> cases{
        {{program}, EngineTiming{}, {}},
        {{program, "--test-timing=5:10"},
         EngineTiming::forTest(5, 10),
         {"INFO Test timing override: start after 5 s idle, one pulse every 10 s."}},
        {{program, "--test-timing=1:10"},
         EngineTiming{},
         {"WARN Ignored an invalid test timing override \"1:10\" (expected <idle s>:<interval s>, "
          "2\u2013600)."}},
        {{program, "--test-timing="},
         EngineTiming{},
         {"WARN Ignored an invalid test timing override \"\" (expected <idle s>:<interval s>, 2\u2013600)."}},
        // The pieces are written as they were found, blanks included.
        {{program, "--TEST-TIMING= 5 :10"},
         EngineTiming::forTest(5, 10),
         {"INFO Test timing override: start after  5  s idle, one pulse every 10 s."}},
        {{program, "--test-timing=600:2", "--test-timing=abc"},
         EngineTiming{},
         {"WARN Ignored an invalid test timing override \"abc\" (expected <idle s>:<interval s>, "
          "2\u2013600)."}},
    };
    for (const auto& c : cases) {
        // A fresh capture per case, so each compares only its own lines.
        fixtures::LogCapture capture;
        EXPECT_EQ(AppDelegate::settleTiming(c.arguments, *capture.log), c.timing) << c.arguments.back();
        EXPECT_EQ(capture.lines(), c.lines) << c.arguments.back();
    }
}

TEST(AppDelegateLaunch, ThePrivacyStringTableIsReadFromTheSystemWhenItIsADictionary) {
    auto mac = macsim::SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    const fs::path table = mac->hostPath(AppDelegate::privacyStringTable);
    // With no table on the Mac there are no strings.
    EXPECT_EQ(AppDelegate::privacyPaneEnglishStrings(mac->sandbox()), std::nullopt);

    using macsim::PropertyList;
    simtest::writeFile(table,
                       PropertyList::dict({{"en", PropertyList::dict({
                                                      {"ACCESSIBILITY", PropertyList::text("Accessibility")},
                                                      {"COUNT", PropertyList::number(3)},
                                                  })},
                                           {"de", PropertyList::dict({})}})
                           .xml());
    // The text value is kept, a number becomes an entry with no value, and the "de" table is
    // ignored.
    SystemNames::EnglishTable expected{{"ACCESSIBILITY", "Accessibility"}, {"COUNT", std::nullopt}};
    EXPECT_EQ(AppDelegate::privacyPaneEnglishStrings(mac->sandbox()), expected);

    // A table nested far deeper than any real one is unreadable; reading it must not exhaust the stack.
    std::string deep = "<plist><dict><key>en</key>";
    // 25000 dictionaries are opened and never closed.
    for (int i = 0; i < 25000; ++i)
        deep += "<dict><key>k</key>";
    // A bare empty element, outside any plist, once stopped every start-up.
    for (const auto& text :
         {PropertyList::dict({{"en", PropertyList::text("x")}}).xml(), PropertyList::list({}).xml(),
          std::string("not a property list"), deep, std::string("<array/>"), std::string("<dict/>")}) {
        simtest::writeFile(table, text);
        EXPECT_EQ(AppDelegate::privacyPaneEnglishStrings(mac->sandbox()), std::nullopt) << text.substr(0, 80);
    }
}

/// A delegate over a model of the test world, with the Mac's start-up services on a temporary Mac.
class AppDelegateTest : public ::testing::Test {
protected:
    // The members are built before SetUp, so a Mac that could not be made or a stream that could
    // not be opened stops the test here.
    void SetUp() override {
        ASSERT_TRUE(mac);
        ASSERT_TRUE(screenText.stream);
    }

    std::shared_ptr<AppDelegate> make(std::vector<std::string> switches) {
        // The program path comes first, as in a real argument list.
        std::vector<std::string> arguments{program};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        AppDelegate::Services services;
        services.mainLoop = world.loop;
        services.application = application;
        services.mac = mac;
        services.mainBundle = bundle;
        // Notifications posted on this centre are delivered through the world's loop, so they
        // arrive only when the loop runs.
        services.distributedCenter = std::make_shared<macsim::SimDistributedCenter>(
            mac->sandbox(), [loop = world.loop](std::function<void()> work) { loop->post(std::move(work)); });
        services.notificationCenter = world.notificationCenter;
        services.system = world.system;
        // The updater gets the bundle identifier, the feed and key entries, version "1.0" and a
        // location in the Applications folder.
        services.updater =
            Updater::make(world.loop, framework, Updater::Bundle{bundle.bundleIdentifier, info, "1.0"},
                          AppLocation::applications);
        // The timing the delegate settled on is stored in the world before the model is built, so
        // the model runs with it.
        services.makeModel = [this](std::shared_ptr<FileLog>, EngineTiming timing) {
            world.timing = timing;
            return world.make();
        };
        services.screen = screenText.stream;
        services.windowServer = windowServer;
        services.workspace = world.workspace;
        services.loginItems = world.loginItems;
        delegate = AppDelegate::make(world.logCapture.log, arguments, services);
        // The application object forwards reopen and terminate to this delegate.
        application->setDelegate(delegate);
        distributedCenter = services.distributedCenter;
        // Remembered so that launchLog can skip what building the world and the delegate logged.
        builtLines = world.logLines().size();
        return delegate;
    }

    /// A normal launch whose first-run window the owner closed, with nothing shown afterwards.
    void launchPastTheFirstRun() {
        // A first launch shows the first-run window, which is closed here.
        delegate->applicationDidFinishLaunching();
        delegate->statusBar()->firstRunWindow()->close();
        // Closing the first run may start movement by hand and open the popover to show it.
        if (popoverShown())
            delegate->statusBar()->togglePopover();
    }

    bool popoverShown() const { return delegate->statusBar()->popover()->isShown(); }
    bool settingsShown() const {
        const auto& window = delegate->statusBar()->settingsWindow();
        return window && window->isVisible();
    }
    bool mainWindowShown() const {
        const auto& window = delegate->statusBar()->mainWindow();
        return window && window->isVisible();
    }

    Lines log() const { return world.logLines(); }
    /// The lines written since the delegate was built.
    Lines launchLog() const {
        const auto lines = world.logLines();
        // min keeps the start at or before the end even when fewer lines exist than were counted;
        // the cast suits iterator arithmetic.
        return Lines(lines.begin() + static_cast<long>(std::min(builtLines, lines.size())), lines.end());
    }
    bool logged(const std::string& line) const { return world.logged(line); }
    std::string screen() { return screenText.text(); }

    /// What the orb benchmark printed.
    struct Screen {
        // open_memstream gives a FILE whose output grows buffer; text() flushes so that buffer and
        // size are current.
        Screen() { stream = open_memstream(&buffer, &size); }
        ~Screen() {
            if (stream)
                std::fclose(stream);
            std::free(buffer);
        }
        std::string text() {
            std::fflush(stream);
            return std::string(buffer, size);
        }
        std::FILE* stream = nullptr;
        char* buffer = nullptr;
        std::size_t size = 0;
    };

    // Declared before the members that use world.loop and its displays, since members are built in
    // declaration order.
    fixtures::AppModelWorld world;
    std::shared_ptr<macsim::SimMac> mac = macsim::SimMac::makeTemporary();
    std::map<std::string, std::string> info{
        {macsim::SimUpdateFramework::feedAddressKey, "https://quorvel.example/a"},
        {macsim::SimUpdateFramework::publicKeyKey, "key"}};
    macsim::SimBundle bundle{
        "/Applications/Quorvel.app", "example.quorvel.Quorvel",
        macsim::PropertyList::dict({{"CFBundleShortVersionString", macsim::PropertyList::text("1.0")},
                                    {"CFBundleVersion", macsim::PropertyList::text("7")}})};
    std::shared_ptr<macsim::SimUpdateFramework> framework =
        std::make_shared<macsim::SimUpdateFramework>(simtest::applicationBundle(info), nullptr);
    std::shared_ptr<macsim::SimApplicationObject> application =
        std::make_shared<macsim::SimApplicationObject>(world.loop, nullptr);
    std::shared_ptr<macsim::SimDistributedCenter> distributedCenter;
    std::shared_ptr<viewkit::WindowServer> windowServer = std::make_shared<viewkit::WindowServer>(
        world.loop, world.engineWorld.displays, world.engineWorld.workspaceNotifications);
    std::shared_ptr<AppDelegate> delegate;
    std::size_t builtLines = 0;
    Screen screenText;
};

TEST_F(AppDelegateTest, ANormalLaunchStartsEverythingInOrderAndTheQuitStopsTheModel) {
    make({});
    // Built by make, but the timer starts only with the launch.
    EXPECT_FALSE(world.model->runTimer().isValid()); // built, not started
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(
        logged("INFO Quorvel 1.0 (7) started on macOS Version 14.5 (Build 23F79); Accessibility access on "
               "(AXIsProcessTrusted: yes)."));
    EXPECT_TRUE(world.model->runTimer().isValid());
    EXPECT_TRUE(delegate->statusBar()->statusItem());
    ASSERT_TRUE(delegate->statusBar()->firstRunWindow()); // a first launch
    EXPECT_TRUE(delegate->statusBar()->firstRunWindow()->isKey());
    EXPECT_TRUE(logged("INFO Update checks on: once a day."));
    EXPECT_EQ(screen(), "");
    // The start line first, the updater last, after the model's start.
    Lines order;
    // Keeps the three prefixes in the order they were logged, to check the start line first and
    // the update line after the engine's start.
    for (const auto& line : launchLog()) {
        for (const char* prefix : {"INFO Quorvel ", "INFO Activity engine started", "INFO Update checks"}) {
            if (line.starts_with(prefix))
                order.push_back(prefix);
        }
    }
    EXPECT_EQ(order, (Lines{"INFO Quorvel ", "INFO Activity engine started", "INFO Update checks"}));

    // Terminating stops the model's timer and writes the quit line last.
    application->terminate();
    EXPECT_FALSE(world.model->runTimer().isValid());
    EXPECT_EQ(log().back(), "INFO Quorvel quit.");
}

TEST_F(AppDelegateTest, TheStartLineTellsAccessFromEitherCheck) {
    // With both checks false, the start line reports access off.
    world.system->postEventAccess = false;
    world.system->trusted = false;
    make({});
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(
        logged("INFO Quorvel 1.0 (7) started on macOS Version 14.5 (Build 23F79); Accessibility access off "
               "(AXIsProcessTrusted: no)."));
}

TEST_F(AppDelegateTest, SnapshotModeBuildsTheModelButNeverStartsOrStopsIt) {
    simtest::TemporaryFolder folder;
    const fs::path shots = folder.path / "shots/deeper";
    // The snapshot folder is two levels deep and does not exist yet; the mode creates it.
    make({"--snapshots=" + shots.string()});
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(application->isTerminating());
    EXPECT_TRUE(fs::is_directory(shots));
    EXPECT_EQ(launchLog(), Lines{"INFO Snapshots: 50 images written to " + shots.string() + "."});
    // The model was built but never started, and the mode ends with exit status 0.
    EXPECT_FALSE(world.model->runTimer().isValid());
    EXPECT_TRUE(application->isActive());
    EXPECT_EQ(delegate->exitStatus(), 0);
}

TEST_F(AppDelegateTest, ASnapshotFolderThatCannotBeMadeIsLoggedAndTheModeStillEnds) {
    simtest::TemporaryFolder folder;
    // A file in the way of the folder makes the mode log one error and end with exit status 1.
    simtest::writeFile(folder.path / "file", "in the way");
    make({"--snapshots=" + (folder.path / "file").string()});
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(application->isTerminating());
    ASSERT_EQ(launchLog().size(), 1u);
    EXPECT_TRUE(launchLog().front().starts_with("ERROR Could not create the snapshot folder. ("))
        << log().front();
    EXPECT_EQ(delegate->exitStatus(), 1);
}

TEST_F(AppDelegateTest, ABenchmarkWithoutANumberStartsNormallyAndOneWithANumberRunsInstead) {
    // The prefix makes this a tool launch, yet without a number the benchmark does not run and the
    // launch is normal.
    make({"--orb-bench=abc"});
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(world.model->runTimer().isValid());
    application->terminate();
    EXPECT_EQ(log().back(), "INFO Quorvel quit.");
}

TEST_F(AppDelegateTest, TheBenchmarkWinsOverSnapshotsAndEndsWithoutAQuitLine) {
    // With both switches the benchmark runs and snapshots are not made.
    make({"--snapshots=/nonexistent/never", "--orb-bench=30:offscreen"});
    delegate->applicationDidFinishLaunching();
    world.settle();
    EXPECT_FALSE(application->isTerminating());
    ASSERT_EQ(windowServer->orderedWindows().size(), 1u);
    // The benchmark window is 160 by 160, placed far off screen.
    EXPECT_EQ(windowServer->orderedWindows().front()->frame(), (viewkit::Rect{-20000, -20000, 160, 160}));
    // Three phases of 2 + 30 s and the layer probes between the first two.
    world.loop->advance(3 * 32 + 2.2);
    EXPECT_TRUE(application->isTerminating());
    const std::string printed = screen();
    // 3 + 3 × 4 = 15 lines in all, the first starting with "orb running: ".
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 3 + 3 * 4) << printed;
    EXPECT_TRUE(printed.starts_with("orb running: ")) << printed;
    EXPECT_TRUE(launchLog().empty());
    EXPECT_FALSE(world.model->runTimer().isValid());
    // benchMotion is a static, set back to false so later tests do not see it on.
    OrbView::benchMotion = false;
}

TEST_F(AppDelegateTest, AShowRequestOrAReopenOpensThePopoverOrSettingsWhenTheIconIsHidden) {
    make({});
    launchPastTheFirstRun();
    // The request comes through the distributed centre, so it is seen only once the loop runs;
    // eventually polls until the popover shows.
    distributedCenter->postNotificationName(SingleInstance::showRequest(), "example.quorvel.Quorvel", true);
    ASSERT_TRUE(simtest::eventually([&] {
        world.settle();
        return popoverShown();
    }));

    delegate->statusBar()->togglePopover();
    // With the popover open, a reopen leaves it shown and opens no settings.
    EXPECT_FALSE(application->reopen(true));
    EXPECT_TRUE(popoverShown());
    EXPECT_FALSE(settingsShown());

    // With the menu bar icon hidden, a reopen opens the settings, not the main window.
    world.model->setShowMenuBarIcon(false);
    EXPECT_FALSE(application->reopen(false));
    EXPECT_TRUE(settingsShown());
    EXPECT_FALSE(mainWindowShown());
    application->terminate();
}

TEST_F(AppDelegateTest, ANotificationClickAnswersAtOnceAndShowsTheMainSurfaceOnTheMainLoop) {
    make({});
    launchPastTheFirstRun();
    bool answered = false;
    // done runs before the popover is shown, so the click is answered at once and the popover
    // follows on the main loop.
    delegate->didReceive({}, [&] {
        answered = true;
        EXPECT_FALSE(popoverShown());
    });
    EXPECT_TRUE(answered);
    world.settle();
    EXPECT_TRUE(popoverShown());

    // Without a status item the click opens the main window instead.
    delegate->statusBar()->togglePopover();
    // Without a status item the next click has no popover to show.
    world.model->setShowMenuBarIcon(false);
    delegate->didReceive({}, nullptr);
    world.settle();
    EXPECT_TRUE(mainWindowShown());
    EXPECT_FALSE(popoverShown());
    application->terminate();
}

/// Bundled (true) or a bare executable without a bundle identifier (false).
class AppDelegateBundleTest : public AppDelegateTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AppDelegateBundleTest, OnlyALaunchFromTheBundleAnswersNotificationClicks) {
    const bool bundled = GetParam();
    // A bare executable is modelled by clearing the bundle identifier.
    if (!bundled)
        bundle.bundleIdentifier = std::nullopt;
    make({});
    launchPastTheFirstRun();
    world.notificationCenter->setAuthorizationStatus(
        macsim::SimUserNotificationCenter::AuthorizationStatus::authorized);
    world.notificationCenter->add({"problem", {"T", "b"}}, nullptr);
    // Runs the notification queue so the add completes before the click.
    world.notificationQueue->runAll();
    EXPECT_TRUE(world.notificationCenter->click("problem"));
    world.settle();
    // Only a launch with a bundle identifier answers the click and shows the popover.
    EXPECT_EQ(world.notificationCenter->completedResponses(), bundled ? 1 : 0);
    EXPECT_EQ(popoverShown(), bundled);
    application->terminate();
}

// Runs the suite once with false and once with true.
INSTANTIATE_TEST_SUITE_P(Launch, AppDelegateBundleTest, ::testing::Bool());

} // namespace
