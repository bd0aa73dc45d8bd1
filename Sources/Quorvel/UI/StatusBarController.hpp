#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Dispatch/RunLoop.hpp"
#include "Dispatch/Timer.hpp"
#include "MacSim/SimApplicationObject.hpp"
#include "MacSim/SimBundle.hpp"
#include "MacSim/SimLoginItems.hpp"
#include "MacSim/SimNotificationCenter.hpp"
#include "MacSim/SimWorkspace.hpp"
#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/App/Published.hpp"
#include "Quorvel/App/Updater.hpp"
#include "Quorvel/UI/AnnouncementCenter.hpp"
#include "Quorvel/UI/InterfaceServices.hpp"
#include "Quorvel/UI/MenuBarImages.hpp"
#include "QuorvelCore/Activity/EngineState.hpp"
#include "QuorvelCore/Support/Date.hpp"
#include "QuorvelCore/Support/MenuBarIconGate.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Windows/Menu.hpp"
#include "ViewKit/Windows/Popover.hpp"
#include "ViewKit/Windows/StatusBar.hpp"
#include "ViewKit/Windows/Window.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace quorvel {

class PopoverView;

/// The application's face in the menu bar and its windows: the status item with its icon, tooltip,
/// switch animation and menu; the popover under it; the settings, main and first-run windows and the
/// lid-mode permission panel, with the first run's access polling. It reads the model and the updater
/// and changes settings only through the model's operations. Made once, right after the model; lives
/// for the whole process. Main thread only.
class StatusBarController final : public viewkit::PopoverDelegate,
                                  public viewkit::WindowDelegate,
                                  public std::enable_shared_from_this<StatusBarController> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Services = InterfaceServices;

    static constexpr const char* settingsTitle = "Settings";
    static constexpr const char* windowTitle = "Quorvel";
    static constexpr double accessPollInterval = 1;
    static constexpr double accessPollTolerance = 0.1;
    static constexpr double switchOnDuration = 0.25;
    static constexpr double switchOffDuration = 0.16;

    /// Builds the controller and its popover and sets the model's two hooks, which hold it weakly.
    /// Shows nothing.
    static std::shared_ptr<StatusBarController> make(std::shared_ptr<AppModel> model, Services services);
    StatusBarController(Private, std::shared_ptr<AppModel> model, Services services);
    ~StatusBarController() override;
    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    /// The one-time set-up at launch, before the model starts: keyboard navigation, the popover's
    /// content, the observations of the model and the updater, and the status item when the setting
    /// wants it.
    void install();

    // Windows.

    /// Opens the first-run window unless the first run is done and access is granted.
    void showFirstRunIfNeeded();
    /// Closes the popover and brings the settings window forward (made the first time).
    void showSettings();
    /// The popover when there is a status item (an open one stays open), else the main window.
    void showMain();
    /// Closes the popover and brings the lid-mode permission panel forward, made anew after the last
    /// one ended.
    void showLidPanel();
    /// Shows the log file in the Finder, or its folder when there is no file yet.
    void showLog();

    // The status item's and the menu's actions.

    /// The status button was released: the menu for the right button or a Control-click, else the
    /// popover.
    void clicked();
    void togglePopover();
    /// Opens the status item's menu, built afresh, for this one click.
    void showMenu();
    void togglePause();
    void openMain() { showMain(); }
    void checkForUpdates();
    void quit();

    /// The status item's menu as it would open now.
    std::shared_ptr<viewkit::Menu> makeMenu();

    // Delegates.

    void popoverDidClose(viewkit::Popover& popover) override;
    void windowWillClose(viewkit::Window& window) override;

    // Inspection.

    const std::shared_ptr<viewkit::StatusItem>& statusItem() const { return item; }
    const std::shared_ptr<viewkit::Popover>& popover() const { return popoverObject; }
    const std::shared_ptr<viewkit::Window>& settingsWindow() const { return settings; }
    const std::shared_ptr<viewkit::Window>& mainWindow() const { return main; }
    const std::shared_ptr<viewkit::Window>& firstRunWindow() const { return firstRun; }
    const std::shared_ptr<viewkit::Window>& lidPanel() const { return lid; }
    const dispatch::Timer& accessTimer() const { return accessPoll; }
    const dispatch::Timer& animationTimer() const { return animation; }
    bool isAnimating() const { return animating; }
    /// The icon the button shows, with its accessibility description; none before the first drawing.
    const std::optional<MenuBarImage>& icon() const { return shownIcon; }
    /// How often the icon was drawn for a new look.
    std::size_t iconDraws() const { return draws; }
    Date startedAt() const { return startDate; }
    const std::shared_ptr<AnnouncementCenter>& announcements() const { return announcementCenter; }

private:
    struct Hosted;

    void render(const EngineSnapshot& snapshot);
    void postRedraw();
    void setIconVisible(bool visible);
    void playSwitch(bool on);
    void switchFrame();
    void showFrame(const MenuBarImage& image);
    void showFirstRun();
    void startAccessPolling();
    void closeLidPanel(const std::shared_ptr<viewkit::Window>& panel);
    void activate();
    /// The popover's content, for the popover or the main window.
    std::shared_ptr<PopoverView> makePopoverView();
    /// What the hosted views start from: the window server's text.
    viewkit::Environment environment() const;
    std::shared_ptr<viewkit::Window> makeWindow(viewkit::StyleMask style,
                                                std::shared_ptr<viewkit::HostingView> content);
    double iconScale() const;

    std::shared_ptr<AppModel> model;
    Services services;
    std::shared_ptr<dispatch::RunLoop> loop = services.mainLoop;
    std::shared_ptr<viewkit::WindowServer> server = services.windowServer;
    std::shared_ptr<Updater> updater = services.updater;

    std::shared_ptr<viewkit::StatusItem> item;
    std::shared_ptr<viewkit::Popover> popoverObject;
    std::shared_ptr<viewkit::Window> settings;
    std::shared_ptr<viewkit::Window> firstRun;
    std::shared_ptr<viewkit::Window> lid;
    std::shared_ptr<viewkit::Window> main;
    dispatch::Timer accessPoll;
    std::vector<Subscription> subscriptions;
    std::optional<viewkit::StatusBarButton::ObserverToken> appearanceObservation;
    MenuBarIconGate iconGate;
    Date startDate;
    dispatch::Timer animation;
    bool animating = false;

    std::vector<MenuBarImage> frames;
    std::size_t frameIndex = 0;
    std::optional<MenuBarImage> shownIcon;
    std::size_t draws = 0;
    std::optional<macsim::SimNotificationCenter::Token> displayOptionsObservation;
    std::shared_ptr<AnnouncementCenter> announcementCenter = std::make_shared<AnnouncementCenter>();
    /// The content of each window and of the popover, kept with what builds it.
    std::unique_ptr<Hosted> hosted;
};

} // namespace quorvel
