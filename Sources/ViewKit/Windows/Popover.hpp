#pragma once

#include <memory>
#include <optional>

#include "ViewKit/Geometry.hpp"
#include "ViewKit/Views/ContentView.hpp"
#include "ViewKit/Windows/Appearance.hpp"

namespace viewkit {

class Popover;
class StatusBarButton;
class Window;
class WindowServer;

/// What a popover tells the object that looks after it.
class PopoverDelegate {
public:
    virtual ~PopoverDelegate() = default;
    virtual void popoverDidClose(Popover&) {}
};

/// Which side of the positioning rectangle the popover opens on.
enum class RectEdge { minX, minY, maxX, maxY };

/// A popover: content in a window of its own with the platform's popover look (a rounded body, an
/// arrow pointing at what it was shown for), hanging under a status item's button. Made with
/// `std::make_shared`. Its content size follows the content's fitting size; its window becomes key when
/// it shows.
class Popover : public std::enable_shared_from_this<Popover> {
public:
    /// How the popover closes: by code only, or also when the owner clicks elsewhere or presses Escape
    /// (unless what has the keyboard in it takes the key).
    enum class Behavior { applicationDefined, transient };

    static constexpr double arrowHeight = 10;
    static constexpr double arrowWidth = 22;
    static constexpr double cornerRadius = 10;

    explicit Popover(WindowServer& server);
    ~Popover();
    Popover(const Popover&) = delete;
    Popover& operator=(const Popover&) = delete;

    Behavior behavior() const { return popoverBehavior; }
    void setBehavior(Behavior behavior) { popoverBehavior = behavior; }
    /// Accepted for the platform's shape; the popover appears and goes at once.
    bool animates() const { return animated; }
    void setAnimates(bool animates) { animated = animates; }
    std::optional<Appearance> appearance() const;
    void setAppearance(std::optional<Appearance> appearance);

    const std::shared_ptr<ContentView>& contentView() const;
    void setContentView(std::shared_ptr<ContentView> view);
    /// The body's size: the content's fitting size.
    Size contentSize() const;

    /// Shows the popover for a rectangle of the button (in its bounds' coordinates), opening on the
    /// given edge: below the menu bar for `minY`, the button's bottom edge. Shown again, it moves.
    void show(Rect relativeTo, StatusBarButton& button, RectEdge preferredEdge = RectEdge::minY);
    /// Shows the popover for a rectangle in screen coordinates, opening below it.
    void show(Rect screenRect);
    bool isShown() const;
    /// Closes the popover and tells the delegate; nothing when it is not shown.
    void close();
    /// The status item button it hangs from while shown for one.
    const StatusBarButton* positioningButton() const { return anchorButton; }
    /// The window holding the content (made with the popover).
    const std::shared_ptr<Window>& window() const { return popoverWindow; }

    std::weak_ptr<PopoverDelegate> delegate;

private:
    friend class WindowServer;
    friend class PopoverWindow;

    void present();
    void place();
    /// Whether the button is the one the popover hangs from.
    bool isOnAnchor(const StatusBarButton* button) const {
        return button != nullptr && button == anchorButton;
    }

    Behavior popoverBehavior = Behavior::applicationDefined;
    bool animated = true;
    std::shared_ptr<Window> popoverWindow;
    Rect anchor;
    StatusBarButton* anchorButton = nullptr;
};

} // namespace viewkit
