/*
 * Tests for the simulated update framework. A SimUpdateFramework built from a bundle's Info
 * entries and a clock lambda makes controllers whose updater must be started before checks do
 * anything. scriptChecks decides what the next check finds, and Recorder, passed as both
 * delegates, logs cycle ends and driver events. With a user driver set, UpdateDriverRecorder logs
 * what is put on screen and keeps each reply callback. A check either ends its cycle at once with
 * a code, or finds an update and opens a session. The session blocks further checks until a reply
 * or finishUpdateSession ends it.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/KeptFile.hpp"
#include "MacSim/SimUpdateFramework.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"
#include "Tests/MacSim/UpdateDriverRecorder.hpp"

namespace {

using namespace macsim;
using dispatch::Date;

// The feed address and the key are both needed for startUpdater to succeed. The name and short
// version make up the "Example 1.4" seen in the shown texts.
const std::map<std::string, std::string> bundleInfo{
    {SimUpdateFramework::feedAddressKey, "https://example.com/feed"},
    {SimUpdateFramework::publicKeyKey, "key"},
    {"CFBundleName", "Example"},
    {"CFBundleShortVersionString", "1.4"}};

// cycles holds 0 for a cycle that ended without error and the error code otherwise.
struct Recorder : UpdaterDelegate, UserDriverDelegate {
    void didFinishUpdateCycle(UpdateCheck, const std::optional<ServiceError>& error) override {
        cycles.push_back(error ? error->code : 0);
    }
    // This defaults to true, and with it the tests see scheduled finds logged as "leaves ...
    // scheduled" with nothing on screen.
    bool supportsGentleScheduledUpdateReminders() const override { return gentle; }
    bool standardUserDriverShouldHandleShowingScheduledUpdate(const UpdateItem&, bool) const override {
        return false;
    }
    // Logs strings such as "shows 3.0 by hand" or "leaves 2.0 scheduled", which the tests compare
    // exactly.
    void standardUserDriverWillHandleShowingUpdate(bool driverShows, const UpdateItem& item,
                                                   const UserUpdateState& state) override {
        events.push_back(std::string(driverShows ? "shows " : "leaves ") + item.displayVersionString +
                         (state.userInitiated ? " by hand" : " scheduled"));
    }
    void standardUserDriverDidReceiveUserAttention(const UpdateItem& item) override {
        events.push_back("attention " + item.displayVersionString);
    }
    void standardUserDriverWillFinishUpdateSession() override { events.push_back("finish"); }

    bool gentle = true;
    std::vector<long long> cycles;
    std::vector<std::string> events;
};

using DriverRecorder = simtest::UpdateDriverRecorder;

class SimUpdateFrameworkTest : public ::testing::Test {
protected:
    // Passes false so the updater starts unstarted, and the same recorder serves as both
    // delegates.
    std::shared_ptr<SimStandardUpdaterController> make() {
        return framework->makeStandardUpdaterController(false, recorder, recorder);
    }

    // The framework reads this through the lambda, so checks stamp Date{1000} as the last check
    // date.
    Date now = Date{1000};
    std::shared_ptr<SimUpdateFramework> framework = std::make_shared<SimUpdateFramework>(
        simtest::applicationBundle(bundleInfo), nullptr, StoreReports{}, [this] { return now; });
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Before startUpdater, a check records no cycle. A first start returns nullopt, and a second
// returns alreadyStartedError.
TEST_F(SimUpdateFrameworkTest, ControllerMadeWithoutStartingCannotCheckUntilStarted) {
    auto controller = make();
    auto& updater = controller->updater();
    EXPECT_FALSE(updater.started());
    EXPECT_FALSE(updater.canCheckForUpdates());
    controller->checkForUpdates();
    EXPECT_TRUE(recorder->cycles.empty());

    EXPECT_EQ(updater.startUpdater(), std::nullopt);
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_EQ(updater.startUpdater()->code, SimUpdateFramework::alreadyStartedError);
}

// The scripted error comes back unchanged. A bundle with only the feed address fails with
// invalidFeedError and leaves the updater unstarted.
TEST_F(SimUpdateFrameworkTest, StartFailsAsScriptedOrWithoutTheBundleEntries) {
    ServiceError failure{SimUpdateFramework::errorDomain, 7, "Broken."};
    framework->failStart(failure);
    EXPECT_EQ(make()->updater().startUpdater(), failure);

    auto bare = std::make_shared<SimUpdateFramework>(
        simtest::applicationBundle({{SimUpdateFramework::feedAddressKey, "https://example.com/feed"}}),
        nullptr);
    auto controller = bare->makeStandardUpdaterController(false, recorder, recorder);
    EXPECT_EQ(controller->updater().startUpdater()->code, SimUpdateFramework::invalidFeedError);
    EXPECT_FALSE(controller->updater().started());
}

// Observing with true reports the current value (true) at once, then false after the set. After
// invalidate, no further changes are seen. A new controller reads false because the flag lives in
// the framework's store.
TEST_F(SimUpdateFrameworkTest, AutomaticCheckFlagIsKeptByTheFrameworkAndObserved) {
    auto controller = make();
    std::vector<bool> seen;
    auto& updater = controller->updater();
    auto observation = updater.observe(SimUpdater::Key::automaticallyChecksForUpdates, true,
                                       [&] { seen.push_back(updater.automaticallyChecksForUpdates()); });
    updater.setAutomaticallyChecksForUpdates(false);
    observation.invalidate();
    updater.setAutomaticallyChecksForUpdates(true);
    updater.setAutomaticallyChecksForUpdates(false);

    EXPECT_EQ(seen, (std::vector{true, false}));
    EXPECT_FALSE(make()->updater().automaticallyChecksForUpdates()); // a new controller reads the same store
}

// A check that finds nothing ends its cycle with noUpdateError, stamps the clock's 1000, and
// leaves checks possible.
TEST_F(SimUpdateFrameworkTest, CheckWithoutUpdateEndsWithTheNoUpdateCodeAndStampsTheDate) {
    // Without a user driver nothing is shown, and the cycle ends all the same.
    auto controller = make();
    controller->updater().startUpdater();
    controller->checkForUpdates();

    EXPECT_EQ(recorder->cycles, std::vector<long long>{SimUpdateFramework::noUpdateError});
    EXPECT_EQ(controller->updater().lastUpdateCheckDate(), Date{1000});
    EXPECT_TRUE(controller->updater().canCheckForUpdates());
}

// Each scheduled find ends its cycle with 0 and shows nothing, and the second find (2.1) replaces
// the first. The check by hand then shows the pending 2.1, logs attention and adds no cycle. It
// blocks checks until finishUpdateSession dismisses the window and logs finish.
TEST_F(SimUpdateFrameworkTest, ScheduledFindWithGentleRemindersIsLeftToTheApplication) {
    auto driver = std::make_shared<DriverRecorder>();
    framework->setUserDriver(driver);
    auto controller = make();
    auto& updater = controller->updater();
    updater.startUpdater();
    framework->scriptChecks({.foundVersion = "2.0", .error = std::nullopt});

    EXPECT_TRUE(updater.runScheduledCheck());
    EXPECT_TRUE(driver->shown.empty());
    EXPECT_EQ(recorder->cycles, std::vector<long long>{0});
    EXPECT_TRUE(updater.canCheckForUpdates());

    framework->scriptChecks({.foundVersion = "2.1", .error = std::nullopt});
    EXPECT_TRUE(updater.runScheduledCheck()); // a later reminder finds again
    controller->checkForUpdates();            // the owner comes for it: the framework shows it
    EXPECT_FALSE(updater.canCheckForUpdates());
    updater.finishUpdateSession();

    EXPECT_EQ(recorder->events, (std::vector<std::string>{"leaves 2.0 scheduled", "leaves 2.1 scheduled",
                                                          "attention 2.1", "finish"}));
    EXPECT_EQ(driver->shown, (std::vector<std::string>{"found 2.1: Example 1.4", "dismissed"}));
    EXPECT_EQ(recorder->cycles, (std::vector<long long>{0, 0}));
    EXPECT_TRUE(updater.canCheckForUpdates());
}

// With no user driver set, the find is announced only through the delegate. Its cycle is recorded
// only when the session is finished.
TEST_F(SimUpdateFrameworkTest, FindByHandIsShownByTheFrameworkUntilTheOwnerIsDone) {
    auto controller = make();
    auto& updater = controller->updater();
    updater.startUpdater();
    framework->scriptChecks({.foundVersion = "3.0", .error = std::nullopt});

    controller->checkForUpdates();
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_TRUE(recorder->cycles.empty());
    updater.finishUpdateSession();

    EXPECT_EQ(recorder->events, (std::vector<std::string>{"shows 3.0 by hand", "finish"}));
    EXPECT_EQ(recorder->cycles, std::vector<long long>{0});
    EXPECT_TRUE(updater.canCheckForUpdates());
}

// runScheduledCheck returns false both before start and with automatic checks off, and neither
// case stamps a date.
TEST_F(SimUpdateFrameworkTest, ScheduledChecksRunOnlyWhenStartedWithAutomaticChecksOn) {
    auto controller = make();
    auto& updater = controller->updater();
    EXPECT_FALSE(updater.runScheduledCheck());
    updater.startUpdater();
    updater.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater.runScheduledCheck());
    EXPECT_EQ(updater.lastUpdateCheckDate(), std::nullopt);
}

// Controllers here are made with true, so they check without startUpdater. The framework's own
// no-update code reads as nothing found, while any other code, even from the framework's domain,
// is shown as a failure with its message. That code becomes the cycle's result.
TEST_F(SimUpdateFrameworkTest, CheckByHandShowsItsOutcomeThroughTheUserDriver) {
    struct Case {
        const char* name;
        SimUpdateFramework::CheckOutcome outcome;
        std::vector<std::string> shown;
        std::vector<long long> cycles;
    };
    const Case cases[] = {
        {"nothing newer", {}, {"not found: Example 1.4"}, {SimUpdateFramework::noUpdateError}},
        {"the no-update code given by the feed",
         {std::nullopt,
          ServiceError{SimUpdateFramework::errorDomain, SimUpdateFramework::noUpdateError, "None."}},
         {"not found: Example 1.4"},
         {SimUpdateFramework::noUpdateError}},
        {"a failed check",
         {std::nullopt, ServiceError{"NSURLErrorDomain", -1009, "The network is offline."}},
         {"failed: The network is offline."},
         {-1009}},
        {"another code of the framework's",
         {std::nullopt, ServiceError{SimUpdateFramework::errorDomain, 2001, "The feed could not be read."}},
         {"failed: The feed could not be read."},
         {2001}},
        // The session stays open until the owner answers.
        {"a found update", {"2.0", std::nullopt}, {"found 2.0: Example 1.4"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto driver = std::make_shared<DriverRecorder>();
        framework->setUserDriver(driver);
        auto delegates = std::make_shared<Recorder>();
        auto controller = framework->makeStandardUpdaterController(true, delegates, delegates);
        framework->scriptChecks(c.outcome);

        controller->checkForUpdates();
        EXPECT_EQ(driver->shown, c.shown);
        EXPECT_EQ(delegates->cycles, c.cycles);
        // Checks stay blocked exactly when the case found a version.
        EXPECT_EQ(controller->updater().canCheckForUpdates(), !c.outcome.foundVersion);
    }
}

// For each choice, the first reply ends the session once: one finish, cycle 0, and no pending
// update. The driver is never told to dismiss a window it answered itself.
TEST_F(SimUpdateFrameworkTest, EveryAnswerToAShownUpdateEndsTheSessionOnce) {
    for (const UpdateChoice choice : {UpdateChoice::install, UpdateChoice::later, UpdateChoice::skip}) {
        SCOPED_TRACE(static_cast<int>(choice));
        auto driver = std::make_shared<DriverRecorder>();
        framework->setUserDriver(driver);
        auto delegates = std::make_shared<Recorder>();
        auto controller = framework->makeStandardUpdaterController(true, delegates, delegates);
        framework->scriptChecks({"3.0", std::nullopt});

        controller->checkForUpdates();
        ASSERT_EQ(driver->replies.size(), 1u);
        EXPECT_FALSE(controller->updater().canCheckForUpdates());
        driver->replies[0](choice);
        driver->replies[0](choice); // a second answer changes nothing

        EXPECT_EQ(delegates->events, (std::vector<std::string>{"shows 3.0 by hand", "finish"}));
        EXPECT_EQ(delegates->cycles, std::vector<long long>{0});
        EXPECT_EQ(driver->shown, std::vector<std::string>{"found 3.0: Example 1.4"}); // never dismissed
        EXPECT_EQ(controller->updater().pendingUpdate(), std::nullopt);
        EXPECT_TRUE(controller->updater().canCheckForUpdates());
    }
}

// Ending a session elsewhere dismisses the window and voids its reply. Finishing this session,
// opened from a scheduled find, adds no cycle beyond the scheduled one.
TEST_F(SimUpdateFrameworkTest, UserDriverShowsOnlyWhatTheFrameworkShowsAndLosesAnUpdateWhoseSessionEnded) {
    auto driver = std::make_shared<DriverRecorder>();
    framework->setUserDriver(driver);
    auto controller = make();
    auto& updater = controller->updater();
    updater.startUpdater();
    framework->scriptChecks({"2.0", std::nullopt});

    EXPECT_TRUE(updater.runScheduledCheck()); // left to the application: nothing on screen
    EXPECT_TRUE(driver->shown.empty());
    controller->checkForUpdates(); // the owner comes for it
    EXPECT_EQ(driver->shown, std::vector<std::string>{"found 2.0: Example 1.4"});

    updater.finishUpdateSession(); // ended elsewhere: the window goes, and its late answer is void
    EXPECT_EQ(driver->shown, (std::vector<std::string>{"found 2.0: Example 1.4", "dismissed"}));
    ASSERT_EQ(driver->replies.size(), 1u);
    driver->replies[0](UpdateChoice::install);
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"leaves 2.0 scheduled", "attention 2.0", "finish"}));
    EXPECT_EQ(recorder->cycles, std::vector<long long>{0});

    // A reply to an earlier showing does not end a later session.
    controller->checkForUpdates();
    ASSERT_EQ(driver->replies.size(), 2u);
    // The stale first reply leaves the second session open, and only the reply to the current
    // showing ends it.
    driver->replies[0](UpdateChoice::install);
    EXPECT_FALSE(updater.canCheckForUpdates());
    driver->replies[1](UpdateChoice::later);
    EXPECT_TRUE(updater.canCheckForUpdates());
}

} // namespace
