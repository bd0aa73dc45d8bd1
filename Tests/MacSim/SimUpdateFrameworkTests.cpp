#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/KeptFile.hpp"
#include "MacSim/SimUpdateFramework.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

using namespace macsim;
using dispatch::Date;

const std::map<std::string, std::string> bundleInfo{
    {SimUpdateFramework::feedAddressKey, "https://example.com/feed"},
    {SimUpdateFramework::publicKeyKey, "key"}};

struct Recorder : UpdaterDelegate, UserDriverDelegate {
    void didFinishUpdateCycle(UpdateCheck, const std::optional<ServiceError>& error) override {
        cycles.push_back(error ? error->code : 0);
    }
    bool supportsGentleScheduledUpdateReminders() const override { return gentle; }
    bool standardUserDriverShouldHandleShowingScheduledUpdate(const UpdateItem&, bool) const override {
        return false;
    }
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

class SimUpdateFrameworkTest : public ::testing::Test {
protected:
    std::shared_ptr<SimStandardUpdaterController> make() {
        return framework->makeStandardUpdaterController(false, recorder, recorder);
    }

    Date now = Date{1000};
    std::shared_ptr<SimUpdateFramework> framework = std::make_shared<SimUpdateFramework>(
        simtest::applicationBundle(bundleInfo), nullptr, StoreReports{}, [this] { return now; });
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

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

TEST_F(SimUpdateFrameworkTest, CheckWithoutUpdateEndsWithTheNoUpdateCodeAndStampsTheDate) {
    auto controller = make();
    controller->updater().startUpdater();
    controller->checkForUpdates();

    EXPECT_EQ(recorder->cycles, std::vector<long long>{SimUpdateFramework::noUpdateError});
    EXPECT_EQ(controller->updater().lastUpdateCheckDate(), Date{1000});
    EXPECT_EQ(framework->windowsShown(), std::vector<std::string>{"You’re up to date!"});
    EXPECT_TRUE(controller->updater().canCheckForUpdates());
}

TEST_F(SimUpdateFrameworkTest, ScheduledFindWithGentleRemindersIsLeftToTheApplication) {
    auto controller = make();
    auto& updater = controller->updater();
    updater.startUpdater();
    framework->scriptChecks({.foundVersion = "2.0", .error = std::nullopt});

    EXPECT_TRUE(updater.runScheduledCheck());
    EXPECT_TRUE(framework->windowsShown().empty());
    EXPECT_EQ(recorder->cycles, std::vector<long long>{0});
    EXPECT_TRUE(updater.canCheckForUpdates());

    framework->scriptChecks({.foundVersion = "2.1", .error = std::nullopt});
    EXPECT_TRUE(updater.runScheduledCheck()); // a later reminder finds again
    controller->checkForUpdates();            // the owner comes for it: the framework shows it
    EXPECT_FALSE(updater.canCheckForUpdates());
    updater.finishUpdateSession();

    EXPECT_EQ(recorder->events, (std::vector<std::string>{"leaves 2.0 scheduled", "leaves 2.1 scheduled",
                                                          "attention 2.1", "finish"}));
    EXPECT_EQ(framework->windowsShown(), std::vector<std::string>{"Update 2.1 is available."});
    EXPECT_EQ(recorder->cycles, (std::vector<long long>{0, 0}));
    EXPECT_TRUE(updater.canCheckForUpdates());
}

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

TEST_F(SimUpdateFrameworkTest, ScheduledChecksRunOnlyWhenStartedWithAutomaticChecksOn) {
    auto controller = make();
    auto& updater = controller->updater();
    EXPECT_FALSE(updater.runScheduledCheck());
    updater.startUpdater();
    updater.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater.runScheduledCheck());
    EXPECT_EQ(updater.lastUpdateCheckDate(), std::nullopt);
}

} // namespace
