/*
 * Implements pop-up menus. This covers an item's shown key text and a borderless MenuWindow that
 * draws the rows and forwards every event to its Menu. It also covers the Menu's own sizing,
 * opening, event handling and closing. open sizes the menu, places it on a screen and creates the
 * window. It then registers the menu with the server and posts a task that renders the window's
 * picture. handleEvent turns pointer and key events into highlight changes, choose or close. close
 * and the destructor clear the window's owner pointer before ordering it out and telling the
 * server, so the window no longer calls back into that menu. rowRect stacks row heights from
 * verticalPadding and serves layout, hit testing, drawing and accessibility alike.
 */
#include "ViewKit/Windows/Menu.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "ViewKit/Graphics/Image.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Windows/Compositor.hpp"
#include "ViewKit/Windows/StatusBar.hpp"
#include "ViewKit/Windows/Window.hpp"
#include "ViewKit/Windows/WindowChrome.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace viewkit {

namespace {

constexpr double trailingInset = 16;
constexpr double keyGap = 28;
constexpr double highlightInset = 5;
constexpr double minimumMenuWidth = 120;
constexpr double menuScreenMargin = 4;

Font menuFont() {
    return Font::system(13);
}

// Without a text system, each byte counts 7 points, so "Copy" is 28. Measured widths are rounded
// up.
double measure(const WindowServer& server, const std::string& text) {
    if (text.empty())
        return 0;
    if (!server.textSystem())
        return 7.0 * static_cast<double>(text.size());
    return std::ceil(server.textSystem()->measure(TextSpec::plain(text, menuFont())).width);
}

// Casting to unsigned char keeps bytes above 127 in the range std::tolower accepts.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The points are fractions of the box; drawRows passes a 9×9 box centred on the row's middle.
Path checkMark(Rect box) {
    Path mark;
    mark.moveTo({box.x + box.width * 0.12, box.y + box.height * 0.55});
    mark.lineTo({box.x + box.width * 0.40, box.y + box.height * 0.82});
    mark.lineTo({box.x + box.width * 0.90, box.y + box.height * 0.18});
    return mark;
}

} // namespace

// Modifiers are appended in the order control, option, shift, command, then the key upper-cased
// byte by byte: shift and command with "s" give "⇧⌘S".
std::string MenuItem::keyEquivalentText() const {
    if (keyEquivalent.empty())
        return {};
    std::string text;
    if (keyEquivalentModifiers.control)
        text += "⌃";
    if (keyEquivalentModifiers.option)
        text += "⌥";
    if (keyEquivalentModifiers.shift)
        text += "⇧";
    if (keyEquivalentModifiers.command)
        text += "⌘";
    for (unsigned char c : keyEquivalent)
        text += static_cast<char>(std::toupper(c));
    return text;
}

/// The window an open menu draws itself in.
class MenuWindow : public Window {
public:
    // The window cannot become key, so key status stays with the window that had it while the
    // menu's events arrive through sendEvent.
    MenuWindow(WindowServer& server, Rect frame, Menu& menu)
        : Window(server, frame, StyleMask::borderless), owner(&menu) {
        setLevel(WindowLevel::popUpMenu);
        setOpaque(false);
        setBackgroundColor(Color::clear());
        setCanBecomeKey(false);
        setHasShadow(true);
    }

    Path outline() const override {
        Path path;
        path.addRoundedRect({0, 0, frame().width, frame().height}, Menu::cornerRadius);
        return path;
    }

    ShadowStyle shadowStyle() const override {
        return {Color::white(0, 0.28), 12, {0, 6}, Color::white(0, 0.12), 1};
    }

    std::string accessibilityRoleDescription() const override { return "menu"; }

    // Reports every event as handled, even once the owner is cleared.
    bool sendEvent(Event event) override {
        if (owner)
            owner->handleEvent(event);
        return true;
    }

    std::vector<AccessibilityElement> accessibilityElements() override {
        std::vector<AccessibilityElement> elements;
        if (!owner)
            return elements;
        // The press handler holds only a weak pointer and the index, and re-checks that the menu
        // still exists and is open before choosing. For a menu not owned by a shared_ptr, the lock
        // fails and the press does nothing.
        std::weak_ptr<Menu> menu = owner->weak_from_this();
        for (std::size_t index = 0; index < owner->items().size(); ++index) {
            const MenuItem& item = owner->items()[index];
            if (item.isSeparator)
                continue;
            Rect row = owner->rowRect(index);
            AccessibilityElement element;
            element.role = AccessibilityRole::menuItem;
            element.label = item.title;
            element.enabled = item.isEnabled();
            // Converts the row from window coordinates, y downward, to screen coordinates, y
            // upward: the element's bottom is the window's top minus the row's bottom.
            element.frame = {frame().x + row.x, frame().maxY() - row.maxY(), row.width, row.height};
            element.press = [menu, index] {
                if (auto open = menu.lock(); open && open->isOpen())
                    open->choose(index);
            };
            elements.push_back(std::move(element));
        }
        return elements;
    }

