#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Geometry.hpp"
#include "ViewKit/Views/Event.hpp"

namespace viewkit {

class StatusBarButton;
class Window;
class WindowServer;

/// One row of a menu.
struct MenuItem {
    std::string title{};
    /// An item without an action is shown disabled.
    std::function<void()> action{};
    /// The key shown on the right (lower case, drawn in upper case), with its modifiers as glyphs.
    std::string keyEquivalent{};
    Modifiers keyEquivalentModifiers{.command = true};
    bool enabled = true;
    /// Shows a check mark.
    bool checked = false;
    bool isSeparator = false;

    static MenuItem separator() {
        MenuItem item;
        item.isSeparator = true;
        return item;
    }
    bool isEnabled() const { return !isSeparator && enabled && action != nullptr; }
    /// The key equivalent as the menu shows it: the modifiers' glyphs in the platform's order
    /// (⌃⌥⇧⌘) and the key in upper case; empty without a key.
    std::string keyEquivalentText() const;
};

/// A menu that pops up in a window of its own at the pop-up menu level. While it is open it sees every
/// pointer and key event first: the row under the pointer is highlighted, a release on an enabled item
/// runs its action and closes the menu, a press outside it or Escape closes it. Opened by a press, the
/// menu stays open when that press is released where it went down, and chooses when it is dragged to an
/// item and released there.
class Menu : public std::enable_shared_from_this<Menu> {
public:
    static constexpr double rowHeight = 22;
    static constexpr double separatorHeight = 11;
    static constexpr double verticalPadding = 5;
    static constexpr double cornerRadius = 6;
    /// Where the titles begin, from the menu's left edge: room for the check mark before them.
    static constexpr double titleInset = 22;

    explicit Menu(std::string title = {}) : menuTitle(std::move(title)) {}
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& title() const { return menuTitle; }
    void addItem(MenuItem item) { list.push_back(std::move(item)); }
    void removeAllItems() { list.clear(); }
    const std::vector<MenuItem>& items() const { return list; }
    /// The menu is at least this wide (a pop-up button's menu is as wide as the button).
    void setMinimumWidth(double width) { minimumWidth = width; }

    /// Opens the menu with its top-left corner at the screen point (moved to stay on the screen);
    /// false when it has no items or the server has no screen. An open menu of the server is closed.
    bool popUp(WindowServer& server, Point topLeft);
    /// Opens the menu as a pop-up button's: the item's row centred on the screen point's height with
    /// its title starting at the point's x, and that item highlighted, so the arrow keys move on from
    /// it. A menu that would leave the screen is moved onto it as a whole. False as popUp's above, or
    /// for an item the menu does not have.
    bool popUp(WindowServer& server, std::size_t positioningItem, Point location);
    /// Opens the menu under a status item's button, hanging from the menu bar.
    bool popUp(StatusBarButton& button);
    /// Closes the menu without choosing anything.
    void cancelTracking();
    bool isOpen() const { return window != nullptr; }
    /// The highlighted row, if any.
    std::optional<std::size_t> highlightedIndex() const { return highlighted; }
    /// The open menu's window.
    std::shared_ptr<Window> menuWindow() const { return window; }
    /// The status item button the open menu hangs from, if any.
    const StatusBarButton* anchorButton() const { return anchor; }
    /// The size the menu takes with the server's text: rows, padding and the widest title and key.
    Size size(const WindowServer& server) const;
    /// The frame of an item's row in the menu window's coordinates (y downwards).
    Rect rowRect(std::size_t index) const;

    /// Called once each time the menu closes, after a chosen item's action.
    std::function<void()> onClose;

private:
    friend class MenuWindow;
    friend class WindowServer;

    /// Opens with the top-left corner at `topLeft`, on the screen that holds `onScreen`.
    bool open(WindowServer& server, Point topLeft, Point onScreen, std::optional<std::size_t> highlight);
    void handleEvent(const Event& event);
    void choose(std::size_t index);
    void close();
    std::optional<std::size_t> rowAt(Point windowPoint) const;
    void moveHighlight(int step);

    std::string menuTitle;
    std::vector<MenuItem> list;
    double minimumWidth = 0;
    std::shared_ptr<Window> window;
    StatusBarButton* anchor = nullptr;
    std::optional<std::size_t> highlighted;
    /// Opened by a press that is still down: its release chooses only after a drag.
    bool openedByPress = false;
    bool draggedSinceOpening = false;
};

} // namespace viewkit
