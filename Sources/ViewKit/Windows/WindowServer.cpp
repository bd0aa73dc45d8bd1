/*
 * Keeps the simulated Mac's window list and routes pointer and key input through it. `windows`
 * holds a raw pointer to every registered window. `ordered` holds shared pointers to the
 * ordered-in windows, back to front, sorted by level and then by the stamp each `orderIn` hands
 * out. Input arrives from a followed SimInput source or from direct calls. An open menu takes all
 * of it. Otherwise a pointer event is hit-tested or sent to the press's captured target, then
 * passes the local monitors, then `deliver`, which activates the application, raises the window
 * and makes it key before calling `sendEvent`. Occlusion is recomputed on ordering and screen
 * changes, and hover is rechecked on a later run loop turn.
 */
#include "ViewKit/Windows/WindowServer.hpp"

#include <algorithm>
#include <cmath>

#include "Dispatch/ScopeExit.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Windows/Compositor.hpp"
#include "ViewKit/Windows/ConsoleLabels.hpp"
#include "ViewKit/Windows/Desktop.hpp"
#include "ViewKit/Windows/Menu.hpp"
#include "ViewKit/Windows/Popover.hpp"
#include "ViewKit/Windows/RectParts.hpp"
#include "ViewKit/Windows/WindowChrome.hpp"