    Menu* owner;

protected:
    /// Drawn into the cached picture: when the menu opens and again only when its appearance changes.
    void drawBackground(Painter& painter) override {
        if (WindowServer* windows = server()) {
            // When the backdrop's scale equals the painter's there is no resampling, so the fast
            // filter is enough.
            Image backdrop = windows->compositor().blurredBackdrop(*this, WindowChrome::menuBlurRadius);
            if (backdrop.isValid())
                painter.drawImage(backdrop, {{0, 0}, backdrop.size()}, 1, BlendMode::normal,
                                  backdrop.scale() == painter.scale() ? Filter::fast : Filter::good);
        }
        painter.fill(outline(), WindowChrome::menuMaterial(effectiveAppearance()));
    }

    void drawDecorations(Painter& painter) override {
        Appearance appearance = effectiveAppearance();
        if (owner)
            drawRows(painter, appearance);
        WindowChrome::drawBorder(painter, outline(), appearance);
    }

private:
    void drawRows(Painter& painter, Appearance appearance) {
        bool dark = appearance == Appearance::dark;
        // One device pixel thick: 0.5 points at scale 2.
        double line = 1 / std::max(1.0, painter.scale());
        TextSystem* text = server() ? server()->textSystem().get() : nullptr;
        for (std::size_t index = 0; index < owner->items().size(); ++index) {
            const MenuItem& item = owner->items()[index];
            Rect row = owner->rowRect(index);
            if (item.isSeparator) {
                // The separator's y is snapped to a device pixel. A midY of 10.5 stays 10.5 at
                // scale 2 but becomes 11 at scale 1.
                painter.fillRect(
                    {10, std::round(row.midY() * painter.scale()) / painter.scale(), row.width - 20, line},
                    dark ? Color::white(1, 0.14) : Color::white(0, 0.11));
                continue;
            }
            bool highlighted = owner->highlightedIndex() == index;
            if (highlighted) {
                Path plate;
                plate.addRoundedRect(row.insetBy(highlightInset, 0), 4);
                painter.fill(plate, SystemColors::accent(appearance));
            }
            // Highlighted rows take white ink, disabled ones the tertiary label colour, and the
            // rest the label colour.
            Color ink = highlighted        ? Color::white(1)
                        : item.isEnabled() ? SystemColors::label(appearance)
                                           : SystemColors::tertiaryLabel(appearance);
            if (item.checked) {
                StrokeStyle stroke{1.6, LineCap::round, LineJoin::round};
                painter.stroke(checkMark({9, row.midY() - 4.5, 9, 9}), ink, stroke);
            }
            // With no text system, only separators, highlight plates and check marks are drawn.
            if (!text)
                continue;
            auto title = text->layout(TextSpec::plain(item.title, menuFont()));
            painter.drawText(*title, {Menu::titleInset, row.y + (row.height - title->size().height) / 2},
                             ink);
            std::string keys = item.keyEquivalentText();
            if (!keys.empty()) {
                auto layout = text->layout(TextSpec::plain(keys, menuFont()));
                Color keyInk = highlighted ? Color::white(1) : SystemColors::secondaryLabel(appearance);
                // A disabled item's key is shown in the tertiary colour, unless the row is
                // highlighted.
                if (!item.isEnabled() && !highlighted)
                    keyInk = SystemColors::tertiaryLabel(appearance);
                painter.drawText(*layout,
                                 {row.maxX() - trailingInset - layout->size().width,
                                  row.y + (row.height - layout->size().height) / 2},
                                 keyInk);
            }
        }
    }
};

// The window is moved out first, so isOpen is false while it is ordered out and the server is
// told. Unlike close, onClose is not called here.
Menu::~Menu() {
    if (!window)
        return;
    auto open = std::move(window);
    static_cast<MenuWindow&>(*open).owner = nullptr;
    WindowServer* server = open->server();
    open->orderOut();
    if (server)
        server->menuClosed(*this);
}

Size Menu::size(const WindowServer& server) const {
    // Height is the padding plus each row: two items and a separator give 10 + 22 + 22 + 11 = 65.
    // Width with an 80-point title and a 20-point key is 22 + 80 + 28 + 20 + 16 = 166. The key gap
    // is added only when some key is shown, and the result is never below 120 or the set minimum.
    double titleWidth = 0, keyWidth = 0, height = 2 * verticalPadding;
    for (const MenuItem& item : list) {
        height += item.isSeparator ? separatorHeight : rowHeight;
        if (item.isSeparator)
            continue;
        titleWidth = std::max(titleWidth, measure(server, item.title));
        keyWidth = std::max(keyWidth, measure(server, item.keyEquivalentText()));
    }
    double width = titleInset + titleWidth + (keyWidth > 0 ? keyGap + keyWidth : 0) + trailingInset;
    return {std::ceil(std::max({width, minimumWidth, minimumMenuWidth})), height};
}

