#pragma once

// A status-bar controller over a model of the test world, on a window server of the simulated laptop
// (1440 × 900 points at 2x) with the project's fonts, all on virtual time.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "MacSim/SimApplicationObject.hpp"
#include "MacSim/SimSharedApplication.hpp"
#include "MacSim/SimUpdateFramework.hpp"
#include "Quorvel/UI/ApplicationLink.hpp"
#include "Quorvel/UI/StatusBarController.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"
#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace quorvel::uitest {

struct StatusBarRig {
    enum class Updates { off, upToDate, found, checkingByHand };

    explicit StatusBarRig(std::filesystem::path images = QUORVEL_BUNDLE_RESOURCES)
        : images(std::move(images)) {
        linkApplication(*shared, server);
        server->followInput(world.engineWorld.input);
    }
    ~StatusBarRig() {
        controller.reset();
        world.settle();
    }
    StatusBarRig(const StatusBarRig&) = delete;
    StatusBarRig& operator=(const StatusBarRig&) = delete;

    /// Builds the model (from the settings written so far) and the controller.
    StatusBarController& make() {
        model = world.make();
        StatusBarController::Services services;
        services.mainLoop = world.loop;
        services.windowServer = server;
        services.application = application;
        services.updater = updater;
        services.resources = images;
        services.workspace = world.workspace;
        services.loginItems = world.loginItems;
        controller = StatusBarController::make(model, services);
        return *controller;
    }
    /// Builds and installs, and lets the posted redraws run.
    StatusBarController& install() {
        make();
        controller->install();
        world.settle();
        return *controller;
    }

    void setUpdates(Updates state) {
        if (state == Updates::off)
            return;
        updater->start(world.logCapture.log);
        if (state == Updates::upToDate)
            return;
        framework->scriptChecks({"2.0", std::nullopt});
        updater->controller()->updater().runScheduledCheck();
        // The owner comes for the update: the framework's session is open, the offer is taken.
        if (state == Updates::checkingByHand)
            updater->controller()->updater().checkForUpdates();
    }

    viewkit::StatusBarButton& button() { return *controller->statusItem()->button(); }
    /// The owner's hand on the Mac: clicks and keys as its input, which the window server follows.
    viewkit::OwnerHand owner() { return {*server, *world.engineWorld.input}; }
    /// Clicks the status item as the owner would, and lets posted work run.
    void clickItem(viewkit::MouseButton which = viewkit::MouseButton::left,
                   viewkit::Modifiers modifiers = {}) {
        owner().click(button().frame().center(), which, modifiers);
        world.settle();
    }
    void setSnapshot(EngineState state, ProblemReason problem = ProblemReason::none) {
        auto snapshot = model->snapshot.get();
        snapshot.state = state;
        snapshot.problem = problem;
        model->snapshot.set(snapshot);
    }
    void setSettings(const std::function<void(AppSettings&)>& change) {
        auto settings = model->settings.get();
        change(settings);
        model->settings.set(settings);
    }

    std::filesystem::path images;
    fixtures::AppModelWorld world;
    std::shared_ptr<viewkit::WindowServer> server = std::make_shared<viewkit::WindowServer>(
        world.loop, world.engineWorld.displays, world.engineWorld.workspaceNotifications, textSystem());
    std::shared_ptr<macsim::SimSharedApplication> shared = std::make_shared<macsim::SimSharedApplication>();
    std::shared_ptr<macsim::SimApplicationObject> application =
        std::make_shared<macsim::SimApplicationObject>(world.loop, shared);
    std::map<std::string, std::string> info{
        {macsim::SimUpdateFramework::feedAddressKey, "https://quorvel.example/a"},
        {macsim::SimUpdateFramework::publicKeyKey, "key"}};
    std::shared_ptr<macsim::SimUpdateFramework> framework =
        std::make_shared<macsim::SimUpdateFramework>(simtest::applicationBundle(info), nullptr);
    std::shared_ptr<Updater> updater =
        Updater::make(world.loop, framework, Updater::Bundle{"example.quorvel.Quorvel", info, "1.0"},
                      AppLocation::applications);
    std::shared_ptr<AppModel> model;
    std::shared_ptr<StatusBarController> controller;
};

} // namespace quorvel::uitest
