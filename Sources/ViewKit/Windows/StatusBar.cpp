/*
 * Keeps status items in a list on the bar; each item owns a button that draws itself, takes mouse
 * events and either pops up the item's menu or sends its action. Frames are computed when asked:
 * starting left of the menu bar clock, each item in list order takes its length leftward, in the
 * bar's strip at the top of the main screen. Items point back to the bar through a raw pointer
 * that the bar clears on removal and in its destructor, so button code checks for a missing bar.
 * Appearance changes pass from the bar to each button's observers.
 */
#include "ViewKit/Windows/StatusBar.hpp"

#include <algorithm>
#include <cmath>

#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Windows/Desktop.hpp"
#include "ViewKit/Windows/Menu.hpp"
#include "ViewKit/Windows/Popover.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace viewkit {

// The button.

void StatusBarButton::setImage(std::optional<Image> image, bool imageIsTemplate) {
    picture = std::move(image);
    isTemplate = imageIsTemplate;
}

void StatusBarButton::sendAction() {
    // The action may remove the item; it lives until the action returns.
    auto keepAlive = owner->weak_from_this().lock();
    // Copied so the function keeps running even if the action replaces the button's action.
    auto run = action;
    if (run)
        run();
}

void StatusBarButton::performClick() {
    // A detached item's button does nothing when clicked.
    StatusBar* bar = owner->statusBar();
    if (!bar)
        return;
    auto keepAlive = owner->weak_from_this().lock();
    // An item with a menu pops the menu up and sends no action.
    if (auto menu = owner->menu()) {
        menu->popUp(*this);
        return;
    }
    WindowServer& server = bar->server();
    // Inside an event, the action sees that event as it is.
    if (server.current) {
        sendAction();
        return;
    }
    // Called from code outside any event: the action sees a left click on the button.
    Event click;
    click.type = EventType::leftMouseUp;
    click.screenLocation = frame().center();
    click.timestamp = server.runLoop().now();
    // The synthetic click is current only while the action runs, then the earlier value is
    // restored.
    std::optional<Event> previous = std::exchange(server.current, click);
    sendAction();
    server.current = previous;
}

bool StatusBarButton::isHighlighted() const {
    if (pressed || forcedHighlight)
        return true;
    StatusBar* bar = owner->statusBar();
    if (!bar)
        return false;
    // A menu popped up from this button keeps it highlighted while open.
    if (auto menu = bar->server().openMenu(); menu && menu->anchorButton() == this)
        return true;
    // A popover hanging from it keeps it highlighted too.
    for (const auto& weak : bar->server().popovers) {
        auto popover = weak.lock();
        if (popover && popover->isShown() && popover->positioningButton() == this)
            return true;
    }
    return false;
}

Rect StatusBarButton::bounds() const {
    StatusBar* bar = owner->statusBar();
    // Height is the bar's thickness, or 0 once the item is detached.
    return {0, 0, owner->length(), bar ? bar->thickness() : 0};
}

Rect StatusBarButton::frame() const {
    StatusBar* bar = owner->statusBar();
    return bar ? bar->frameOf(*owner) : Rect{};
}

Rect StatusBarButton::convertRectToScreen(Rect rect) const {
    Rect box = frame();
    // Button-local y grows downward from the button's top: a frame at y 1000, height 24, with rect
    // {0, 0, 30, 24} gives screen y 1024 − 24 = 1000.
    return {box.x + rect.x, box.maxY() - rect.maxY(), rect.width, rect.height};
}

Appearance StatusBarButton::effectiveAppearance() const {
    StatusBar* bar = owner->statusBar();
    return bar ? bar->server().systemAppearance() : Appearance::light;
}

StatusBarButton::ObserverToken
StatusBarButton::addAppearanceObserver(std::function<void(Appearance)> observer) {
    // Tokens only grow, so removing one observer never invalidates another's token.
    ObserverToken token = nextToken++;
    appearanceObservers.emplace_back(token, std::move(observer));
    return token;
}

void StatusBarButton::removeAppearanceObserver(ObserverToken token) {
    std::erase_if(appearanceObservers, [token](const auto& entry) { return entry.first == token; });
}

void StatusBarButton::appearanceChanged(Appearance appearance) {
    // Iterates a copy, so an observer may add or remove observers while being called.
    auto observers = appearanceObservers;
    for (auto& [token, observer] : observers) {
        if (observer)
            observer(appearance);
    }
}