// Adds up the heights of the rows above the index. An index past the end gives a row-height rect
// below the last row. The width is the window's, so it is 0 while the menu is closed.
Rect Menu::rowRect(std::size_t index) const {
    double y = verticalPadding;
    for (std::size_t at = 0; at < index && at < list.size(); ++at)
        y += list[at].isSeparator ? separatorHeight : rowHeight;
    double height = index < list.size() && list[index].isSeparator ? separatorHeight : rowHeight;
    return {0, y, window ? window->frame().width : 0, height};
}

bool Menu::popUp(WindowServer& server, Point topLeft) {
    return open(server, topLeft, topLeft, std::nullopt);
}

bool Menu::popUp(WindowServer& server, std::size_t positioningItem, Point location) {
    if (positioningItem >= list.size())
        return false;
    // Screen y grows upward, so the top is placed the row's midY above the location, which puts
    // the row's middle at location.y. For the third of three 22-point rows, midY is 5 + 44 + 11 =
    // 60.
    Point topLeft{location.x - titleInset, location.y + rowRect(positioningItem).midY()};
    std::optional<std::size_t> highlight;
    // Only an enabled item is highlighted on opening.
    if (list[positioningItem].isEnabled())
        highlight = positioningItem;
    return open(server, topLeft, location, highlight);
}

bool Menu::open(WindowServer& server, Point topLeft, Point onScreen, std::optional<std::size_t> highlight) {
    // A menu that is not owned by a shared_ptr gets no lock here and never opens.
    auto self = weak_from_this().lock();
    auto screens = server.screens();
    if (!self || list.empty() || screens.empty())
        return false;
    // Any menu the server has open is closed first, including this one when it is already showing.
    if (auto shown = server.openMenu())
        shown->cancelTracking();
    const macsim::SimScreen* screen = &screens.front();
    for (const auto& candidate : screens) {
        Rect frame{candidate.frame.x, candidate.frame.y, candidate.frame.width, candidate.frame.height};
        // The point one unit lower is tried too, so a location on a screen's upper boundary still
        // finds that screen.
        if (frame.contains(onScreen) || frame.contains({onScreen.x, onScreen.y - 1})) {
            screen = &candidate;
            break;
        }
    }
    const macsim::SimRect& area = screen->visibleFrame;
    Size menuSize = size(server);
    // Kept on the screen: moved left from its right edge, up from the Dock, down from the menu bar.
    double x = std::max(area.x + menuScreenMargin,
                        std::min(topLeft.x, area.maxX() - menuScreenMargin - menuSize.width));
    // The top is no higher than the visible area; a menu whose bottom would fall below the margin
    // is raised until it fits.
    double top = std::min(topLeft.y, area.maxY());
    if (top - menuSize.height < area.y + menuScreenMargin)
        top = area.y + menuScreenMargin + menuSize.height;
    // The window frame's origin is its bottom-left, hence the top minus the height.
    window = std::make_shared<MenuWindow>(
        server, Rect{x, top - menuSize.height, menuSize.width, menuSize.height}, *this);
    highlighted = highlight;
    // Opened while a button is held, but not by its release (a status item's action on mouse-up): only
    // then is the coming release the opening press's own.
    openedByPress = server.buttonDown && !(server.current && server.current->isMouseUp());
    // The drag flag is reset on each opening so that an earlier showing's drag does not count.
    draggedSinceOpening = false;
    server.menuOpened(self);
    window->orderFront();
    // The material is drawn from what the display shows now, right after the event that opened the
    // menu, not when the display is next composed.
    server.runLoop().post([shown = std::weak_ptr<Window>(window)] {
        if (auto menuWindow = shown.lock(); menuWindow && menuWindow->isVisible())
            menuWindow->picture();
    });
    return true;
}

bool Menu::popUp(StatusBarButton& button) {
    StatusBar* bar = button.item().statusBar();
    if (!bar)
        return false;
    // minY is the button's lower edge in y-up screen coordinates, so the menu's top hangs from it.
    Rect frame = button.frame();
    if (!popUp(bar->server(), {frame.x, frame.minY()}))
        return false;
    // The anchor is set only after a successful opening; close clears it.
    anchor = &button;
    return true;
}

void Menu::cancelTracking() {
    close();
}