namespace viewkit {

namespace {

// Copies the fields unchanged; no flip of the y axis happens here.
Rect rectOf(const macsim::SimRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

bool isDown(EventType type) {
    return type == EventType::leftMouseDown || type == EventType::rightMouseDown;
}

bool isUp(EventType type) {
    return type == EventType::leftMouseUp || type == EventType::rightMouseUp;
}

/// The keys that only change the modifier flags (command, shift, caps lock, option, control, function):
/// their presses are flag changes to the applications, not key presses.
bool isModifierKey(std::int64_t keyCode) {
    return keyCode >= 54 && keyCode <= 63;
}

/// The event being dispatched, for the length of a scope.
class CurrentEvent {
public:
    // The previous event is saved, so a nested dispatch (such as the exit sent while handling a
    // move) restores the outer event when it ends. The destructor also restores it when a handler
    // throws.
    CurrentEvent(std::optional<Event>& slot, const Event& event) : slot(slot), previous(slot) {
        slot = event;
    }
    ~CurrentEvent() { slot = previous; }
    CurrentEvent(const CurrentEvent&) = delete;
    CurrentEvent& operator=(const CurrentEvent&) = delete;

private:
    std::optional<Event>& slot;
    std::optional<Event> previous;
};

} // namespace

WindowServer::WindowServer(std::shared_ptr<dispatch::RunLoop> runLoop,
                           std::shared_ptr<macsim::SimDisplays> displays,
                           std::shared_ptr<macsim::SimNotificationCenter> workspaceNotifications,
                           std::shared_ptr<TextSystem> textSystem)
    : loop(std::move(runLoop)), simDisplays(std::move(displays)),
      workspace(std::move(workspaceNotifications)), text(std::move(textSystem)),
      composer(std::make_unique<Compositor>(*this)) {
    // Without a notification centre, screen sleep and wake are never observed.
    if (workspace) {
        for (const char* name : {screensDidSleepNotification, screensDidWakeNotification})
            workspaceTokens.push_back(workspace->addObserver(
                name, std::nullopt, [this](const macsim::SimNotification&) { screensChanged(); }));
    }
}

WindowServer::~WindowServer() {
    // The input observer is removed first, so no delivery can reach a server that is partly
    // destroyed.
    if (auto source = input.lock())
        source->removeDeliveryObserver(inputToken);
    // Posted hover checks hold only a weak pointer to `alive`. Once it is reset, any check still
    // queued on the run loop does nothing.
    alive.reset();
    composer.reset();
    if (workspace) {
        for (auto token : workspaceTokens)
            workspace->removeObserver(token);
    }
    // Each window keeps a raw pointer to this server. Detaching clears that pointer, so
    // `Window::server()` returns null afterwards.
    for (Window* window : windows)
        window->detachFromServer();
    windows.clear();
}

// Appearance and accessibility.

void WindowServer::setSystemAppearance(Appearance appearance) {
    // An unchanged appearance skips the state pushes and the recomposite.
    if (appearance == system)
        return;
    system = appearance;
    bar.appearanceChanged(appearance);
    pushWindowStates();
    composer->setNeedsComposite();
}

void WindowServer::setApplicationAppearance(std::optional<Appearance> appearance) {
    if (appearance == application)
        return;
    application = appearance;
    pushWindowStates();
}

bool WindowServer::setApplicationAppearance(const std::optional<std::string>& name) {
    // No name clears the application's override and succeeds. An unknown name returns false and
    // leaves the current appearance as it was.
    if (!name) {
        setApplicationAppearance(std::optional<Appearance>());
        return true;
    }
    auto appearance = appearanceNamed(*name);
    if (!appearance)
        return false;
    setApplicationAppearance(appearance);
    return true;
}

void WindowServer::setAccessibilityDisplayOptions(AccessibilityDisplayOptions options) {
    if (options == displayOptions)
        return;
    displayOptions = options;
    pushWindowStates();
    if (workspace)
        workspace->post(accessibilityDisplayOptionsDidChangeNotification);
}

void WindowServer::setKeyboardNavigation(bool enabled) {
    fullKeyboardAccess = enabled;
    pushWindowStates();
}

void WindowServer::pushWindowStates() {
    // The loop works on a copy, so a window registered or unregistered while a state is pushed
    // cannot invalidate it.
    auto all = windows;
    for (Window* window : all)
        window->pushState();
}

// Activation.

void WindowServer::activate(bool) {
    active = true;
}

void WindowServer::deactivate() {
    active = false;
}

// Screens.

std::optional<macsim::SimScreen> WindowServer::mainScreen() const {
    auto list = simDisplays->screens();
    // The first screen in the list is taken as the main screen. With no screens, callers fall back
    // to a height of 0.
    if (list.empty())
        return std::nullopt;
    return list.front();
}

double WindowServer::menuBarHeight() const {
    auto screen = mainScreen();
    if (!screen)
        return 0;
    // The strip above the visible frame is the menu bar. For example, a frame top of 900 and a
    // visible top of 875 give 25. The result is clamped at 0.
    return std::max(0.0, screen->frame.maxY() - screen->visibleFrame.maxY());
}

Point WindowServer::mouseLocation() const {
    return screenPoint(simDisplays->cursorLocation());
}

Point WindowServer::screenPoint(macsim::SimPoint global) const {
    auto screen = mainScreen();
    double primaryHeight = screen ? screen->frame.height : 0;
    // Global coordinates run downwards from the primary screen's top. With a primary height of
    // 900, a global y of 100 becomes a screen y of 800. `globalPoint` applies the same flip in
    // reverse.
    return {global.x, primaryHeight - global.y};
}

macsim::SimPoint WindowServer::globalPoint(Point screen) const {
    auto main = mainScreen();
    double primaryHeight = main ? main->frame.height : 0;
    return {screen.x, primaryHeight - screen.y};
}

void WindowServer::screensChanged() {
    composer->setNeedsComposite();
    updateOcclusion();
    pushWindowStates();
}

// Windows.

std::shared_ptr<Window> WindowServer::makeWindow(Rect contentRect, StyleMask style) {
    return std::make_shared<Window>(*this, contentRect, style);
}

std::vector<std::shared_ptr<Window>> WindowServer::orderedWindows() const {
    // `ordered` runs back to front, so the reversed copy lists the front-most window first.
    return {ordered.rbegin(), ordered.rend()};
}

void WindowServer::registerWindow(Window* window) {
    windows.push_back(window);
}

void WindowServer::unregisterWindow(Window* window) {
    std::erase(windows, window);
}

void WindowServer::sortOrder() {
    // Lower levels sort first, so they lie further back. Within a level, the window ordered in
    // most recently has the highest stamp and ends up front-most.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        if (a->level() != b->level())
            return a->level() < b->level();
        return a->orderStamp < b->orderStamp;
    });
}

