// The application model on the simulated Mac: its own system calls through MacAppSystem (the sandbox's
// files, the root power domain, the power sources, the process activities) and the sudoers rule
// installed and removed through the administrator prompt.

#include <gtest/gtest.h>

#include "MacSim/SimMac.hpp"
#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/App/MacAppSystem.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"

namespace quorvel {
namespace {

class AppModelOnMac : public ::testing::Test {
protected:
    void SetUp() override {
        mac = macsim::SimMac::makeTemporary();
        ASSERT_TRUE(mac);
        macsim::SimMac::setCurrent(mac);
    }
    void TearDown() override {
        world.model.reset();
        macsim::SimMac::setCurrent(nullptr);
    }

    std::shared_ptr<AppModel> make() {
        auto deps = world.dependencies();
        deps.system = system;
        deps.installRule = nullptr;
        deps.runPrivileged = nullptr;
        world.model = AppModel::make(std::move(deps));
        return world.model;
    }
    bool ruleOnDisk() const { return std::filesystem::exists(mac->hostPath(AppModel::ruleFile)); }

    std::shared_ptr<macsim::SimMac> mac;
    std::shared_ptr<MacAppSystem> system = std::make_shared<MacAppSystem>();
    fixtures::AppModelWorld world;
};

TEST_F(AppModelOnMac, ReadsTheMachineAtConstruction) {
    auto model = make();
    EXPECT_TRUE(world.logged("INFO Lid detection: clamshell state present, built-in battery present."));
    EXPECT_FALSE(model->lidRuleInstalled.get());
    EXPECT_EQ(system->readSleepDisabled(), false);
    mac->setSleepDisabled(true);
    EXPECT_EQ(system->readSleepDisabled(), true);
}

TEST_F(AppModelOnMac, ADesktopHasNeitherClamshellNorBattery) {
    mac->setHardware(macsim::Hardware::desktop());
    make();
    EXPECT_TRUE(world.logged("INFO Lid detection: clamshell state absent, built-in battery absent."));
}

TEST_F(AppModelOnMac, TheRuleFileInTheSandboxCountsAsInstalled) {
    std::filesystem::create_directories(mac->hostPath("/etc/sudoers.d"));
    std::ofstream(mac->hostPath(AppModel::ruleFile)) << "rule\n";
    auto model = make();
    EXPECT_TRUE(model->lidRuleInstalled.get());
}

TEST_F(AppModelOnMac, InstallsTheRuleSwitchesLidModeOnAndRemovesTheRule) {
    auto model = make();
    model->start();
    world.settle();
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
    ASSERT_EQ(system->activities()->activities().size(), 1u);
    EXPECT_EQ(system->activities()->activities()[0].reason, "Lid mode safety checks");

    model->removeLidRule();
    world.settle();
    EXPECT_FALSE(ruleOnDisk());
    EXPECT_FALSE(model->lidRuleInstalled.get());
    EXPECT_TRUE(world.logged("INFO The lid-mode rule is removed."));
    EXPECT_FALSE(model->lidOn.get());
    EXPECT_TRUE(system->activities()->activities().empty());
    ASSERT_EQ(mac->prompts().size(), 2u);
    EXPECT_EQ(mac->prompts()[1].prompt, LidRule::removalPrompt);
}

TEST_F(AppModelOnMac, PromptAnswersThatInstallNothing) {
    struct Case {
        macsim::PromptAnswer answer;
        std::optional<std::string> notice;
        std::size_t newLines;
    };
    const Case cases[] = {
        {macsim::PromptAnswer::cancel, std::nullopt, 0},
        {macsim::PromptAnswer::wrongPassword,
         std::string("The password wasn’t accepted. Turn lid mode on again to retry."), 1},
    };
    for (const auto& c : cases) {
        mac->setPromptAnswer(c.answer);
        auto model = make();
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