void Menu::close() {
    if (!window)
        return;
    // Keeps the menu alive while the server and onClose run, in case either drops the last owner.
    auto keepAlive = weak_from_this().lock();
    auto open = std::move(window);
    // The window is cleared before the calls out, so a close re-entered from them returns at once.
    window = nullptr;
    highlighted.reset();
    anchor = nullptr;
    static_cast<MenuWindow&>(*open).owner = nullptr;
    WindowServer* server = open->server();
    open->orderOut();
    if (server)
        server->menuClosed(*this);
    // onClose is copied, so it runs as it was even if the callback reassigns it.
    if (auto closed = onClose)
        closed();
}

void Menu::choose(std::size_t index) {
    if (index >= list.size() || !list[index].isEnabled())
        return;
    auto keepAlive = weak_from_this().lock();
    auto openWindow = window;
    // The action is copied, so it survives if it changes the item list.
    auto action = list[index].action;
    // The action may have closed the menu, or opened it anew; only this showing closes. It closes also
    // when the action throws: the choice is made, and a menu left open would take the next click.
    auto closeShowing = [&] {
        if (window && window == openWindow)
            close();
    };
    try {
        action();
    } catch (...) {
        closeShowing();
        throw;
    }
    closeShowing();
}

std::optional<std::size_t> Menu::rowAt(Point windowPoint) const {
    // Points outside the window's width hit no row; separators are never hit.
    if (!window || windowPoint.x < 0 || windowPoint.x >= window->frame().width)
        return std::nullopt;
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (!list[index].isSeparator && rowRect(index).contains(windowPoint))
            return index;
    }
    return std::nullopt;
}

void Menu::moveHighlight(int step) {
    if (list.empty())
        return;
    // With nothing highlighted, the search starts just outside the list: at -1 going down, at the
    // size going up.
    long index =
        highlighted ? static_cast<long>(*highlighted) : (step > 0 ? -1 : static_cast<long>(list.size()));
    // Skips disabled items and separators, and stops at either end without wrapping, leaving the
    // highlight unchanged. With [A, separator, B] and A highlighted, a step of 1 passes the
    // separator and lands on B.
    for (index += step; index >= 0 && index < static_cast<long>(list.size()); index += step) {
        if (list[static_cast<std::size_t>(index)].isEnabled()) {
            highlighted = static_cast<std::size_t>(index);
            return;
        }
    }
}

void Menu::handleEvent(const Event& event) {
    if (!window)
        return;
    auto keepAlive = weak_from_this().lock();
    Rect frame = window->frame();
    // Converts the screen point, y upward, to window coordinates, y downward, as rowAt expects.
    Point point{event.screenLocation.x - frame.x, frame.maxY() - event.screenLocation.y};
    bool inside = frame.contains(event.screenLocation);
    auto enabledRowAt = [&](Point at) -> std::optional<std::size_t> {
        auto row = inside ? rowAt(at) : std::nullopt;
        if (row && list[*row].isEnabled())
            return row;
        return std::nullopt;
    };
    switch (event.type) {
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
        // A drag marks the menu so that the opening press's release will choose.
        draggedSinceOpening = true;
        highlighted = enabledRowAt(point);
        break;
    case EventType::mouseMoved:
        // Moving off the rows or out of the window clears the highlight.
        highlighted = enabledRowAt(point);
        break;
    case EventType::leftMouseDown:
    case EventType::rightMouseDown:
        // A press outside closes the menu and goes nowhere else.
        if (!inside)
            close();
        else
            highlighted = enabledRowAt(point);
        break;
    case EventType::leftMouseUp:
    case EventType::rightMouseUp:
        // std::exchange clears openedByPress, so only the first release after a press-opening is
        // skipped, and only when there was no drag.
        if (std::exchange(openedByPress, false) && !draggedSinceOpening)
            break;
        if (auto row = enabledRowAt(point))
            choose(*row);
        break;
    case EventType::keyDown:
        if (event.keyCode == KeyCode::escape) {
            close();
        } else if (event.keyCode == KeyCode::downArrow) {
            moveHighlight(1);
        } else if (event.keyCode == KeyCode::upArrow) {
            moveHighlight(-1);
        } else if (event.keyCode == KeyCode::returnKey || event.keyCode == KeyCode::space) {
            if (highlighted)
                choose(*highlighted);
        } else {
            // Characters are compared without case, and the modifiers must match exactly. The
            // first enabled match is chosen.
            for (std::size_t index = 0; index < list.size(); ++index) {
                const MenuItem& item = list[index];
                if (item.isEnabled() && !item.keyEquivalent.empty() &&
                    lowered(item.keyEquivalent) == lowered(event.characters) &&
                    item.keyEquivalentModifiers == event.modifiers) {
                    choose(index);
                    break;
                }
            }
        }
        break;
    default:
        break;
    }
}

} // namespace viewkit
