#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Dispatch/RunLoop.hpp"
#include "Dispatch/Timer.hpp"
#include "MacSim/SimApplicationObject.hpp"
#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/App/Published.hpp"
#include "Quorvel/App/Updater.hpp"
#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// The status item, its popover and the application's windows, as the start-up code and the model
/// reach them. This build draws none of them: each surface that would appear or go is written as one
/// line to the screen stream ("Interface: Popover shown.") and kept in `shown()`, and the owner's
/// actions on the windows are operations a test can call. Main thread only.
class StatusBarController : public std::enable_shared_from_this<StatusBarController> {
    struct Private {
        explicit Private() = default;
    };

public:
    /// Builds the controller (no status item, no window) and sets the model's two hooks, which hold
    /// it weakly. Shows nothing.
    static std::shared_ptr<StatusBarController>
    make(std::shared_ptr<AppModel> model, std::shared_ptr<Updater> updater,
         std::shared_ptr<macsim::SimApplicationObject> application,
         std::shared_ptr<dispatch::RunLoop> mainLoop, std::FILE* screen = stdout);
    StatusBarController(Private, std::shared_ptr<AppModel> model, std::shared_ptr<Updater> updater,
                        std::shared_ptr<macsim::SimApplicationObject> application,
                        std::shared_ptr<dispatch::RunLoop> mainLoop, std::FILE* screen);
    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    /// Follows the settings' menu-bar icon switch: the status item exists exactly while it is on.
    void install();
    /// Opens the first-run window unless the first run is done and access is granted.
    void showFirstRunIfNeeded();
    void showSettings();
    /// The popover when a status item exists, else the main window.
    void showMain();
    void togglePopover();
    void showLidPanel();
    void popoverDidClose();
    /// The main window closes.
    void windowWillClose();

    // What the owner does with the windows.

    void closeFirstRun();
    void cancelLidPanel();
    void proceedLidPanel();

    bool hasStatusItem() const { return statusItem; }
    bool isPopoverShown() const { return popoverShown; }
    bool isFirstRunOpen() const { return firstRunShown; }
    bool isSettingsShown() const { return settingsShown; }
    bool hasMainWindow() const { return mainWindowMade; }
    bool isLidPanelOpen() const { return lidPanelShown; }
    bool isAccessPolling() const { return accessTimer.isValid(); }
    Date startedAt() const { return startDate; }
    const std::shared_ptr<Updater>& updater() const { return sharedUpdater; }
    /// What appeared and went, in order.
    const std::vector<std::string>& shown() const { return surfaces; }

private:
    void setStatusItem(bool on);
    void openPopover();
    void closePopover();
    void closeLidPanel();
    void show(const std::string& what);

    std::shared_ptr<AppModel> model;
    std::shared_ptr<Updater> sharedUpdater;
    std::shared_ptr<macsim::SimApplicationObject> application;
    std::shared_ptr<dispatch::RunLoop> loop;
    std::FILE* screen = nullptr;
    Date startDate;

    bool statusItem = false;
    bool popoverShown = false;
    bool firstRunShown = false;
    bool settingsShown = false;
    bool mainWindowMade = false;
    bool lidPanelShown = false;
    dispatch::Timer accessTimer;
    Subscription iconSwitch;
    std::vector<std::string> surfaces;
};

} // namespace quorvel
