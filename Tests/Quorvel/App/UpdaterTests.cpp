/*
 * Drives an Updater over a simulated update framework and a virtual run loop, checking which
 * launches may run update checks and how framework state is mirrored and logged. The fixture's
 * make builds an Updater from a bundle (identifier, info entries, version) and an AppLocation,
 * counting onChange calls in changes. start then either logs one reason to stay off and makes no
 * controller, or makes a controller and copies the framework's state. The framework reads the
 * fixture's now through a callback, so assigning now moves the dates it records.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/KeptFile.hpp"
#include "MacSim/SimMac.hpp"
#include "MacSim/SimUpdateFramework.hpp"
#include "Quorvel/App/Updater.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"
#include "Tests/MacSim/UpdateDriverRecorder.hpp"
#include "Tests/Quorvel/App/LogCapture.hpp"

namespace {

using namespace quorvel;
using macsim::ServiceError;
using macsim::SimUpdateFramework;

// The tests only ever check whether the feed and signing entries are present; neither value is
// ever parsed here.
const std::string feedKey = SimUpdateFramework::feedAddressKey;
const std::string signingKey = SimUpdateFramework::publicKeyKey;
const std::map<std::string, std::string> bothEntries{{feedKey, "https://example.com/appcast.xml"},
                                                     {signingKey, "c2lnbmluZyBrZXk="}};

// The version "2.1" becomes the user agent "Quorvel/2.1". An identifier of nullopt stands for a
// bare executable.
Updater::Bundle bundleWith(std::map<std::string, std::string> info,
                           std::optional<std::string> identifier = "example.quorvel.Quorvel") {
    return {std::move(identifier), std::move(info), "2.1"};
}

class UpdaterTest : public ::testing::Test {
protected:
    std::shared_ptr<Updater> make(Updater::Bundle bundle = bundleWith(bothEntries),
                                  AppLocation location = AppLocation::applications) {
        auto updater = Updater::make(loop, framework, std::move(bundle), location);
        // Each onChange call bumps changes; the capture of this holds because the fixture outlives
        // every updater it makes.
        updater->onChange = [this] { ++changes; };
        return updater;
    }

    std::shared_ptr<Updater> started() {
        auto updater = make();
        updater->start(capture.log);
        return updater;
    }

    fixtures::LogCapture capture;
    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    Date now{760000000};
    // nullptr is passed where the restart test passes a SimMac. Reading now through the lambda
    // lets tests move the clock after construction.
    std::shared_ptr<SimUpdateFramework> framework = std::make_shared<SimUpdateFramework>(
        simtest::applicationBundle(bothEntries), nullptr, macsim::StoreReports{}, [this] { return now; });
    int changes = 0;
};

// The case order fixes precedence. With no identifier the bundle reason wins even on a disk image.
// A missing feed or key wins over a disk image. Only a complete bundle reports the temporary
// place.
TEST_F(UpdaterTest, EachReasonToStayOffKeepsChecksOffWithOneLineAndNoController) {
    struct Case {
        const char* name;
        Updater::Bundle bundle;
        AppLocation location;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"bare executable", bundleWith(bothEntries, std::nullopt), AppLocation::applications,
         "not running from an app bundle"},
        {"bare executable on a disk image", bundleWith(bothEntries, std::nullopt), AppLocation::diskImage,
         "not running from an app bundle"},
        {"no feed", bundleWith({{signingKey, "k"}}), AppLocation::applications,
         "the bundle has no feed or key"},
        {"no key", bundleWith({{feedKey, "f"}}), AppLocation::elsewhere, "the bundle has no feed or key"},
        {"no feed on a disk image", bundleWith({{signingKey, "k"}}), AppLocation::diskImage,
         "the bundle has no feed or key"},
        {"disk image", bundleWith(bothEntries), AppLocation::diskImage, "running from a temporary place"},
        {"translocated", bundleWith(bothEntries), AppLocation::translocated,
         "running from a temporary place"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        fixtures::LogCapture log;
        auto updater = make(entry.bundle, entry.location);
        // reasonToStayOff is asked before start and must agree with the line start logs.
        EXPECT_EQ(updater->reasonToStayOff(entry.location), entry.reason);

        updater->start(log.log);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Update checks are off: " + entry.reason + "."});
        EXPECT_EQ(updater->controller(), nullptr);
        EXPECT_FALSE(updater->isAvailable());
    }
    // Across all seven cases the framework was never asked for a controller.
    EXPECT_EQ(framework->controllersMade(), 0);
}

TEST_F(UpdaterTest, ChecksMayRunFromApplicationsOrElsewhere) {
    auto updater = make();
    EXPECT_EQ(updater->reasonToStayOff(AppLocation::applications), std::nullopt);
    EXPECT_EQ(updater->reasonToStayOff(AppLocation::elsewhere), std::nullopt);
}

TEST_F(UpdaterTest, StartRunsTheFrameworkUpdaterWithTheUserAgentAndMirrorsItsState) {
    // A last-check date stored before start must show through lastCheckDate once start has
    // mirrored the framework.
    framework->storeLastCheck(Date{759990000});
    auto updater = started();

    ASSERT_NE(updater->controller(), nullptr);
    auto& frameworkUpdater = updater->controller()->updater();
    EXPECT_TRUE(frameworkUpdater.started());
    EXPECT_EQ(frameworkUpdater.userAgentString(), "Quorvel/2.1");
    EXPECT_TRUE(updater->isAvailable());
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_TRUE(updater->automaticallyChecks());
    EXPECT_EQ(updater->lastCheckDate(), Date{759990000});
    EXPECT_FALSE(updater->updateAvailable());
    // Mirroring the framework's state at start must notify onChange at least once.
    EXPECT_GT(changes, 0);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"INFO Update checks on: once a day."});
}

// A stored "off" for automatic checks changes the start line rather than keeping checks off
// altogether.
TEST_F(UpdaterTest, AutomaticChecksTheOwnerTurnedOffLeaveChecksByHandOnly) {
    framework->storeAutomaticChecks(false);
    auto updater = started();
    EXPECT_FALSE(updater->automaticallyChecks());
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"INFO Update checks off by the owner; by hand only."});
}

// Each launch makes a new framework on the same SimMac, so whatever it stores in the preferences
// file is what the next launch reads. Store problems and messages go to that launch's own log.
TEST_F(UpdaterTest, TheOwnersChoiceAndTheLastCheckOutlastARestart) {
    // The application's preferences on the Mac, as each launch's framework finds them.
    const auto mac = macsim::SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    const auto file = mac->libraryFolder() / "Preferences" / "example.quorvel.Quorvel.plist";
    auto launch = [&](fixtures::LogCapture& log) {
        auto launched = std::make_shared<SimUpdateFramework>(
            simtest::applicationBundle(bothEntries), mac,
            macsim::StoreReports{[&log](const std::string& problem) { log.log->error(problem); },
                                 [&log](const std::string& message) { log.log->info(message); }},
            [this] { return now; });
        auto updater = Updater::make(loop, launched, bundleWith(bothEntries), AppLocation::applications);
        updater->start(log.log);
        return updater;
    };
    fixtures::LogCapture firstLog;
    auto first = launch(firstLog);
    EXPECT_TRUE(first->automaticallyChecks());
    EXPECT_EQ(first->lastCheckDate(), std::nullopt);
    first->setAutomaticallyChecks(false);
    // A check by hand records now as the last check, which the second launch must read back.
    first->controller()->checkForUpdates();
    EXPECT_EQ(first->lastCheckDate(), now);
    EXPECT_EQ(firstLog.lines(), (std::vector<std::string>{"INFO Update checks on: once a day.",
                                                          "INFO Settings: automatic update checks off."}));

    // Moving the clock by 3600 s shows the second launch reports the stored date (now minus 3600),
    // not its own time.
    now = now.addingSeconds(3600);
    fixtures::LogCapture secondLog;
    auto second = launch(secondLog);
    EXPECT_FALSE(second->automaticallyChecks());
    EXPECT_EQ(second->lastCheckDate(), now.addingSeconds(-3600));
    EXPECT_EQ(secondLog.lines(),
              std::vector<std::string>{"INFO Update checks off by the owner; by hand only."});

    // Damaged preferences are set aside, said in the log, and the framework's defaults hold.
    std::ofstream(file, std::ios::trunc) << "<plist><dict><key>UpdateEnableAutomaticChecks</key>";
    fixtures::LogCapture thirdLog;
    auto third = launch(thirdLog);
    EXPECT_TRUE(third->automaticallyChecks());
    EXPECT_EQ(third->lastCheckDate(), std::nullopt);
    // The damaged file is renamed with ".bad" appended, not deleted.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(file).concat(".bad")));
    EXPECT_EQ(thirdLog.lines(),
              (std::vector<std::string>{"ERROR example.quorvel.Quorvel.plist is damaged; it is kept as "
                                        "example.quorvel.Quorvel.plist.bad and the defaults are used.",
                                        "INFO Update checks on: once a day."}));
}

TEST_F(UpdaterTest, SecondStartDoesNothingAndLogsNothing) {
    auto updater = started();
    auto first = updater->controller();
    updater->start(capture.log);
    EXPECT_EQ(updater->controller(), first);
    EXPECT_EQ(framework->controllersMade(), 1);
    // The one line is the first start's line; the second start adds none.
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(UpdaterTest, FailedStartIsLoggedAndLeavesNoControllerSoALaterStartTriesAgain) {
    // A start error is logged as "(domain code: description)".
    framework->failStart(ServiceError{SimUpdateFramework::errorDomain, 7, "The updater could not start."});
    auto updater = started();
    EXPECT_EQ(updater->controller(), nullptr);
    EXPECT_FALSE(updater->isAvailable());
    // With no controller the switch is ignored: the stored value stays true and nothing is logged.
    updater->setAutomaticallyChecks(false); // no controller: nothing
    EXPECT_TRUE(framework->storedAutomaticChecks());

    framework->failStart(std::nullopt);
    updater->start(capture.log);
    EXPECT_NE(updater->controller(), nullptr);
    EXPECT_TRUE(updater->isAvailable());
    // The failed start still counts as a controller made, so the retry brings the count to two.
    EXPECT_EQ(framework->controllersMade(), 2);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "ERROR Could not start update checks. (UpdateFrameworkErrorDomain 7: The updater "
                  "could not start.)",
                  "INFO Update checks on: once a day."}));
}

TEST_F(UpdaterTest, AutomaticCheckSwitchActsOnlyAfterAStartAndIsMirroredFromTheFramework) {
    auto updater = make();
    // Before start the switch neither reaches the framework nor logs anything.
    updater->setAutomaticallyChecks(false);
    EXPECT_TRUE(framework->storedAutomaticChecks());
    EXPECT_TRUE(capture.lines().empty());

    updater->start(capture.log);
    updater->setAutomaticallyChecks(false);
    EXPECT_FALSE(framework->storedAutomaticChecks());
    EXPECT_FALSE(updater->automaticallyChecks());
    updater->setAutomaticallyChecks(true);
    EXPECT_TRUE(updater->automaticallyChecks());
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"INFO Update checks on: once a day.",
                                                         "INFO Settings: automatic update checks off.",
                                                         "INFO Settings: automatic update checks on."}));
}

// Three outcomes stay silent: no error at all, and codes 4007 and 4008 in the framework's domain.
// Any other error is logged as a warning, including 1001 from another domain, which shows the
// domain is checked with the code. The warning format is "message. (domain code).", unlike the
// start error's format.
TEST_F(UpdaterTest, CycleEndsAreLoggedUnlessTheFrameworkMeansNoUpdateAndAlwaysRefreshTheCheckDate) {
    struct Case {
        const char* name;
        std::optional<ServiceError> error; // none: the framework reports "no update" itself
        std::optional<std::string> line;
    };
    const std::string domain = SimUpdateFramework::errorDomain;
    const std::vector<Case> cases = {
        {"no update", std::nullopt, std::nullopt},
        {"installation cancelled", ServiceError{domain, 4007, "The installation was canceled."},
         std::nullopt},
        {"installation later", ServiceError{domain, 4008, "The installation will happen later."},
         std::nullopt},
        {"offline", ServiceError{"NSURLErrorDomain", -1009, "The Internet connection appears to be offline."},
         "WARN Update check failed: The Internet connection appears to be offline. (NSURLErrorDomain "
         "-1009)."},
        {"no-update code of another domain", ServiceError{"OtherDomain", 1001, "Something else."},
         "WARN Update check failed: Something else. (OtherDomain 1001)."},
        {"other framework code", ServiceError{domain, 2001, "The update could not be downloaded."},
         "WARN Update check failed: The update could not be downloaded. (UpdateFrameworkErrorDomain 2001)."},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        fixtures::LogCapture log;
        // A fresh updater and log per case, sharing the fixture's framework and clock.
        auto updater = Updater::make(loop, framework, bundleWith(bothEntries), AppLocation::applications);
        updater->start(log.log);
        framework->scriptChecks({.foundVersion = std::nullopt, .error = entry.error});
        // Advancing now before the check shows lastCheckDate is refreshed to the check's time even
        // when the check failed.
        now = now.addingSeconds(86400);

        // runScheduledCheck returns whether a scheduled check ran; the test needs it to have run.
        ASSERT_TRUE(updater->controller()->updater().runScheduledCheck());
        EXPECT_EQ(updater->lastCheckDate(), now);
        auto lines = log.lines();
        // Removes the start line so only the cycle's own line, if any, is compared.
        lines.erase(lines.begin()); // the start line
        EXPECT_EQ(lines, entry.line ? std::vector{*entry.line} : std::vector<std::string>{});
    }
}

// A scheduled find is mirrored quietly: the version and button title change, but the framework's
// driver shows nothing. Only the first found version is logged. The later 2.3 updates the mirror
// without a second line while the offer stays pending.
TEST_F(UpdaterTest, ScheduledFindIsOfferedQuietlyAndLoggedOncePerPendingUpdate) {
    auto screen = std::make_shared<simtest::UpdateDriverRecorder>();
    framework->setUserDriver(screen);
    auto updater = started();
    auto& frameworkUpdater = updater->controller()->updater();
    framework->scriptChecks({.foundVersion = "2.2", .error = std::nullopt});
    frameworkUpdater.runScheduledCheck();
    EXPECT_TRUE(updater->updateAvailable());
    EXPECT_EQ(updater->availableVersion(), "2.2");
    EXPECT_EQ(updater->buttonTitle(), "Update to 2.2…");
    EXPECT_TRUE(screen->shown.empty());

    framework->scriptChecks({.foundVersion = "2.3", .error = std::nullopt});
    frameworkUpdater.runScheduledCheck();
    EXPECT_EQ(updater->availableVersion(), "2.3");
    EXPECT_EQ(updater->buttonTitle(), "Update to 2.3…");

    // A check by hand hands the pending update to the framework's driver, which shows it. The
    // mirror then drops the offer and the button returns to "Check for Updates…".
    updater->controller()->checkForUpdates(); // the owner picks the menu item
    EXPECT_FALSE(updater->updateAvailable());
    EXPECT_EQ(updater->availableVersion(), std::nullopt);
    EXPECT_EQ(updater->buttonTitle(), "Check for Updates…");
    EXPECT_EQ(screen->shown, std::vector<std::string>{"found 2.3"});

    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"INFO Update checks on: once a day.",
                                        "INFO Update 2.2 is available; offered in the menu and "
                                        "Settings."}));
}

TEST_F(UpdaterTest, FinishedUpdateSessionDropsThePendingOffer) {
    auto updater = started();
    framework->scriptChecks({.foundVersion = "2.2", .error = std::nullopt});
    updater->controller()->updater().runScheduledCheck();

    // Ending the framework's update session clears the pending version that the scheduled check
    // found.
    updater->controller()->updater().finishUpdateSession();
    EXPECT_FALSE(updater->updateAvailable());
    EXPECT_EQ(updater->availableVersion(), std::nullopt);
}

// A version found by hand is shown only by the framework's driver and never mirrored as available.
// canCheckForUpdates stays false until the session finishes, and that check logs nothing beyond
// the start line.
TEST_F(UpdaterTest, FindByHandIsLeftToTheFrameworkWindows) {
    auto screen = std::make_shared<simtest::UpdateDriverRecorder>();
    framework->setUserDriver(screen);
    auto updater = started();
    framework->scriptChecks({.foundVersion = "3.0", .error = std::nullopt});

    updater->controller()->checkForUpdates();
    EXPECT_FALSE(updater->updateAvailable());
    EXPECT_FALSE(updater->canCheckForUpdates()); // mirrored while the framework shows the update
    EXPECT_EQ(screen->shown, std::vector<std::string>{"found 3.0"});

    updater->controller()->updater().finishUpdateSession();
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_EQ(updater->lastCheckDate(), now);
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(UpdaterTest, PreviewStagesSampleStateOnlyWithoutAController) {
    auto updater = make();
    // preview works only while no controller exists; it sets sample values and marks the updater
    // as a preview.
    updater->preview("2.4", Date{759000000});
    EXPECT_TRUE(updater->isPreview());
    EXPECT_TRUE(updater->automaticallyChecks());
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_EQ(updater->lastCheckDate(), Date{759000000});
    EXPECT_TRUE(updater->updateAvailable());
    EXPECT_EQ(updater->buttonTitle(), "Update to 2.4…");
    EXPECT_FALSE(updater->isAvailable());
    // One preview call notifies onChange six times.
    EXPECT_EQ(changes, 6);

    updater->preview(std::nullopt, std::nullopt);
    EXPECT_FALSE(updater->updateAvailable());
    EXPECT_EQ(updater->buttonTitle(), "Check for Updates…");

    auto real = started();
    // On a started updater preview changes nothing: no preview flag, no offer, no last-check date.
    real->preview("9.9", Date{1});
    EXPECT_FALSE(real->isPreview());
    EXPECT_FALSE(real->updateAvailable());
    EXPECT_EQ(real->lastCheckDate(), std::nullopt);
}

// subscribe returns a token that keeps the callback alive. Once the token is destroyed the
// callback is no longer called, while onChange still is.
TEST_F(UpdaterTest, SubscribersHearEveryChangeWhileTheyKeepTheirSubscription) {
    auto updater = make();
    int first = 0, second = 0;
    auto one = updater->subscribe([&first] { ++first; });
    {
        auto other = updater->subscribe([&second] { ++second; });
        updater->preview("2.4", Date{759000000});
    }
    updater->preview(std::nullopt, std::nullopt);
    // 12 is 6 notifications from each preview call. The inner subscriber heard only the first
    // call's 6, having been dropped at the closing brace.
    EXPECT_EQ(first, 12);
    EXPECT_EQ(second, 6);   // gone with its subscription
    EXPECT_EQ(changes, 12); // the single callback still hears everything
}

} // namespace
