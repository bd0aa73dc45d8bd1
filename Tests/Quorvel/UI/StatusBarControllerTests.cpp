#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MacSim/SimApplicationObject.hpp"
#include "MacSim/SimUpdateFramework.hpp"
#include "Quorvel/UI/StatusBarController.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"

namespace {

using namespace quorvel;
using Lines = std::vector<std::string>;

class StatusBarControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        model = world.make();
        controller = StatusBarController::make(model, updater, application, world.loop, nullptr);
    }

    fixtures::AppModelWorld world;
    std::shared_ptr<AppModel> model;
    std::shared_ptr<macsim::SimApplicationObject> application =
        std::make_shared<macsim::SimApplicationObject>(world.loop, nullptr);
    std::shared_ptr<Updater> updater = Updater::make(
        world.loop, std::make_shared<macsim::SimUpdateFramework>(std::map<std::string, std::string>{}),
        Updater::Bundle{}, AppLocation::applications);
    std::shared_ptr<StatusBarController> controller;
};

TEST_F(StatusBarControllerTest, BuildingShowsNothingAndTheHooksLetGoWithTheController) {
    EXPECT_FALSE(controller->hasStatusItem());
    EXPECT_TRUE(controller->shown().empty());
    EXPECT_EQ(controller->updater(), updater);

    model->onNeedsLidPanel();
    EXPECT_EQ(controller->shown(), Lines{"Lid-mode panel shown."});
    controller.reset();
    model->onNeedsLidPanel();
    model->onShortcutWhileHidden();
}

TEST_F(StatusBarControllerTest, TheStatusItemFollowsTheMenuBarIconSetting) {
    controller->install();
    EXPECT_TRUE(controller->hasStatusItem());
    controller->togglePopover();
    model->setShowMenuBarIcon(false);
    EXPECT_FALSE(controller->hasStatusItem());
    EXPECT_FALSE(controller->isPopoverShown());
    EXPECT_EQ(model->surfaceCloses.get(), 1);
    model->setShowMenuBarIcon(true);
    EXPECT_EQ(controller->shown(), (Lines{"Status item shown.", "Popover shown.", "Popover closed.",
                                          "Status item removed.", "Status item shown."}));
}

TEST_F(StatusBarControllerTest, ShowMainOpensThePopoverOrTheMainWindow) {
    controller->install();
    controller->showMain();
    controller->showMain(); // an open popover stays open
    EXPECT_TRUE(controller->isPopoverShown());
    EXPECT_EQ(controller->shown(), (Lines{"Status item shown.", "Popover shown."}));

    model->setShowMenuBarIcon(false);
    controller->showMain();
    EXPECT_TRUE(controller->hasMainWindow());
    EXPECT_TRUE(application->isActive());
    EXPECT_EQ(controller->shown().back(), "Quorvel window shown.");
    const auto closes = model->surfaceCloses.get();
    controller->windowWillClose();
    EXPECT_EQ(model->surfaceCloses.get(), closes + 1);
}

TEST_F(StatusBarControllerTest, SettingsCloseThePopoverFirst) {
    controller->install();
    controller->togglePopover();
    controller->showSettings();
    EXPECT_FALSE(controller->isPopoverShown());
    EXPECT_TRUE(controller->isSettingsShown());
    EXPECT_EQ(controller->shown(),
              (Lines{"Status item shown.", "Popover shown.", "Popover closed.", "Settings window shown."}));
}

TEST_F(StatusBarControllerTest, TheFirstRunPollsAccessUntilItCloses) {
    world.system->postEventAccess = false;
    world.system->trusted = false;
    model->refreshAccess();
    controller->install();
    controller->showFirstRunIfNeeded();
    EXPECT_TRUE(controller->isFirstRunOpen());
    EXPECT_TRUE(model->firstRunOpen.get());
    EXPECT_TRUE(controller->isAccessPolling());

    world.system->postEventAccess = true;
    world.system->trusted = true;
    world.loop->advance(1);
    EXPECT_TRUE(model->accessGranted.get());

    controller->closeFirstRun();
    EXPECT_FALSE(controller->isFirstRunOpen());
    EXPECT_FALSE(model->firstRunOpen.get());
    EXPECT_FALSE(controller->isAccessPolling());
    EXPECT_TRUE(model->settings->firstRunDone);

    // Done and granted: the next launch shows no first run.
    controller->showFirstRunIfNeeded();
    EXPECT_FALSE(controller->isFirstRunOpen());
}

TEST_F(StatusBarControllerTest, TheLidPanelIsMadeOnceAndClosesAfterTheInstallation) {
    controller->install();
    controller->togglePopover();
    controller->showLidPanel();
    controller->showLidPanel();
    EXPECT_FALSE(controller->isPopoverShown());
    EXPECT_TRUE(controller->isLidPanelOpen());

    controller->proceedLidPanel();
    EXPECT_TRUE(controller->isLidPanelOpen()); // while the password prompt is up
    world.settle();
    EXPECT_EQ(world.installPrompts, 1);
    EXPECT_FALSE(controller->isLidPanelOpen());

    controller->showLidPanel();
    controller->cancelLidPanel();
    EXPECT_EQ(std::count(controller->shown().begin(), controller->shown().end(), "Lid-mode panel shown."), 2);
    EXPECT_FALSE(controller->isLidPanelOpen());
}

} // namespace
