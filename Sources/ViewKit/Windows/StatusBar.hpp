#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Geometry.hpp"
#include "ViewKit/Graphics/Image.hpp"
#include "ViewKit/Views/Event.hpp"
#include "ViewKit/Windows/Appearance.hpp"

namespace viewkit {

class Menu;
class Painter;
class StatusBar;
class StatusItem;
class WindowServer;

/// The button of a status item: an image (a template image takes the menu bar's text colour), a
/// tooltip, an accessibility label and an action sent when the pointer is released over it.
class StatusBarButton {
public:
    using ObserverToken = std::uint64_t;

    explicit StatusBarButton(StatusItem& item) : owner(&item) {}
    StatusBarButton(const StatusBarButton&) = delete;
    StatusBarButton& operator=(const StatusBarButton&) = delete;

    const std::optional<Image>& image() const { return picture; }
    bool imageIsTemplate() const { return isTemplate; }
    /// A template image is drawn by its alpha alone, in the menu bar's text colour; others as they are.
    void setImage(std::optional<Image> image, bool isTemplate = true);
    const std::string& toolTip() const { return tip; }
    void setToolTip(std::string toolTip) { tip = std::move(toolTip); }
    const std::string& accessibilityLabel() const { return label; }
    void setAccessibilityLabel(std::string accessibilityLabel) { label = std::move(accessibilityLabel); }

    /// Sent on the main thread; `WindowServer::currentEvent()` tells which button and modifiers.
    std::function<void()> action;
    /// The events that send the action; the left button's release unless told otherwise.
    EventMask actionMask() const { return sendMask; }
    void sendActionOn(EventMask mask) { sendMask = mask; }
    /// A left click from code: opens the item's menu when it has one, else sends the action.
    void performClick();

    /// Drawn with the selection fill: while pressed, while its menu or a popover shown for it is open, or
    /// when told.
    bool isHighlighted() const;
    void highlight(bool highlighted) { forcedHighlight = highlighted; }

    /// The button's rectangle in its own coordinates: origin at the top-left corner, y downwards.
    Rect bounds() const;
    /// Where the button is on the main screen, in screen coordinates; empty when it is in no bar.
    Rect frame() const;
    /// A rectangle of the button's own coordinates on screen.
    Rect convertRectToScreen(Rect rect) const;

    /// The menu bar's appearance: the system's.
    Appearance effectiveAppearance() const;
    /// The observer hears each change of the effective appearance, as it happens.
    ObserverToken addAppearanceObserver(std::function<void(Appearance)> observer);
    void removeAppearanceObserver(ObserverToken token);

    StatusItem& item() const { return *owner; }
    /// Draws the button (its highlight and image) into a rectangle of the menu bar.
    void draw(Painter& painter, Rect rect, Appearance appearance) const;

private:
    friend class StatusBar;
    friend class WindowServer;

    void appearanceChanged(Appearance appearance);
    void mouseEvent(const Event& event);
    void sendAction();

    StatusItem* owner;
    std::optional<Image> picture;
    bool isTemplate = true;
    std::string tip;
    std::string label;
    EventMask sendMask = EventMask::of(EventType::leftMouseUp);
    bool pressed = false;
    bool forcedHighlight = false;
    std::vector<std::pair<ObserverToken, std::function<void(Appearance)>>> appearanceObservers;
    ObserverToken nextToken = 1;
};

/// An item in the menu bar's status area.
class StatusItem : public std::enable_shared_from_this<StatusItem> {
public:
    /// Made by the status bar.
    StatusItem(StatusBar& bar, double length);
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    /// Null once the item was removed from its bar.
    StatusBarButton* button() { return bar ? &itemButton : nullptr; }
    /// The width in points: the menu bar's height for a square item.
    double length() const;
    /// While set, a click on the button opens this menu instead of sending the action.
    const std::shared_ptr<Menu>& menu() const { return itemMenu; }
    void setMenu(std::shared_ptr<Menu> menu) { itemMenu = std::move(menu); }
    StatusBar* statusBar() const { return bar; }

private:
    friend class StatusBar;

    StatusBar* bar;
    double requestedLength;
    StatusBarButton itemButton{*this};
    std::shared_ptr<Menu> itemMenu;
};

/// The status area of the menu bar: items laid out from the right edge (left of the clock) towards
/// the left, the first made nearest the clock.
class StatusBar {
public:
    /// A square item: as wide as the menu bar is high.
    static constexpr double squareLength = -2;

    explicit StatusBar(WindowServer& server) : windowServer(server) {}
    /// Items kept by others leave the bar with it.
    ~StatusBar();
    StatusBar(const StatusBar&) = delete;
    StatusBar& operator=(const StatusBar&) = delete;

    std::shared_ptr<StatusItem> statusItem(double length = squareLength);
    void removeStatusItem(const std::shared_ptr<StatusItem>& item);
    /// The items, first made first.
    const std::vector<std::shared_ptr<StatusItem>>& items() const { return list; }
    /// The menu bar's height.
    double thickness() const;
    /// The item's frame in screen coordinates; empty when it is not in this bar or there is no screen.
    Rect frameOf(const StatusItem& item) const;
    WindowServer& server() const { return windowServer; }

private:
    friend class WindowServer;

    /// Right end of the status area on the main screen's menu bar (left of the clock).
    double rightEdge() const;
    void appearanceChanged(Appearance appearance);

    WindowServer& windowServer;
    std::vector<std::shared_ptr<StatusItem>> list;
};

} // namespace viewkit