void WindowServer::orderIn(Window& window) {
    auto shared = window.weak_from_this().lock();
    // Only shared windows can be kept on screen.
    if (!shared)
        return;
    // Ordering an already-shown window in again still takes a new stamp, which moves it to the
    // front of its level.
    window.orderStamp = nextStamp++;
    // An already-ordered window gets no second entry in the list.
    if (!window.orderedIn) {
        window.orderedIn = true;
        ordered.push_back(shared);
    }
    sortOrder();
    updateOcclusion();
    window.pushState();
    hoverMayHaveChanged();
}

void WindowServer::orderOutWindow(Window& window) {
    auto it = std::find_if(ordered.begin(), ordered.end(),
                           [&](const auto& entry) { return entry.get() == &window; });
    if (it == ordered.end())
        return;
    // The list may hold the last owner of the window. This copy keeps the window alive through the
    // state push and picture release below.
    auto keepAlive = *it;
    ordered.erase(it);
    window.orderedIn = false;
    // A hovered window stays `hovered` until the check below tells it that the pointer left.
    hoverMayHaveChanged();
    // Dropping the capture keeps a pending release or drag from going to a window that is no
    // longer shown.
    if (captured.window.get() == &window)
        captured = {};
    if (key.lock().get() == &window) {
        key.reset();
        // The next window that can take the keyboard does.
        for (auto candidate = ordered.rbegin(); candidate != ordered.rend(); ++candidate) {
            if ((*candidate)->canBecomeKey()) {
                key = *candidate;
                (*candidate)->pushState();
                break;
            }
        }
    }
    updateOcclusion();
    window.pushState();
    window.releasePicture();
    if (onWindowOrderedOut)
        loop->post([hook = onWindowOrderedOut, last = ordered.empty()] { hook(last); });
}

void WindowServer::makeKeyWindow(Window& window) {
    auto previous = key.lock();
    // Making the current key window key again pushes no states.
    if (previous.get() == &window)
        return;
    key = window.weak_from_this();
    // The old key window is told first, so it drops its key look before the new one takes it on.
    if (previous)
        previous->pushState();
    window.pushState();
}

void WindowServer::windowChanged() {
    updateOcclusion();
    hoverMayHaveChanged();
}

void WindowServer::windowContentChanged(Window&) {
    if (composer)
        composer->setNeedsComposite();
}

bool WindowServer::reachesScreen(const Rect& frame) const {
    // Any overlap with a screen's frame counts, including a screen that is asleep.
    for (const auto& screen : simDisplays->screens()) {
        if (!rectOf(screen.frame).intersection(frame).isEmpty())
            return true;
    }
    return false;
}

// Walks the windows front to back. A window's shown area is its frame intersected with the awake
// screens, minus the frames of covering windows in front of it. For example, an opaque front
// window whose frame contains the frame of one behind leaves nothing shown of the rear window,
// which becomes invisible. Only frames count as covers, not rounded outlines.
void WindowServer::updateOcclusion() {
    std::vector<Rect> awake;
    for (const auto& screen : simDisplays->screens()) {
        // A screen with display id 0 is counted as awake without asking whether it sleeps.
        if (screen.display == 0 || !simDisplays->displayIsAsleep(screen.display))
            awake.push_back(rectOf(screen.frame));
    }
    std::vector<Rect> covering;
    std::vector<std::shared_ptr<Window>> frontToBack(ordered.rbegin(), ordered.rend());
    for (const auto& window : frontToBack) {
        std::vector<Rect> shown;
        for (const Rect& screen : awake) {
            Rect part = screen.intersection(window->frame());
            if (!part.isEmpty())
                shown.push_back(part);
        }
        for (const Rect& cover : covering) {
            std::vector<Rect> rest;
            for (const Rect& part : shown)
                subtract(part, cover, rest);
            shown = std::move(rest);
        }
        window->setVisibleNow(!shown.empty());
        // A translucent window, or one with alpha below 1, hides nothing behind it.
        if (window->isOpaque() && window->alphaValue() >= 1)
            covering.push_back(window->frame());
    }
    // Registered windows that are not ordered in are always marked not visible.
    for (Window* window : windows) {
        if (!window->orderedIn)
            window->setVisibleNow(false);
    }
    if (composer)
        composer->setNeedsComposite();
}

