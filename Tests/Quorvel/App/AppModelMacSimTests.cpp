// The application model on the simulated Mac: the engine's real adapters and host, the model's own
// system calls through MacAppSystem (files, session access, activities, the workspace's wake notice
// and running applications, the appearance, the bundle, the root power domain) and the sudoers rule
// installed and removed through the administrator prompt.

#include <gtest/gtest.h>

#include "MacSim/SimMac.hpp"
#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/App/MacAppSystem.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"

namespace quorvel {
namespace {

// Tests the application model on a fresh temporary simulated Mac, so files, the sleep flag,
// prompts and power assertions all live in that Mac's sandbox. SetUp makes that Mac current,
// writes an application bundle at bundlePath with an identifier and a version, and roots the
// simulated files at the sandbox's home folder. make() then builds a MacAppSystem over the engine
// world, those files, the bundle read back, and the fixture's simulated application and
// activities. It hands that system to AppModel with the platform, lid system, rule installer and
// privileged runner cleared. Each test makes the model, drives it with start, stop and settle, and
// checks logs, the sandbox and the simulated Mac's records.
constexpr const char* bundlePath = "/Applications/Quorvel.app";

class AppModelOnMac : public ::testing::Test {
protected:
    void SetUp() override {
        // A null result fails SetUp through the ASSERT below, so no test body runs without a Mac.
        mac = macsim::SimMac::makeTemporary();
        ASSERT_TRUE(mac);
        // Becoming current is what the simulated system services find. TearDown clears it again.
        macsim::SimMac::setCurrent(mac);
        // The identifier set here is the one ReadsTheMachineAtConstruction reads back through
        // bundleIdentifier().
        auto info = macsim::PropertyList::dict(
            {{macsim::SimBundle::identifierKey, macsim::PropertyList::text("example.quorvel.Quorvel")},
             {"CFBundleShortVersionString", macsim::PropertyList::text("1.4.2")}});
        ASSERT_TRUE(macsim::SimBundle::make(mac->sandbox(), bundlePath, info));
        // Paths handed to these files resolve inside the sandbox, under its mapping of the home
        // folder.
        files = std::make_shared<macsim::SimFiles>(mac->sandbox(),
                                                   mac->sandbox().macPath(mac->homeFolder().string()));
    }
    void TearDown() override {
        // The model is dropped before the Mac stops being current, so anything it does on release
        // still finds the simulated Mac.
        world.model.reset();
        macsim::SimMac::setCurrent(nullptr);
    }

    // Each call replaces world.model and system. PromptAnswersThatInstallNothing relies on this to
    // get a fresh model per case on the same Mac.
    std::shared_ptr<AppModel> make() {
        system = std::make_shared<MacAppSystem>(world.engineWorld, files,
                                                macsim::SimBundle::read(mac->sandbox(), bundlePath),
                                                application, activities);
        auto deps = world.dependencies();
        deps.system = system;
        deps.enginePlatform.reset(); // the Mac's adapters over the simulated laptop
        deps.lidSystem = nullptr;    // and its lid system
        // With both of these cleared, installing and removing the rule shows up as administrator
        // prompts on the simulated Mac, which the install test counts.
        deps.installRule = nullptr;
        deps.runPrivileged = nullptr;
        world.model = AppModel::make(std::move(deps));
        return world.model;
    }
    // The rule's Mac path is mapped to its place in the host sandbox, so this sees exactly what
    // the model wrote or deleted.
    bool ruleOnDisk() const { return std::filesystem::exists(mac->hostPath(AppModel::ruleFile)); }
    // The engine's keep-awake holds one assertion while running, so 1 means running and 0 means
    // released.
    std::size_t powerAssertions() const { return world.engineWorld.power->assertions().size(); }

