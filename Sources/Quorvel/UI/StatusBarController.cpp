/*
 * Drives the menu-bar presence of the application: the status icon and its switch animation, the
 * popover, a right-click menu, and lazily built settings, main, first-run and lid-panel windows,
 * all over one shared model. `make` builds the controller under shared ownership and routes two
 * model requests to it; `install` then sets up the popover and subscribes to the model, settings,
 * updater and display options, each change either rendering at once or posting a render for a
 * later loop turn. Rendering reads the model's current state, skips while an animation runs, and
 * passes the full look through `iconGate` before touching the button. Callbacks that reach back
 * into the controller hold it weakly, so once it is destroyed they do nothing.
 */
#include "Quorvel/UI/StatusBarController.hpp"

#include <array>
#include <string>
#include <system_error>
#include <utility>

#include "Quorvel/UI/FirstRunView.hpp"
#include "Quorvel/UI/KeyboardNavigation.hpp"
#include "Quorvel/UI/LidPanelView.hpp"
#include "Quorvel/UI/PopoverView.hpp"
#include "Quorvel/UI/SettingsView.hpp"
#include "QuorvelCore/Support/Presentation.hpp"

namespace quorvel {

using viewkit::EventMask;
using viewkit::EventType;
using viewkit::StyleMask;

namespace {

// During the first run, `render` shows this icon and tooltip in place of the engine's own when the
// only problem is missing accessibility access.
constexpr const char* activeIcon = "menubar-on";
constexpr const char* activeTooltip = "Quorvel \u2014 Active";
// Appended to the tooltip, in this order, when lid mode is on and when an update is available.
constexpr const char* lidLine = "\nKeep awake with lid closed: on";
constexpr const char* updateLine = "\nUpdate available: ";
// Frames of the switch animation; each is shown for the animation's duration divided by the frame
// count.
constexpr std::array<const char*, 3> switchOnFrames{"menubar-anim-on-1", "menubar-anim-on-2",
                                                    "menubar-anim-on-3"};
constexpr std::array<const char*, 2> switchOffFrames{"menubar-anim-off-1", "menubar-anim-off-2"};

/// The shortcut's modifiers, which the menu's Pause item shows beside its "m".
std::optional<viewkit::Modifiers> shortcutModifiers(ShortcutChoice shortcut) {
    // `none` falls through to no modifiers, and the menu's Pause item then gets no key equivalent.
    switch (shortcut) {
    case ShortcutChoice::optionShiftM:
        return viewkit::Modifiers{.shift = true, .option = true};
    case ShortcutChoice::controlOptionM:
        return viewkit::Modifiers{.control = true, .option = true};
    case ShortcutChoice::controlOptionCommandM:
        return viewkit::Modifiers{.control = true, .option = true, .command = true};
    case ShortcutChoice::none:
        break;
    }
    return std::nullopt;
}

} // namespace

/// What the popover and each window show, kept with the objects that build it.
struct StatusBarController::Hosted {
    // `popover` and `main` are both popover views: `main` fills the stand-alone window used when
    // there is no status icon.
    std::shared_ptr<PopoverView> popover;
    std::shared_ptr<PopoverView> main;
    std::shared_ptr<SettingsView> settings;
    std::shared_ptr<FirstRunView> firstRun;
    std::shared_ptr<LidPanelView> lid;
};

namespace {

/// A hosting view that builds `content`'s body and builds it again whenever the content asks.
template <class Content>
std::shared_ptr<viewkit::HostingView> hosting(const std::shared_ptr<dispatch::RunLoop>& loop,
                                              viewkit::Environment environment,
                                              const std::shared_ptr<Content>& content) {
    // The view's builder holds the content strongly, while the content's rebuild hook holds the
    // view only weakly, so the two never keep each other alive.
    auto view = std::make_shared<viewkit::HostingView>(
        loop, [content] { return content->body(); }, std::move(environment));
    // Replaces any rebuild hook the content had before, so each content should be hosted by one
    // view.
    content->onNeedsRebuild = [weak = std::weak_ptr(view)] {
        if (auto hosted = weak.lock())
            hosted->setNeedsRebuild();
    };
    return view;
}

} // namespace

// Construction goes through the `Private` token, so controllers come only from here, already owned
// by a `shared_ptr`; that ownership is what `weak_from_this` in `install` and the other methods
// needs.
std::shared_ptr<StatusBarController> StatusBarController::make(std::shared_ptr<AppModel> model,
                                                               Services services) {
    auto controller = std::make_shared<StatusBarController>(Private{}, model, std::move(services));
    std::weak_ptr<StatusBarController> weak = controller;
    // A model asking for the lid panel, or a shortcut pressed while no icon is shown, reaches the
    // controller only while it is alive.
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

// `startDate` is fixed once here and handed to the first-run view.
StatusBarController::StatusBarController(Private, std::shared_ptr<AppModel> appModel, Services platform)
    : model(std::move(appModel)), services(std::move(platform)),
      popoverObject(std::make_shared<viewkit::Popover>(*server)), startDate(loop->wallNow()),
      hosted(std::make_unique<Hosted>()) {
    loop->assertMainThread();
}

// Removing the icon also closes the popover and drops the appearance observer; the windows are
// then taken off screen.
StatusBarController::~StatusBarController() {
    if (displayOptionsObservation)
        server->workspaceNotifications()->removeObserver(*displayOptionsObservation);
    setIconVisible(false);
    for (const auto& window : {settings, main, firstRun, lid}) {
        if (window)
            window->orderOut();
    }
}

// Set-up.

void StatusBarController::install() {
    loop->assertMainThread();
    std::weak_ptr<StatusBarController> weak = weak_from_this();

    // 1. Keyboard navigation.
    KeyboardNavigation::shared().install(*server);

    // 2. The popover.
    popoverObject->setBehavior(viewkit::Popover::Behavior::transient);
    // The popover reports its closing back through `popoverDidClose`, held weakly as its delegate.
    popoverObject->setAnimates(true);
    popoverObject->delegate = weak;
    hosted->popover = makePopoverView();
    popoverObject->setContentView(hosting(loop, environment(), hosted->popover));

    // 3. The observations, in order.
    subscriptions.push_back(model->snapshot.subscribe([weak](const EngineSnapshot& snapshot) {
        if (auto self = weak.lock())
            self->render(snapshot);
    }));
    render(model->snapshot.get());

    // The last seen `enabled` value lives in a shared flag so that only a real change of it plays
    // the switch animation; saving any other setting leaves the flag equal and returns early.
    auto enabled = std::make_shared<bool>(model->settings->enabled);
    subscriptions.push_back(model->settings.subscribe([weak, enabled](const AppSettings& value) {
        if (value.enabled == *enabled)
            return;
        *enabled = value.enabled;
        if (auto self = weak.lock())
            self->playSwitch(value.enabled);
    }));

    // Generic so the one lambda serves subscriptions of any value type; it posts rather than
    // renders, so several changes in one turn each draw the latest state.
    auto redraw = [weak](const auto&) {
        if (auto self = weak.lock())
            self->postRedraw();
    };
    subscriptions.push_back(model->firstRunOpen.subscribe(redraw));
    subscriptions.push_back(model->accessGranted.subscribe(redraw));
    postRedraw();

    // Same pattern as `enabled`: a republished but unchanged `lidOn` causes no redraw.
    auto lidOn = std::make_shared<bool>(model->lidOn.get());
    subscriptions.push_back(model->lidOn.subscribe([weak, lidOn](bool value) {
        if (value == *lidOn)
            return;
        *lidOn = value;
        if (auto self = weak.lock())
            self->postRedraw();
    }));

    // Update availability changes both the dot on the icon and the tooltip line.
    subscriptions.push_back(updater->subscribe([weak] {
        if (auto self = weak.lock())
            self->postRedraw();
    }));

    // The token is kept so the destructor can remove this observer; contrast changes alter the
    // tinted icon.
    displayOptionsObservation = server->workspaceNotifications()->addObserver(
        viewkit::WindowServer::accessibilityDisplayOptionsDidChangeNotification, std::nullopt,
        [weak](const macsim::SimNotification&) {
            if (auto self = weak.lock())
                self->postRedraw();
        });

    // The icon is shown or hidden once now, then only when `showMenuBarIcon` really changes.
    auto iconShown = std::make_shared<bool>(model->settings->showMenuBarIcon);
    setIconVisible(*iconShown);
    subscriptions.push_back(model->settings.subscribe([weak, iconShown](const AppSettings& value) {
        if (value.showMenuBarIcon == *iconShown)
            return;
        *iconShown = value.showMenuBarIcon;
        if (auto self = weak.lock())
            self->setIconVisible(value.showMenuBarIcon);
    }));

    auto granted = std::make_shared<bool>(model->accessGranted.get());
    // Once access is granted while a first-run window exists, polling for access stops; the call
    // below applies this to the current value.
    auto accessChanged = [weak](bool value) {
        auto self = weak.lock();
        if (self && value && self->firstRun)
            self->accessPoll.invalidate();
    };
    accessChanged(*granted);
    subscriptions.push_back(model->accessGranted.subscribe([granted, accessChanged](bool value) {
        if (value == *granted)
            return;
        *granted = value;
        accessChanged(value);
    }));
}

// The status icon.

void StatusBarController::postRedraw() {
    // The render runs on a later turn and reads the snapshot then, not when the redraw was
    // requested.
    std::weak_ptr<StatusBarController> weak = weak_from_this();
    loop->post([weak] {
        if (auto self = weak.lock())
            self->render(self->model->snapshot.get());
    });
}

// Falls back to a scale of 2 when there is no main screen.
double StatusBarController::iconScale() const {
    auto screen = server->mainScreen();
    return screen ? screen->backingScale : 2;
}

// Nothing is drawn without a button or during the switch animation; `switchFrame` renders once the
// animation ends.
void StatusBarController::render(const EngineSnapshot& snapshot) {
    viewkit::StatusBarButton* button = item ? item->button() : nullptr;
    if (!button || animating)
        return;

    // Name and tooltip come from the snapshot, then may be overridden for the first run and
    // extended for lid mode and updates.
    std::string name = Presentation::iconName(snapshot);
    std::string tooltip = Presentation::tooltip(snapshot);
    // While the first run asks for access, the missing access is its subject, not a problem.
    if (model->firstRunOpen.get() && !model->accessGranted.get() &&
        snapshot.problem == ProblemReason::accessibilityMissing) {
        name = activeIcon;
        tooltip = activeTooltip;
    }
    bool lidOn = model->lidOn.get();
    bool update = updater->updateAvailable();
    if (lidOn)
        tooltip += lidLine;
    if (update)
        tooltip += updateLine + updater->availableVersion().value_or("");
    bool dark = button->effectiveAppearance() == viewkit::Appearance::dark;
    bool increasedContrast = server->increaseContrast();

    // The look holds every input that changes the image or tooltip; when the gate does not admit
    // it, the button is left as it is and `draws` is not counted.
    if (!iconGate.admit(MenuBarIconLook{name, lidOn, update, dark, increasedContrast, tooltip}))
        return;
    // Steps run in order template, update dot, lid tint; a step that yields no image leaves none,
    // and the button's image is then cleared below while the tooltip is still set.
    auto image = MenuBarImages::templateImage(services.resources, name, true);
    if (image && update)
        image = MenuBarImages::withUpdateDot(*image);
    if (image && lidOn)
        image = MenuBarImages::lidTinted(*image, dark, increasedContrast);
    if (image)
        image->accessibilityDescription = tooltip;

    // The bitmap matches the current backing scale; without one the button's image is cleared.
    const viewkit::Image* bitmap = image ? image->representation(iconScale()) : nullptr;
    button->setImage(bitmap ? std::optional(*bitmap) : std::nullopt, image && image->isTemplate);
    button->setToolTip(tooltip);
    button->setAccessibilityLabel(tooltip);
    shownIcon = std::move(image);
    // Counts renders that actually reached the button.
    ++draws;
}

void StatusBarController::setIconVisible(bool visible) {
    // Showing an already shown icon, or hiding an absent one, does nothing.
    if (visible) {
        if (item)
            return;
        item = server->statusBar().statusItem(viewkit::StatusBar::squareLength);
        viewkit::StatusBarButton* button = item->button();
        if (!button)
            return;
        std::weak_ptr<StatusBarController> weak = weak_from_this();
        button->action = [weak] {
            if (auto self = weak.lock())
                self->clicked();
        };
        // Both mouse buttons trigger the action so that `clicked` can tell them apart by the
        // current event.
        button->sendActionOn(EventMask::of(EventType::leftMouseUp) | EventMask::of(EventType::rightMouseUp));
        iconGate.reset();
        // A light or dark appearance change posts a redraw, since the tint depends on it.
        appearanceObservation = button->addAppearanceObserver([weak](viewkit::Appearance) {
            if (auto self = weak.lock())
                self->postRedraw();
        });
        render(model->snapshot.get());
        return;
    }
    if (!item)
        return;
    // The popover is anchored to the button, so it is closed before the item goes.
    popoverObject->close();
    if (viewkit::StatusBarButton* button = item->button(); button && appearanceObservation)
        button->removeAppearanceObserver(*appearanceObservation);
    appearanceObservation.reset();
    server->statusBar().removeStatusItem(item);
    item.reset();
}

// No animation without a button or when the system asks for reduced motion; the icon then changes
// at the next render.
void StatusBarController::playSwitch(bool on) {
    if (!item || !item->button() || server->reduceMotion())
        return;
    std::vector<MenuBarImage> loaded;
    // Stops at the first frame that fails to load.
    auto load = [&](const auto& names) {
        for (const char* name : names) {
            auto image = MenuBarImages::templateImage(services.resources, name, false);
            if (!image)
                return false;
            loaded.push_back(std::move(*image));
        }
        return true;
    };
    // Without every frame the icon simply changes with the next render.
    if (!(on ? load(switchOnFrames) : load(switchOffFrames)))
        return;

    // A second toggle during an animation cancels the first and restarts from frame 0.
    animation.invalidate();
    animating = true;
    iconGate.reset();
    frames = std::move(loaded);
    frameIndex = 0;
    showFrame(frames.front());
    // With the three on frames, frame 0 shows at once, frame 1 at a third of `switchOnDuration`,
    // frame 2 at two thirds, and the tick at the full duration finds index 3 past the end and
    // renders.
    double interval = (on ? switchOnDuration : switchOffDuration) / static_cast<double>(frames.size());
    std::weak_ptr<StatusBarController> weak = weak_from_this();
    animation = loop->scheduleRepeating(interval, [weak] {
        if (auto self = weak.lock())
            self->switchFrame();
    });
}

// Also ends early when the icon was removed mid-animation.
void StatusBarController::switchFrame() {
    ++frameIndex;
    if (frameIndex < frames.size() && item && item->button()) {
        showFrame(frames[frameIndex]);
        return;
    }
    animation.invalidate();
    animating = false;
    render(model->snapshot.get());
}

// Callers check that the item and its button exist before this dereferences them.
void StatusBarController::showFrame(const MenuBarImage& image) {
    const viewkit::Image* bitmap = image.representation(iconScale());
    item->button()->setImage(bitmap ? std::optional(*bitmap) : std::nullopt, image.isTemplate);
    shownIcon = image;
}

// Clicks, the popover and the menu.

void StatusBarController::clicked() {
    loop->assertMainThread();
    const auto& event = server->currentEvent();
    if (!event)
        return;
    // A right click or a control-click opens the menu; any other click toggles the popover.
    if (event->type == EventType::rightMouseUp || event->modifiers.control)
        showMenu();
    else
        togglePopover();
}

void StatusBarController::activate() {
    services.application->activate(true);
}

void StatusBarController::togglePopover() {
    loop->assertMainThread();
    viewkit::StatusBarButton* button = item ? item->button() : nullptr;
    if (!button)
        return;
    if (popoverObject->isShown()) {
        popoverObject->close();
        return;
    }
    // Access is refreshed before opening so the popover does not show a stale access state.
    model->refreshAccess();
    model->popoverOpened();
    KeyboardNavigation::shared().active.set(false);
    activate();
    // Anchored to the button's bounds on its `minY` edge and made key so it takes keyboard input.
    popoverObject->show(button->bounds(), *button, viewkit::RectEdge::minY);
    popoverObject->window()->makeKey();
}

// Built fresh for each menu click, so titles and enabled items reflect the state at that moment.
std::shared_ptr<viewkit::Menu> StatusBarController::makeMenu() {
    std::weak_ptr<StatusBarController> weak = weak_from_this();
    auto action = [weak](void (StatusBarController::*operation)()) {
        return [weak, operation] {
            if (auto self = weak.lock())
                (self.get()->*operation)();
        };
    };
    auto menu = std::make_shared<viewkit::Menu>();

    viewkit::MenuItem pause{model->settings->enabled ? "Pause" : "Resume",
                            action(&StatusBarController::togglePause)};
    // For example `controlOptionM` shows "m" with control and option, unless `shortcutTaken` is
    // set; otherwise the modifiers are cleared.
    auto modifiers = shortcutModifiers(model->settings->shortcut);
    if (modifiers && !model->shortcutTaken.get()) {
        pause.keyEquivalent = "m";
        pause.keyEquivalentModifiers = *modifiers;
    } else {
        pause.keyEquivalentModifiers = {};
    }
    menu->addItem(std::move(pause));
    menu->addItem({"Open Quorvel", action(&StatusBarController::openMain), "", {}});
    menu->addItem(viewkit::MenuItem::separator());
    // The update item appears only with an available updater, and has no action, so does nothing,
    // unless a check is possible or an update is waiting.
    if (updater->isAvailable()) {
        viewkit::MenuItem check{updater->buttonTitle(), nullptr, "", {}};
        if (updater->canCheckForUpdates() || updater->updateAvailable())
            check.action = action(&StatusBarController::checkForUpdates);
        menu->addItem(std::move(check));
        menu->addItem(viewkit::MenuItem::separator());
    }
    menu->addItem({"Quit Quorvel", action(&StatusBarController::quit), "q", {.command = true}});
    return menu;
}

void StatusBarController::showMenu() {
    loop->assertMainThread();
    viewkit::StatusBarButton* button = item ? item->button() : nullptr;
    if (!button)
        return;
    popoverObject->close();
    // Attached for this one click only, so that the next left click reaches `clicked` again.
    auto keepItem = item;
    keepItem->setMenu(makeMenu());
    button->performClick();
    keepItem->setMenu(nullptr);
}

void StatusBarController::togglePause() {
    loop->assertMainThread();
    // The model's own toggle starts visible movement by hand when it turns the application on.
    model->togglePause();
}

void StatusBarController::checkForUpdates() {
    loop->assertMainThread();
    if (const auto& controller = updater->controller()) {
        activate();
        controller->checkForUpdates();
    }
}

void StatusBarController::quit() {
    loop->assertMainThread();
    services.application->terminate();
}

void StatusBarController::popoverDidClose(viewkit::Popover&) {
    // Counts surface closes; the main window's close adds to the same counter.
    model->surfaceCloses.set(model->surfaceCloses.get() + 1);
}

// Windows.

std::shared_ptr<PopoverView> StatusBarController::makePopoverView() {
    std::weak_ptr<StatusBarController> weak = weak_from_this();
    auto action = [weak](void (StatusBarController::*operation)()) {
        return [weak, operation] {
            if (auto self = weak.lock())
                (self.get()->*operation)();
        };
    };
    return std::make_shared<PopoverView>(model, action(&StatusBarController::showSettings),
                                         action(&StatusBarController::showLog),
                                         action(&StatusBarController::quit), announcementCenter);
}

// Text system and backing scale are read when each view is hosted, not updated later.
viewkit::Environment StatusBarController::environment() const {
    viewkit::Environment environment;
    environment.textSystem = server->textSystem();
    environment.backingScale = iconScale();
    return environment;
}

std::shared_ptr<viewkit::Window>
StatusBarController::makeWindow(StyleMask style, std::shared_ptr<viewkit::HostingView> content) {
    // Created with an empty frame; its size then follows the hosted content before it is centered.
    auto window = server->makeWindow({0, 0, 0, 0}, style);
    window->setContentView(std::move(content));
    window->setContentSizeFollowsContent(true);
    window->center();
    return window;
}

void StatusBarController::showSettings() {
    loop->assertMainThread();
    popoverObject->close();
    // Built on first use and kept after closing, so later calls show the same window.
    if (!settings) {
        hosted->settings =
            std::make_shared<SettingsView>(model, updater, services.settings(announcementCenter));
        settings = makeWindow(StyleMask::titled | StyleMask::closable | StyleMask::miniaturizable,
                              hosting(loop, environment(), hosted->settings));
        settings->setTitle(settingsTitle);
    }
    activate();
    settings->makeKeyAndOrderFront();
}

void StatusBarController::showMain() {
    loop->assertMainThread();
    // With a status icon the popover stands in for the main window; it is opened, never toggled
    // closed.
    if (item) {
        if (!popoverObject->isShown())
            togglePopover();
        return;
    }
    if (!main) {
        std::weak_ptr<StatusBarController> weak = weak_from_this();
        hosted->main = makePopoverView();
        main = makeWindow(StyleMask::titled | StyleMask::closable | StyleMask::miniaturizable,
                          hosting(loop, environment(), hosted->main));
        main->setTitle(windowTitle);
        main->delegate = weak;
    }
    model->popoverOpened();
    activate();
    main->makeKeyAndOrderFront();
}

void StatusBarController::showFirstRunIfNeeded() {
    loop->assertMainThread();
    // Shown whenever the first run is unfinished or access is missing.
    if (model->settings->firstRunDone && model->accessGranted.get())
        return;
    showFirstRun();
}

void StatusBarController::showFirstRun() {
    if (!firstRun) {
        std::weak_ptr<StatusBarController> weak = weak_from_this();
        hosted->firstRun = std::make_shared<FirstRunView>(
            model, startDate,
            [weak] {
                auto self = weak.lock();
                if (self && self->firstRun)
                    self->firstRun->close();
            },
            services.resources);
        firstRun = makeWindow(StyleMask::titled | StyleMask::closable | StyleMask::miniaturizable |
                                  StyleMask::fullSizeContentView,
                              hosting(loop, environment(), hosted->firstRun));
        firstRun->setTitle(windowTitle);
        firstRun->setTitlebarAppearsTransparent(true);
        firstRun->setTitleHidden(true);
        firstRun->setButtonHidden(viewkit::WindowButton::miniaturize, true);
        firstRun->setButtonHidden(viewkit::WindowButton::zoom, true);
        firstRun->delegate = weak;
    }
    activate();
    firstRun->makeKeyAndOrderFront();
    // The model hears the window is open only after it is ordered front; polling then watches for
    // granted access.
    model->firstRunOpen.set(true);
    startAccessPolling();
}

void StatusBarController::startAccessPolling() {
    // Cancelling first keeps at most one poll running when the window is shown again.
    accessPoll.invalidate();
    std::weak_ptr<AppModel> weakModel = model;
    // A little slack lets the poll share a wake-up with the engine's step; the window still sees a
    // change of access within about a second.
    accessPoll = loop->scheduleRepeating(
        accessPollInterval,
        [weakModel] {
            if (auto owner = weakModel.lock())
                owner->refreshAccess();
        },
        accessPollTolerance);
}

void StatusBarController::windowWillClose(viewkit::Window& window) {
    loop->assertMainThread();
    // Closing the main window counts as a surface close, like the popover's.
    if (main && &window == main.get()) {
        model->surfaceCloses.set(model->surfaceCloses.get() + 1);
        return;
    }
    if (!firstRun || &window != firstRun.get())
        return;
    // The first close completes the first run: movement starts by hand, and the popover shows it.
    bool scheduled = model->markFirstRunDone();
    model->firstRunOpen.set(false);
    accessPoll.invalidate();
    if (scheduled && !popoverObject->isShown())
        togglePopover();
}

void StatusBarController::showLidPanel() {
    loop->assertMainThread();
    popoverObject->close();
    // An open panel is brought forward rather than built again.
    if (lid) {
        activate();
        lid->makeKeyAndOrderFront();
        return;
    }
    std::weak_ptr<StatusBarController> weak = weak_from_this();
    // The view's callbacks exist before the window does, so they share this slot, filled once the
    // window is made.
    auto panel = std::make_shared<std::weak_ptr<viewkit::Window>>();
    hosted->lid = std::make_shared<LidPanelView>(
        model,
        [weak, panel] {
            if (auto self = weak.lock())
                self->closeLidPanel(panel->lock());
        },
        [weak, panel] {
            auto self = weak.lock();
            if (!self)
                return;
            // The panel closes once the model's call completes, whatever the flag it reports.
            self->model->installRuleAndStartLid([weak, panel](bool) {
                if (auto owner = weak.lock())
                    owner->closeLidPanel(panel->lock());
            });
        });
    // No title-bar buttons: only the view's own buttons close it, and the modal-panel level keeps
    // it above ordinary windows.
    lid = makeWindow(StyleMask::titled | StyleMask::fullSizeContentView,
                     hosting(loop, environment(), hosted->lid));
    *panel = lid;
    lid->setTitlebarAppearsTransparent(true);
    lid->setTitleHidden(true);
    for (auto button :
         {viewkit::WindowButton::close, viewkit::WindowButton::miniaturize, viewkit::WindowButton::zoom})
        lid->setButtonHidden(button, true);
    lid->setLevel(viewkit::WindowLevel::modalPanel);
    activate();
    lid->makeKeyAndOrderFront();
}

void StatusBarController::closeLidPanel(const std::shared_ptr<viewkit::Window>& panel) {
    if (!panel)
        return;
    panel->close();
    // A stale panel, no longer the current `lid`, is only closed.
    if (panel != lid)
        return;
    // The panel's own button may be running this: its view goes on a later turn of the loop.
    loop->post([window = std::exchange(lid, nullptr), content = std::exchange(hosted->lid, nullptr)] {});
}

void StatusBarController::showLog() {
    loop->assertMainThread();
    // Without a workspace service nothing opens.
    if (!services.workspace)
        return;
    const auto& log = *model->log();
    std::error_code ignored;
    // A failed existence check counts as missing, so the log folder is opened instead.
    if (std::filesystem::exists(log.fileURL(), ignored))
        services.workspace->activateFileViewerSelecting({log.fileURL()});
    else
        services.workspace->openFile(log.folder());
}

} // namespace quorvel