// Menus and popovers.

void WindowServer::menuOpened(std::shared_ptr<Menu> opened) {
    menu = std::move(opened);
}

void WindowServer::menuClosed(Menu& closed) {
    if (menu.get() == &closed)
        menu.reset();
}

void WindowServer::popoverShown(std::shared_ptr<Popover> popover) {
    // Removes dead entries and any earlier entry of this popover, so it is listed once, at the
    // end.
    std::erase_if(popovers, [&](const auto& weak) {
        auto shown = weak.lock();
        return !shown || shown == popover;
    });
    popovers.push_back(popover);
}

void WindowServer::popoverClosed(Popover& popover) {
    std::erase_if(popovers, [&](const auto& weak) {
        auto shown = weak.lock();
        return !shown || shown.get() == &popover;
    });
}

void WindowServer::popUpMenu(Window& window, PopUpMenuRequest request) {
    auto popUp = std::make_shared<Menu>();
    // The callback is shared by every item's action, so it is moved only once. Each action checks
    // that the callback is not empty before calling it.
    auto choose = std::make_shared<std::function<void(int)>>(std::move(request.choose));
    for (std::size_t index = 0; index < request.items.size(); ++index) {
        MenuItem item;
        item.title = request.items[index];
        // A `selected` of -1, or any index past the end, checks no item.
        item.checked = static_cast<int>(index) == request.selected;
        item.action = [choose, index] {
            if (*choose)
                (*choose)(static_cast<int>(index));
        };
        popUp->addItem(std::move(item));
    }
    Rect anchor = window.convertRectToScreen(request.anchor);
    // The chosen item's row lies over the control, its title where the control shows its own, and
    // the menu reaches a little past the control's trailing edge.
    Point title{anchor.x + request.titleInset, anchor.midY()};
    // The width runs from the menu's left edge (the title point less `Menu::titleInset`) to 8
    // points past the anchor's right edge. An anchor spanning x 100 to 180 with a title inset of
    // 10 gives 78 plus `Menu::titleInset`.
    popUp->setMinimumWidth(anchor.maxX() + 8 - (title.x - Menu::titleInset));
    if (request.selected >= 0 && static_cast<std::size_t>(request.selected) < request.items.size()) {
        // With a valid selection, the menu places that row at the title point.
        popUp->popUp(*this, static_cast<std::size_t>(request.selected), title);
        return;
    }
    // Nothing is chosen: the first row lies over the control and nothing is highlighted, so Return
    // chooses nothing until the pointer or an arrow key picks an item.
    popUp->popUp(*this, {title.x - Menu::titleInset, title.y + popUp->rowRect(0).midY()});
}

// Events.

WindowServer::Token WindowServer::addLocalMonitor(EventMask mask, LocalMonitor handler) {
    // Tokens come from a counter that only increases, so a removed monitor's token is never handed
    // out again.
    Token token = nextToken++;
    monitors.push_back({token, mask, std::move(handler)});
    return token;
}

void WindowServer::removeMonitor(Token token) {
    std::erase_if(monitors, [token](const Monitor& monitor) { return monitor.token == token; });
}