void StatusBarButton::mouseEvent(const Event& event) {
    auto keepAlive = owner->weak_from_this().lock();
    bool down = event.type == EventType::leftMouseDown || event.type == EventType::rightMouseDown;
    bool up = event.type == EventType::leftMouseUp || event.type == EventType::rightMouseUp;
    if (down) {
        // A status item's menu opens as the button goes down, as the menu bar's menus do.
        if (auto menu = owner->menu()) {
            pressed = false;
            menu->popUp(*this);
            return;
        }
        pressed = true;
        // An action that listens for mouse-down fires on the press; otherwise it waits for the
        // release.
        if (sendMask.contains(event.type))
            sendAction();
        return;
    }
    if (up) {
        bool wasPressed = std::exchange(pressed, false);
        // A release outside the button's frame, or without a press, sends nothing.
        if (wasPressed && frame().contains(event.screenLocation) && sendMask.contains(event.type))
            sendAction();
    }
}

void StatusBarButton::draw(Painter& painter, Rect rect, Appearance appearance) const {
    bool dark = appearance == Appearance::dark;
    if (isHighlighted()) {
        Path plate;
        // The plate stays 2 points clear of the bar's top and bottom, with 5-point corners.
        plate.addRoundedRect(rect.insetBy(0, 2), 5);
        painter.fill(plate, dark ? Color::white(1, 0.2) : Color::white(0, 0.1));
    }
    if (!picture || !picture->isValid())
        return;
    Size size = picture->size();
    // At least 1, so a painter reporting a smaller scale still rounds to whole points. At scale 2
    // an 18-point icon in a rect with midX 100.25 gets x = round(182.5) / 2 = 91.5.
    double scale = std::max(1.0, painter.scale());
    // Whole device pixels, so the icon stays crisp.
    double x = std::round((rect.midX() - size.width / 2) * scale) / scale;
    double y = std::round((rect.midY() - size.height / 2) * scale) / scale;
    Rect destination{x, y, size.width, size.height};
    // Template images take the menu bar's text colour for the appearance; others keep their own
    // colours.
    if (isTemplate)
        painter.drawImageTinted(*picture, destination, SystemColors::menuBarText(appearance));
    else
        painter.drawImage(*picture, destination);
}

// The item.

StatusItem::StatusItem(StatusBar& statusBar, double length) : bar(&statusBar), requestedLength(length) {}

double StatusItem::length() const {
    // The square-length sentinel takes the bar's thickness (0 when detached); negative lengths
    // become 0.
    if (requestedLength == StatusBar::squareLength)
        return bar ? bar->thickness() : 0;
    return std::max(0.0, requestedLength);
}

// The bar.

StatusBar::~StatusBar() {
    // Remaining items are detached so their buttons never reach a destroyed bar.
    for (const auto& item : list)
        item->bar = nullptr;
}

std::shared_ptr<StatusItem> StatusBar::statusItem(double length) {
    auto item = std::make_shared<StatusItem>(*this, length);
    list.push_back(item);
    return item;
}

void StatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    // An item not in the list, or removed twice, is ignored.
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return;
    // A menu open from the removed item's button is cancelled before the item loses its bar.
    if (auto menu = windowServer.openMenu(); menu && menu->anchorButton() == &item->itemButton)
        menu->cancelTracking();
    item->itemButton.pressed = false;
    item->bar = nullptr;
    list.erase(it);
}

double StatusBar::thickness() const {
    return windowServer.menuBarHeight();
}

double StatusBar::rightEdge() const {
    auto screen = windowServer.mainScreen();
    if (!screen)
        return 0;
    // The clock's width is measured for its current text, so items move when the clock's text
    // changes width.
    double clockWidth = Desktop::clockWidth(windowServer.textSystem().get(), windowServer.clockText());
    return screen->frame.maxX() - Desktop::clockRightInset - clockWidth - Desktop::clockGap;
}

Rect StatusBar::frameOf(const StatusItem& item) const {
    auto screen = windowServer.mainScreen();
    if (!screen)
        return {};
    double height = thickness();
    double x = rightEdge();
    // Earlier items sit further right: with a right edge of 1300 and lengths 24 and 30, the first
    // starts at 1276 and the second at 1246.
    for (const auto& entry : list) {
        x -= entry->length();
        if (entry.get() == &item)
            return {x, screen->frame.maxY() - height, entry->length(), height};
    }
    // An item not in this bar gets an empty rect.
    return {};
}

void StatusBar::appearanceChanged(Appearance appearance) {
    // Iterates a copy, so an observer that adds or removes items does not disturb the loop.
    auto items = list;
    for (const auto& item : items)
        item->itemButton.appearanceChanged(appearance);
}

} // namespace viewkit
