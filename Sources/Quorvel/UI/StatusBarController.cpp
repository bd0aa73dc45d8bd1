#include "Quorvel/UI/StatusBarController.hpp"

#include "QuorvelCore/Support/ProductName.hpp"

namespace quorvel {

namespace {

constexpr double accessPollInterval = 1;
// The poll may wait for the engine's next step, which comes at least once a second, so that the two
// share one wake-up; the window still sees a change of access within about a second.
constexpr double accessPollTolerance = 1;

} // namespace

std::shared_ptr<StatusBarController>
StatusBarController::make(std::shared_ptr<AppModel> model, std::shared_ptr<Updater> updater,
                          std::shared_ptr<macsim::SimApplicationObject> application,
                          std::shared_ptr<dispatch::RunLoop> mainLoop, std::FILE* screen) {
    auto controller = std::make_shared<StatusBarController>(
        Private{}, model, std::move(updater), std::move(application), std::move(mainLoop), screen);
    std::weak_ptr<StatusBarController> weak = controller;
    model->onNeedsLidPanel = [weak] {
        if (auto self = weak.lock())
            self->showLidPanel();
    };
    model->onShortcutWhileHidden = [weak] {
        if (auto self = weak.lock())
            self->showMain();
    };
    return controller;
}

StatusBarController::StatusBarController(Private, std::shared_ptr<AppModel> model,
                                         std::shared_ptr<Updater> updater,
                                         std::shared_ptr<macsim::SimApplicationObject> application,
                                         std::shared_ptr<dispatch::RunLoop> mainLoop, std::FILE* screen)
    : model(std::move(model)), sharedUpdater(std::move(updater)), application(std::move(application)),
      loop(std::move(mainLoop)), screen(screen), startDate(loop->wallNow()) {
    loop->assertMainThread();
}

void StatusBarController::install() {
    loop->assertMainThread();
    std::weak_ptr<StatusBarController> weak = weak_from_this();
    iconSwitch = model->settings.subscribe([weak](const AppSettings& settings) {
        if (auto self = weak.lock())
            self->setStatusItem(settings.showMenuBarIcon);
    });
    setStatusItem(model->settings->showMenuBarIcon);
}

void StatusBarController::setStatusItem(bool on) {
    if (on == statusItem)
        return;
    if (!on)
        closePopover();
    statusItem = on;
    show(on ? "Status item shown." : "Status item removed.");
}

void StatusBarController::showFirstRunIfNeeded() {
    loop->assertMainThread();
    if (model->settings->firstRunDone && model->accessGranted.get())
        return;
    application->activate(true);
    if (!firstRunShown) {
        firstRunShown = true;
        show("First-run window shown.");
    }
    model->firstRunOpen.set(true);
    std::weak_ptr<AppModel> weakModel = model;
    accessTimer.invalidate();
    accessTimer = loop->scheduleRepeating(
        accessPollInterval,
        [weakModel] {
            if (auto owner = weakModel.lock())
                owner->refreshAccess();
        },
        accessPollTolerance);
}

void StatusBarController::closeFirstRun() {
    loop->assertMainThread();
    if (!firstRunShown)
        return;
    firstRunShown = false;
    show("First-run window closed.");
    model->firstRunOpen.set(false);
    accessTimer.invalidate();
    if (model->markFirstRunDone() && statusItem && !popoverShown)
        openPopover();
}

void StatusBarController::showSettings() {
    loop->assertMainThread();
    closePopover();
    settingsShown = true;
    application->activate(true);
    show("Settings window shown.");
}

void StatusBarController::showMain() {
    loop->assertMainThread();
    if (statusItem) {
        if (!popoverShown)
            openPopover();
        return;
    }
    mainWindowMade = true;
    model->popoverOpened();
    application->activate(true);
    show(std::string(productDisplayName) + " window shown.");
}

void StatusBarController::togglePopover() {
    loop->assertMainThread();
    if (popoverShown)
        closePopover();
    else if (statusItem)
        openPopover();
}

void StatusBarController::openPopover() {
    popoverShown = true;
    show("Popover shown.");
    model->refreshAccess();
    model->popoverOpened();
}

void StatusBarController::closePopover() {
    if (!popoverShown)
        return;
    popoverShown = false;
    show("Popover closed.");
    popoverDidClose();
}

void StatusBarController::popoverDidClose() {
    model->surfaceCloses.set(model->surfaceCloses.get() + 1);
}

void StatusBarController::windowWillClose() {
    loop->assertMainThread();
    if (mainWindowMade)
        model->surfaceCloses.set(model->surfaceCloses.get() + 1);
}

void StatusBarController::showLidPanel() {
    loop->assertMainThread();
    closePopover();
    application->activate(true);
    if (lidPanelShown)
        return;
    lidPanelShown = true;
    show("Lid-mode panel shown.");
}

void StatusBarController::cancelLidPanel() {
    loop->assertMainThread();
    closeLidPanel();
}

void StatusBarController::proceedLidPanel() {
    loop->assertMainThread();
    if (!lidPanelShown)
        return;
    std::weak_ptr<StatusBarController> weak = weak_from_this();
    model->installRuleAndStartLid([weak](bool) {
        if (auto self = weak.lock())
            self->closeLidPanel();
    });
}

void StatusBarController::closeLidPanel() {
    if (!lidPanelShown)
        return;
    lidPanelShown = false;
    show("Lid-mode panel closed.");
}

void StatusBarController::show(const std::string& what) {
    surfaces.push_back(what);
    if (screen) {
        std::fprintf(screen, "Interface: %s\n", what.c_str());
        std::fflush(screen);
    }
}

} // namespace quorvel