// Runs the monitors in the order they were added. Each may pass the event on, replace it, or
// swallow it by returning none, which stops the chain. `current` follows each replacement, so
// later code reading the current event sees the changed one.
std::optional<Event> WindowServer::runMonitors(Event event) {
    // Most events (every pointer move) interest no monitor.
    if (std::none_of(monitors.begin(), monitors.end(),
                     [&](const Monitor& monitor) { return monitor.mask.contains(event.type); }))
        return event;
    // Handlers may add or remove monitors, so the loop works on a copy. A monitor added during
    // this event is not run for it.
    auto list = monitors;
    for (const Monitor& monitor : list) {
        if (!monitor.handler || !monitor.mask.contains(event.type))
            continue;
        // A monitor removed by an earlier one no longer sees events.
        bool present = std::any_of(monitors.begin(), monitors.end(),
                                   [&](const Monitor& entry) { return entry.token == monitor.token; });
        if (!present)
            continue;
        std::optional<Event> passed = monitor.handler(event);
        if (!passed)
            return std::nullopt;
        event = *passed;
        current = event;
    }
    return event;
}

// Walks the windows front to back. The menu bar strip is checked when the walk first reaches a
// window below `mainMenu`, so windows at that level or above cover the bar. A point in the strip
// returns the strip's target even when no status item lies under it, so it never falls through to
// windows behind.
WindowServer::Target WindowServer::hitTest(Point point) const {
    auto inMenuBar = [&]() -> std::optional<Target> {
        for (const auto& screen : simDisplays->screens()) {
            double height = screen.frame.maxY() - screen.visibleFrame.maxY();
            Rect strip{screen.frame.x, screen.frame.maxY() - height, screen.frame.width, height};
            if (height > 0 && strip.contains(point)) {
                Target target;
                for (const auto& item : bar.items()) {
                    if (bar.frameOf(*item).contains(point)) {
                        target.button = item->button();
                        target.elsewhere = false;
                    }
                }
                return target;
            }
        }
        return std::nullopt;
    };
    bool menuBarChecked = false;
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        const auto& window = *it;
        if (!menuBarChecked && window->level() < WindowLevel::mainMenu) {
            menuBarChecked = true;
            if (auto target = inMenuBar())
                return *target;
        }
        // Windows that ignore the mouse are skipped, so the point reaches whatever lies behind
        // them.
        if (window->ignoresMouseEvents() || !window->frame().contains(point))
            continue;
        Target target;
        target.window = window;
        target.elsewhere = false;
        return target;
    }
    // When no window lies below the menu bar's level, the bar is still checked after the walk.
    if (!menuBarChecked) {
        if (auto target = inMenuBar())
            return *target;
    }
    return {};
}

void WindowServer::followInput(const std::shared_ptr<macsim::SimInput>& source) {
    if (auto previous = input.lock())
        previous->removeDeliveryObserver(inputToken);
    input = source;
    // A null source only removes the previous observer, and the token is set to 0.
    inputToken =
        source ? source->addDeliveryObserver([this](const macsim::Event& event) { inputDelivered(event); })
               : 0;
}

void WindowServer::inputDelivered(const macsim::Event& event) {
    using Type = macsim::EventType;
    const Point at = screenPoint(event.location);
    const Modifiers modifiers = Modifiers::fromFlags(event.flags);
    switch (event.type) {
    case Type::mouseMoved:
    case Type::leftMouseDragged:
    case Type::rightMouseDragged:
    case Type::otherMouseDragged:
        // A drag whose press reached no application is a move to it.
        return dispatchMouse(EventType::mouseMoved, at, modifiers);
    case Type::leftMouseDown:
        return dispatchMouse(EventType::leftMouseDown, at, modifiers);
    case Type::leftMouseUp:
        return dispatchMouse(EventType::leftMouseUp, at, modifiers);
    case Type::rightMouseDown:
        return dispatchMouse(EventType::rightMouseDown, at, modifiers);
    case Type::rightMouseUp:
        return dispatchMouse(EventType::rightMouseUp, at, modifiers);
    case Type::keyDown: {
        const std::int64_t code = event.integerValueField(macsim::EventField::keyboardEventKeycode);
        // Modifier-only keys and codes outside the 16-bit range are dropped.
        if (!isModifierKey(code) && code >= 0 && code <= 0xFFFF)
            keyDown(static_cast<std::uint16_t>(code), event.characters, modifiers);
        return;
    }
    default:
        // Releases of keys, flag changes, the other buttons and the wheel: nothing here takes them.
        return;
    }
}

