#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dispatch/Date.hpp"
#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimDisplays.hpp"
#include "MacSim/SimInput.hpp"
#include "MacSim/SimNotificationCenter.hpp"
#include "ViewKit/Geometry.hpp"
#include "ViewKit/Graphics/Image.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"
#include "ViewKit/Views/AccessibilityElement.hpp"
#include "ViewKit/Views/Event.hpp"
#include "ViewKit/Windows/Appearance.hpp"
#include "ViewKit/Windows/MenuBarClock.hpp"
#include "ViewKit/Windows/StatusBar.hpp"
#include "ViewKit/Windows/Window.hpp"

namespace viewkit {

class Compositor;
class Menu;
class Popover;

enum class MouseButton { left, right };

/// Something on screen that assistive technology (and the owner's console) can find and press.
struct AccessibleTarget {
    AccessibilityRole role = AccessibilityRole::group;
    std::string label;
    std::string value;
    /// The tooltip.
    std::string help;
    /// In screen coordinates (y upwards).
    Rect frame;
    bool enabled = true;
    /// The window it is in; null for the status items.
    Window* window = nullptr;
};

/// The process's window server: the screens of the simulated Mac, the windows in their order, the key
/// window, the menu bar with the status items, open menus and popovers, the system's appearance and
/// accessibility display options, and the routing of pointer and key events at screen points. Its
/// pointer is the simulated Mac's cursor: hover follows it, also when windows come and go under it.
/// One per process; everything on the main thread.
class WindowServer {
public:
    using Token = std::uint64_t;
    /// Sees an event before it is dispatched: returns it (changed or not) to pass it on, none to
    /// swallow it.
    using LocalMonitor = std::function<std::optional<Event>(const Event&)>;

    static constexpr const char* accessibilityDisplayOptionsDidChangeNotification =
        "NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification";
    static constexpr const char* screensDidSleepNotification = "NSWorkspaceScreensDidSleepNotification";
    static constexpr const char* screensDidWakeNotification = "NSWorkspaceScreensDidWakeNotification";

    /// Text is drawn with `text`; without it windows, menus and the menu bar draw no text.
    WindowServer(std::shared_ptr<dispatch::RunLoop> runLoop, std::shared_ptr<macsim::SimDisplays> displays,
                 std::shared_ptr<macsim::SimNotificationCenter> workspaceNotifications,
                 std::shared_ptr<TextSystem> text = nullptr);
    ~WindowServer();
    WindowServer(const WindowServer&) = delete;
    WindowServer& operator=(const WindowServer&) = delete;

    dispatch::RunLoop& runLoop() const { return *loop; }
    const std::shared_ptr<macsim::SimDisplays>& displays() const { return simDisplays; }
    const std::shared_ptr<TextSystem>& textSystem() const { return text; }
    /// The workspace's notification centre, where display-option changes and screen sleep are posted.
    const std::shared_ptr<macsim::SimNotificationCenter>& workspaceNotifications() const { return workspace; }

    // Appearance and accessibility.

    Appearance systemAppearance() const { return system; }
    /// Switches the system between light and dark: the menu bar, the status buttons (whose observers
    /// hear it) and every window without an appearance of its own follow.
    void setSystemAppearance(Appearance appearance);
    /// The application's own appearance; none follows the system's.
    std::optional<Appearance> applicationAppearance() const { return application; }
    void setApplicationAppearance(std::optional<Appearance> appearance);
    /// By name ("Aqua", "DarkAqua", or the platform's full names); false for an unknown name, which
    /// changes nothing.
    bool setApplicationAppearance(const std::optional<std::string>& name);
    Appearance effectiveApplicationAppearance() const { return application.value_or(system); }

    AccessibilityDisplayOptions accessibilityDisplayOptions() const { return displayOptions; }
    /// A change is posted on the workspace notification centre as
    /// "NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification".
    void setAccessibilityDisplayOptions(AccessibilityDisplayOptions options);
    bool reduceMotion() const { return displayOptions.reduceMotion; }
    bool increaseContrast() const { return displayOptions.increaseContrast; }
    /// Full keyboard access: Tab reaches every control.
    bool keyboardNavigation() const { return fullKeyboardAccess; }
    void setKeyboardNavigation(bool enabled);