    std::shared_ptr<macsim::SimMac> mac;
    std::shared_ptr<macsim::SimFiles> files;
    std::shared_ptr<macsim::SimSharedApplication> application =
        std::make_shared<macsim::SimSharedApplication>();
    std::shared_ptr<macsim::SimActivities> activities = std::make_shared<macsim::SimActivities>();
    std::shared_ptr<MacAppSystem> system;
    fixtures::AppModelWorld world;
};

TEST_F(AppModelOnMac, ReadsTheMachineAtConstruction) {
    auto model = make();
    // The default simulated hardware is a laptop, so both parts read as present.
    EXPECT_TRUE(world.logged("INFO Lid detection: clamshell state present, built-in battery present."));
    EXPECT_FALSE(model->lidRuleInstalled.get());
    EXPECT_TRUE(model->accessGranted.get());
    // readSleepDisabled reads the Mac each time: flipping the flag below changes the next answer
    // without a new model.
    EXPECT_EQ(system->readSleepDisabled(), false);
    mac->setSleepDisabled(true);
    EXPECT_EQ(system->readSleepDisabled(), true);
    // The bundle was made under /Applications, so the location comes out as applications.
    EXPECT_EQ(system->location(), AppLocation::applications);
    EXPECT_EQ(system->bundleIdentifier(), std::string("example.quorvel.Quorvel"));
}

TEST_F(AppModelOnMac, ADesktopHasNeitherClamshellNorBattery) {
    mac->setHardware(macsim::Hardware::desktop());
    make();
    EXPECT_TRUE(world.logged("INFO Lid detection: clamshell state absent, built-in battery absent."));
}

TEST_F(AppModelOnMac, AccessFollowsTheSession) {
    // Both checks are off, so access starts refused. Turning trust on alone is then enough once
    // refreshAccess reads the session again.
    world.engineWorld.session->setPostEventAccess(false);
    world.engineWorld.session->setTrusted(false);
    auto model = make();
    EXPECT_FALSE(model->accessGranted.get());
    model->requestAccess();
    EXPECT_EQ(world.engineWorld.session->accessRequests(), 1);
    world.engineWorld.session->setTrusted(true);
    model->refreshAccess();
    EXPECT_TRUE(model->accessGranted.get());
}

TEST_F(AppModelOnMac, TheRuleFileInTheSandboxCountsAsInstalled) {
    // The rule file exists before the model is made, because construction is where the model reads
    // it.
    std::filesystem::create_directories(mac->hostPath("/etc/sudoers.d"));
    std::ofstream(mac->hostPath(AppModel::ruleFile)) << "rule\n";
    auto model = make();
    EXPECT_TRUE(model->lidRuleInstalled.get());
}

TEST_F(AppModelOnMac, RunsTheEngineAndLeavesNothingBehindAtStop) {
    auto model = make();
    model->start();
    world.settle();
    EXPECT_EQ(powerAssertions(), 1u); // the engine's keep-awake
    EXPECT_EQ(application->appearance(), std::nullopt);
    model->setTheme(AppTheme::dark);
    EXPECT_EQ(application->appearance(), std::string(AppSystem::appearanceDarkAqua));
    EXPECT_EQ(world.engineWorld.workspaceNotifications->observerCount(MacAppSystem::didWakeNotice),
              2u); // the host's and the model's

    // Ten minutes pass so the engine's timers run before stop() is asked to tear them down.
    world.loop->advance(600);
    model->stop();
    world.settle();
    EXPECT_EQ(powerAssertions(), 0u);
    EXPECT_EQ(world.loop->pendingTimerCount(), 0u);
    EXPECT_TRUE(world.hotKeys->registrations().empty());
}

TEST_F(AppModelOnMac, TheWakeNoticeCatchesAPassedDeadline) {
    // Auto-off of 2 h, counted from start: the deadline is start + 7200 s. After 600 s awake and
    // 14400 s asleep, the clock is at start + 15000 s, well past it.
    AppSettings saved;
    saved.autoOffHours = 2;
    saved.installedAt = world.wallNow();
    world.writeSettings(saved);
    auto model = make();
    model->start();
    auto deadline = *model->settings->autoOffUntil;
    world.loop->advance(600);
    world.loop->simulateSleep(4 * 3600);
    // Only the posted wake notice lets the model see the passed deadline. It records the deadline
    // itself as the stop time, not the wake time.
    world.engineWorld.workspaceNotifications->post(MacAppSystem::didWakeNotice);
    EXPECT_FALSE(model->settings->enabled);
    EXPECT_EQ(model->settings->autoOffStoppedAt, deadline);
}

TEST_F(AppModelOnMac, TheHolderLineNamesARunningKeepAwakeApp) {
    // A running application with this identifier is reported by the name after its last dot once
    // the Mac's sleep is disabled.
    world.engineWorld.applications->add(
        macsim::SimApplication{777, std::string("com.if.Amphetamine"), {}, {}});
    auto model = make();
    mac->setSleepDisabled(true);
    EXPECT_EQ(model->lidHolder(), LidHolder::app("Amphetamine"));
}

TEST_F(AppModelOnMac, InstallsTheRuleSwitchesLidModeOnAndRemovesTheRule) {
    auto model = make();
    model->start();
    world.settle();
    // Collects every result the install callback reports, so a second or missing call would show.
    std::vector<bool> panel;

    model->installRuleAndStartLid([&](bool ok) { panel.push_back(ok); });
    EXPECT_TRUE(panel.empty()); // the prompt runs on a later turn of the main loop
    world.settle();

    EXPECT_EQ(panel, std::vector<bool>{true});
    EXPECT_TRUE(ruleOnDisk());
    EXPECT_TRUE(model->lidRuleInstalled.get());
    EXPECT_TRUE(world.logged("INFO The lid-mode rule is installed."));
    EXPECT_TRUE(model->settings->lidModeOn);
    EXPECT_TRUE(model->lidOn.get());
    // Sleep is disabled on the simulated Mac, not in a fake, so the privileged path really ran
    // under the new rule.
    EXPECT_TRUE(mac->sleepDisabled()); // through sudo and pmset under the new rule
    ASSERT_EQ(activities->activities().size(), 1u);
    EXPECT_EQ(activities->activities()[0].reason, "Lid mode safety checks");

    model->removeLidRule();
    world.settle();
    EXPECT_FALSE(ruleOnDisk());
    EXPECT_FALSE(model->lidRuleInstalled.get());
    EXPECT_TRUE(world.logged("INFO The lid-mode rule is removed."));
    EXPECT_FALSE(model->lidOn.get());
    EXPECT_FALSE(mac->sleepDisabled()); // switched back on before the rule went
    EXPECT_TRUE(activities->activities().empty());
    // One prompt to install and one to remove, in that order.
    ASSERT_EQ(mac->prompts().size(), 2u);
    EXPECT_EQ(mac->prompts()[1].prompt, LidRule::removalPrompt);
}

TEST_F(AppModelOnMac, QuittingWithLidModeOnSwitchesSleepBackOn) {
    auto model = make();
    model->start();
    model->installRuleAndStartLid(nullptr);
    world.settle();
    ASSERT_TRUE(mac->sleepDisabled());
    model->stop();
    EXPECT_FALSE(mac->sleepDisabled()); // stop() waited for lid mode's end
    world.settle();
    EXPECT_TRUE(activities->activities().empty());
    EXPECT_EQ(world.loop->pendingTimerCount(), 0u);
    EXPECT_EQ(powerAssertions(), 0u);
}

TEST_F(AppModelOnMac, PromptAnswersThatInstallNothing) {
    struct Case {
        macsim::PromptAnswer answer;
        std::optional<std::string> notice;
        std::size_t newLines;
    };
    // A cancel leaves no notice and no log line. A wrong password gives the retry notice and one
    // log line.
    const Case cases[] = {
        {macsim::PromptAnswer::cancel, std::nullopt, 0},
        {macsim::PromptAnswer::wrongPassword,
         std::string("The password wasn’t accepted. Turn lid mode on again to retry."), 1},
    };
    for (const auto& c : cases) {
        // The answer is set on the Mac before the model is made and applies to every prompt the
        // case raises.
        mac->setPromptAnswer(c.answer);
        auto model = make();
        // Work that follows construction is settled first, so before counts only the lines the
        // install attempt adds.
        world.settle();
        auto before = world.logLines().size();
        std::vector<bool> panel;
        model->installRuleAndStartLid([&](bool ok) { panel.push_back(ok); });
        world.settle();
        EXPECT_EQ(panel, std::vector<bool>{false});
        EXPECT_FALSE(ruleOnDisk());
        EXPECT_FALSE(model->lidRuleInstalled.get());
        EXPECT_EQ(model->notice.get(), c.notice);
        EXPECT_EQ(world.logLines().size(), before + c.newLines);
        EXPECT_FALSE(model->settings->lidModeOn);
    }
}

} // namespace
} // namespace quorvel