void WindowServer::mouseMoved(Point screenPoint, Modifiers modifiers) {
    dispatchMouse(EventType::mouseMoved, screenPoint, modifiers);
}

void WindowServer::mouseDown(Point screenPoint, MouseButton button, Modifiers modifiers) {
    dispatchMouse(button == MouseButton::left ? EventType::leftMouseDown : EventType::rightMouseDown,
                  screenPoint, modifiers);
}

void WindowServer::mouseUp(Point screenPoint, MouseButton button, Modifiers modifiers) {
    dispatchMouse(button == MouseButton::left ? EventType::leftMouseUp : EventType::rightMouseUp, screenPoint,
                  modifiers);
}

void WindowServer::click(Point screenPoint, MouseButton button, Modifiers modifiers) {
    // The move comes first, so hover is updated before the press, as with a real pointer.
    mouseMoved(screenPoint, modifiers);
    mouseDown(screenPoint, button, modifiers);
    mouseUp(screenPoint, button, modifiers);
}

void WindowServer::dispatchMouse(EventType type, Point screenPoint, Modifiers modifiers) {
    // While a button is down, a move becomes a drag of the pressed button.
    if (type == EventType::mouseMoved && buttonDown)
        type = draggingRight ? EventType::rightMouseDragged : EventType::leftMouseDragged;
    Event event;
    event.type = type;
    event.screenLocation = screenPoint;
    event.modifiers = modifiers;
    event.timestamp = loop->now();
    if (isDown(type)) {
        // The press is recorded before any handler runs, so moves made during the press already
        // count as drags.
        buttonDown = true;
        draggingRight = type == EventType::rightMouseDown;
    }
    // A release frees the pointer however its handlers end: one that throws leaves no press behind
    // to turn the next moves into drags.
    const dispatch::ScopeExit finish([this, type] {
        if (isUp(type)) {
            buttonDown = false;
            captured = {};
            // `menuOwnsPress` stays set while a menu is still open, because the menu's own
            // tracking resolves it.
            if (!menu)
                menuOwnsPress = false;
        }
    });

    // An open menu tracks the pointer: it sees every pointer event, and nothing else does. A press it
    // took keeps its release and drags, also when the press closed it.
    if (auto tracking = menu) {
        if (isDown(type))
            menuOwnsPress = true;
        CurrentEvent scope(current, event);
        tracking->handleEvent(event);
        return;
    }
    // Once the menu has closed, the press it took still swallows its drags and release here. Plain
    // moves pass through, so hover keeps working.
    if (menuOwnsPress && type != EventType::mouseMoved) {
        if (isUp(type))
            menuOwnsPress = false;
        return;
    }

    bool follows = isUp(type) || type == EventType::leftMouseDragged || type == EventType::rightMouseDragged;
    // A release or drag goes to the window or status button that took the press, even after the
    // pointer has left it. Every other event is hit-tested.
    Target target = follows && (captured.window || captured.button) ? captured : hitTest(screenPoint);
    // Hover changes only on plain moves, never during a drag.
    if (!follows && type == EventType::mouseMoved)
        updateHover(target, event);
    if (target.elsewhere) {
        // Another application's: the desktop or its menus.
        if (isDown(type)) {
            closeTransientPopovers(target);
            deactivate();
        }
        return;
    }
    // The window is set before the monitors run, so they can see which window the event is for.
    event.window = target.window.get();
    CurrentEvent scope(current, event);
    auto passed = runMonitors(event);
    if (!passed)
        return;
    // Capture happens only after the monitors. A press that a monitor swallows captures nothing,
    // and its release is hit-tested.
    if (isDown(type)) {
        closeTransientPopovers(target);
        captured = target;
    }
    deliver(*passed, target);
}