    // Activation.

    bool isActive() const { return active; }
    /// Makes the application the active one. A click on one of its windows does the same, except on
    /// a non-activating panel; a click elsewhere deactivates it.
    void activate(bool ignoringOtherApps = true);

    // Screens.

    std::vector<macsim::SimScreen> screens() const { return simDisplays->screens(); }
    /// The primary screen (the one with the menu bar); none without screens.
    std::optional<macsim::SimScreen> mainScreen() const;
    /// The menu bar's height on the main screen (its frame's top minus its visible frame's top).
    double menuBarHeight() const;
    /// The pointer, in screen coordinates: the simulated Mac's cursor.
    Point mouseLocation() const;
    /// A point of the displays' global coordinates (y downwards from the main display's top-left
    /// corner) in screen coordinates (y upwards from its bottom-left corner), and back.
    Point screenPoint(macsim::SimPoint global) const;
    macsim::SimPoint globalPoint(Point screen) const;
    /// The displays changed (asleep, awake, moved): windows' visibility and scales are worked out again.
    /// The screens' sleep and wake notifications do this by themselves.
    void screensChanged();

    // Windows.

    std::shared_ptr<Window> makeWindow(Rect contentRect, StyleMask style);
    /// The ordered-in windows, front to back.
    std::vector<std::shared_ptr<Window>> orderedWindows() const;
    std::shared_ptr<Window> keyWindow() const { return key.lock(); }
    /// Called on a later turn of the main run loop whenever a window was ordered out, with whether it
    /// was the last one: a moment to give memory back.
    std::function<void(bool last)> onWindowOrderedOut;

    // Events.

    Token addLocalMonitor(EventMask mask, LocalMonitor handler);
    void removeMonitor(Token token);
    /// The event being dispatched; none between events.
    const std::optional<Event>& currentEvent() const { return current; }

    /// From now on the events the Mac's input delivers to the applications (what no hot key took and no
    /// event tap swallowed) are routed here: pointer moves, drags, left and right presses and releases
    /// at the cursor, and key presses with their characters. Released with the server.
    void followInput(const std::shared_ptr<macsim::SimInput>& input);

    /// Events at screen points handed straight to the routing, as the server takes an event the Mac has
    /// already delivered: they move nothing of the Mac (not its cursor, not its idle readings) and pass
    /// no hot key or event tap. The owner's own input comes through `followInput`.
    void mouseMoved(Point screenPoint, Modifiers modifiers = {});
    void mouseDown(Point screenPoint, MouseButton button = MouseButton::left, Modifiers modifiers = {});
    void mouseUp(Point screenPoint, MouseButton button = MouseButton::left, Modifiers modifiers = {});
    /// A move to the point, a press and a release there.
    void click(Point screenPoint, MouseButton button = MouseButton::left, Modifiers modifiers = {});
    /// A key press, to an open menu first, else to the key window (its content, then the window itself
    /// for Escape and command-W).
    void keyDown(std::uint16_t keyCode, std::string characters, Modifiers modifiers = {});

    // Menu bar, status items and menus.

    StatusBar& statusBar() { return bar; }
    /// The application named in bold at the left of the menu bar; empty names none.
    const std::string& frontmostApplicationName() const { return applicationName; }
    void setFrontmostApplicationName(std::string name) { applicationName = std::move(name); }
    /// The Mac's locale and time zone, in which the menu bar's clock tells the time; en_US in UTC until
    /// set.
    const macsim::RegionSettings& regionSettings() const { return clock.region(); }
    void setRegionSettings(const macsim::RegionSettings& settings);
    /// The menu bar clock's text at the run loop's wall-clock time, as `MenuBarClock` writes it.
    std::string clockText() const;
    /// The open menu, if any.
    std::shared_ptr<Menu> openMenu() const { return menu; }

    // Pictures and accessibility.