void WindowServer::updateHover(const Target& target, const Event& event) {
    auto previous = hovered.lock();
    // When the target is unchanged (including no window both times), nothing is sent. Only the
    // exit is sent from here. The window being entered learns of the pointer from the event that
    // follows.
    if (previous == target.window)
        return;
    hovered = target.window;
    // Also a window that went away: nothing of it may stay lit for when it comes back.
    if (previous) {
        Event exit = event;
        exit.type = EventType::mouseExited;
        CurrentEvent scope(current, exit);
        previous->sendEvent(exit);
    }
}

void WindowServer::hoverMayHaveChanged() {
    // Calls are coalesced into one check per posted task. The task holds a weak pointer to
    // `alive`, so it does nothing once the server is gone.
    if (hoverCheckPending)
        return;
    hoverCheckPending = true;
    loop->post([weak = std::weak_ptr<WindowServer*>(alive)] {
        if (auto server = weak.lock())
            (*server)->refreshHover();
    });
}

void WindowServer::refreshHover() {
    hoverCheckPending = false;
    // A press under way or an open menu holds the pointer; the next move sorts hover out.
    if (buttonDown || menu)
        return;
    const Point at = mouseLocation();
    Target target = hitTest(at);
    // The pointer is still over the same window, so there is nothing to update.
    if (target.window == hovered.lock())
        return;
    Event moved;
    moved.type = EventType::mouseMoved;
    moved.screenLocation = at;
    moved.timestamp = loop->now();
    updateHover(target, moved);
    // The window now under the pointer works out what in it is hovered.
    if (auto window = target.window) {
        moved.window = window.get();
        CurrentEvent scope(current, moved);
        window->sendEvent(moved);
    }
}

void WindowServer::deliver(const Event& event, const Target& target) {
    if (target.button) {
        // Holding the item keeps it alive while its button handles the event, even if the handler
        // removes it from the bar.
        auto item = target.button->item().weak_from_this().lock();
        target.button->mouseEvent(event);
        return;
    }
    auto window = target.window;
    if (!window)
        return;
    // On a press, the application is activated unless the window is a non-activating panel. A
    // window below the menu bar's level that can become key, and is not key yet, is raised. It is
    // then made key.
    if (isDown(event.type)) {
        if (!contains(window->styleMask(), StyleMask::nonactivatingPanel))
            activate();
        // Windows at `mainMenu` level or above are never reordered by a click.
        if (window->level() < WindowLevel::mainMenu && !window->isKey() && window->canBecomeKey())
            window->orderFront();
        if (window->canBecomeKey())
            window->makeKey();
    }
    window->sendEvent(event);
}

void WindowServer::closeTransientPopovers(const Target& target) {
    // The loop works on a snapshot of the live popovers, because closing one calls
    // `popoverClosed`, which edits `popovers`.
    std::vector<std::shared_ptr<Popover>> shown;
    for (const auto& weak : popovers) {
        if (auto popover = weak.lock())
            shown.push_back(popover);
    }
    for (const auto& popover : shown) {
        if (popover->behavior() != Popover::Behavior::transient || !popover->isShown())
            continue;
        if (target.window && target.window == popover->window())
            continue;
        // A click on the button the popover hangs from is the button's to handle: it toggles.
        if (popover->isOnAnchor(target.button))
            continue;
        popover->close();
    }
}

void WindowServer::keyDown(std::uint16_t keyCode, std::string characters, Modifiers modifiers) {
    Event event;
    event.type = EventType::keyDown;
    // A key event has no position of its own, so it carries the pointer's current location.
    event.screenLocation = mouseLocation();
    event.modifiers = modifiers;
    event.keyCode = keyCode;
    event.characters = std::move(characters);
    event.timestamp = loop->now();
    if (auto tracking = menu) {
        CurrentEvent scope(current, event);
        tracking->handleEvent(event);
        return;
    }
    auto window = key.lock();
    // With no key window, the key is dropped without running the monitors.
    if (!window)
        return;
    event.window = window.get();
    CurrentEvent scope(current, event);
    auto passed = runMonitors(event);
    if (passed)
        window->sendEvent(*passed);
}

// Clock.

void WindowServer::setRegionSettings(const macsim::RegionSettings& settings) {
    // The clock is rebuilt only when the region settings differ from the ones it uses.
    if (settings != clock.region())
        clock = MenuBarClock(settings);
}

std::string WindowServer::clockText() const {
    return clock.text(loop->wallNow());
}

// Pictures.

Image WindowServer::composeDisplay(macsim::DisplayID display) {
    return composer->composeDisplay(display);
}

// Accessibility.

std::vector<AccessibleTarget> WindowServer::accessibleTargets() {
    // Lists targets front to back. The status items are inserted when the walk first reaches a
    // window below `mainMenu`, or at the end if there is none. Windows that reach no screen are
    // left out.
    std::vector<AccessibleTarget> targets;
    auto addWindow = [&](Window& window) {
        if (!reachesScreen(window.frame()))
            return;
        for (const AccessibilityElement& element : window.accessibilityElements())
            targets.push_back({element.role, element.label, element.value, element.help, element.frame,
                               element.enabled, &window});
    };
    auto addStatusItems = [&] {
        for (const auto& item : bar.items()) {
            const StatusBarButton& button = *item->button();
            // A status item with no accessibility label falls back to its tooltip.
            std::string label =
                button.accessibilityLabel().empty() ? button.toolTip() : button.accessibilityLabel();
            targets.push_back({AccessibilityRole::statusItem,
                               label,
                               {},
                               button.toolTip(),
                               bar.frameOf(*item),
                               true,
                               nullptr});
        }
    };
    auto front = orderedWindows();
    bool barAdded = false;
    for (const auto& window : front) {
        if (!barAdded && window->level() < WindowLevel::mainMenu) {
            barAdded = true;
            addStatusItems();
        }
        addWindow(*window);
    }
    if (!barAdded)
        addStatusItems();
    return targets;
}

std::vector<AccessibleTarget> WindowServer::clickableTargets() {
    std::vector<AccessibleTarget> clickable;
    for (AccessibleTarget& target : accessibleTargets()) {
        // Targets without a label, disabled ones, and ones with an empty frame are skipped.
        if (target.label.empty() || !target.enabled || target.frame.isEmpty())
            continue;
        // Only what a click at its centre would reach: an open menu takes every click.
        if (menu) {
            if (!menu->menuWindow() || target.window != menu->menuWindow().get())
                continue;
        } else {
            Target hit = hitTest(target.frame.center());
            // A window's element counts only when a hit at its centre lands on that same window. A
            // status item counts only when the hit lands on a button whose item frame equals the
            // target's frame.
            bool reached = target.window
                               ? hit.window.get() == target.window
                               : hit.button != nullptr && bar.frameOf(hit.button->item()) == target.frame;
            if (!reached)
                continue;
        }
        clickable.push_back(std::move(target));
    }
    return clickable;
}

std::optional<AccessibleTarget> WindowServer::clickableTarget(std::string_view label) {
    std::vector<AccessibleTarget> targets = clickableTargets();
    std::vector<std::string> labels;
    for (const AccessibleTarget& target : targets)
        labels.push_back(target.label);
    // `ConsoleLabels::matching` chooses one label from the candidates, or none when nothing
    // matches.
    const auto named = ConsoleLabels::matching(label, labels);
    if (!named)
        return std::nullopt;
    // The front-most of those that carry the label matched.
    for (AccessibleTarget& target : targets) {
        if (target.label == *named)
            return std::move(target);
    }
    return std::nullopt;
}

bool WindowServer::clickTarget(std::string_view label) {
    const auto target = clickableTarget(label);
    // The click lands at the target's centre in screen coordinates, with the default button and
    // modifiers. The result only tells whether a target was found.
    if (target)
        click(target->frame.center());
    return target.has_value();
}

} // namespace viewkit