    /// The whole display as the owner sees it, at its backing scale: the desktop picture, the menu
    /// bar with the status items and the clock, and the windows in their order with their shadows
    /// and their layers as they are now. An invalid image for an unknown display.
    Image composeDisplay(macsim::DisplayID display);
    /// Puts the displays' frames together while something animates on screen.
    Compositor& compositor() { return *composer; }
    /// Every element on screen, front to back: an open menu's items, the windows' elements (their
    /// content's and their close buttons) and the status items (by accessibility label, else tooltip),
    /// with screen frames.
    std::vector<AccessibleTarget> accessibleTargets();
    /// The labelled, enabled targets that a click at their centre would reach now, front to back.
    std::vector<AccessibleTarget> clickableTargets();
    /// The front-most clickable target whose label reads as `label` does, as the owner's console reads
    /// labels (`ConsoleLabels::matching`: one equal to it first, else one that reads the same).
    std::optional<AccessibleTarget> clickableTarget(std::string_view label);
    /// Clicks the centre of that target through the routing, as `click` does; false when there is none.
    bool clickTarget(std::string_view label);

private:
    friend class Window;
    friend class Compositor;
    friend class Menu;
    friend class Popover;
    friend class StatusBar;
    friend class StatusBarButton;

    struct Monitor {
        Token token = 0;
        EventMask mask;
        LocalMonitor handler;
    };
    /// What a pointer event goes to.
    struct Target {
        std::shared_ptr<Window> window;
        StatusBarButton* button = nullptr;
        /// A click in the menu bar or on the desktop: another application's.
        bool elsewhere = true;
    };

    // Called by the windows.
    void registerWindow(Window* window);
    void unregisterWindow(Window* window);
    void orderIn(Window& window);
    void orderOutWindow(Window& window);
    void makeKeyWindow(Window& window);
    void windowChanged();
    void windowContentChanged(Window& window);
    void popUpMenu(Window& window, PopUpMenuRequest request);

    // Called by menus and popovers.
    void menuOpened(std::shared_ptr<Menu> opened);
    void menuClosed(Menu& closed);
    void popoverShown(std::shared_ptr<Popover> popover);
    void popoverClosed(Popover& popover);

    void sortOrder();
    void updateOcclusion();
    bool reachesScreen(const Rect& frame) const;
    Target hitTest(Point screenPoint) const;
    void dispatchMouse(EventType type, Point screenPoint, Modifiers modifiers);
    void inputDelivered(const macsim::Event& event);
    /// Windows came, went or moved: hover is worked out again from the cursor on a later turn, once no
    /// event is being handled.
    void hoverMayHaveChanged();
    void refreshHover();
    /// Runs the monitors; none when one of them swallowed the event.
    std::optional<Event> runMonitors(Event event);
    void updateHover(const Target& target, const Event& event);
    void deliver(const Event& event, const Target& target);
    void closeTransientPopovers(const Target& target);
    void pushWindowStates();
    void deactivate();

    std::shared_ptr<dispatch::RunLoop> loop;
    std::shared_ptr<macsim::SimDisplays> simDisplays;
    std::shared_ptr<macsim::SimNotificationCenter> workspace;
    std::shared_ptr<TextSystem> text;
    std::vector<macsim::SimNotificationCenter::Token> workspaceTokens;

    Appearance system = Appearance::light;
    std::optional<Appearance> application;
    AccessibilityDisplayOptions displayOptions;
    bool fullKeyboardAccess = false;
    bool active = false;

    std::vector<Window*> windows;
    /// Back to front: by level, then by the order they came forward.
    std::vector<std::shared_ptr<Window>> ordered;
    std::uint64_t nextStamp = 1;
    std::weak_ptr<Window> key;

    std::vector<Monitor> monitors;
    Token nextToken = 1;
    std::optional<Event> current;
    bool buttonDown = false;
    bool draggingRight = false;
    bool menuOwnsPress = false;
    Target captured;
    /// The window the pointer was last found in; it hears the pointer leave, also once it is gone.
    std::weak_ptr<Window> hovered;
    bool hoverCheckPending = false;
    /// Lets a posted hover check know whether the server still exists.
    std::shared_ptr<WindowServer*> alive = std::make_shared<WindowServer*>(this);
    std::weak_ptr<macsim::SimInput> input;
    macsim::SimInput::ObserverToken inputToken = 0;

    StatusBar bar{*this};
    std::string applicationName;
    MenuBarClock clock;
    std::shared_ptr<Menu> menu;
    std::vector<std::weak_ptr<Popover>> popovers;

    std::unique_ptr<Compositor> composer;
};

} // namespace viewkit
