/*
 * Shows content in a borderless pop-up-level window whose outline is a rounded body with an arrow
 * drawn in the strip above it. Popover owns the window through a shared pointer, and the window
 * keeps a raw pointer back to its popover, which the destructor clears so later resizes or Escape
 * presses never reach a destroyed popover. Showing records the anchor rectangle in screen
 * coordinates, then present places the window, orders it front, makes it key and registers it with
 * the window server. The window's content size follows its content, and a resize while visible
 * calls place again. Closing orders the window out and tells the server, then the delegate.
 */
#include "ViewKit/Windows/Popover.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Windows/StatusBar.hpp"
#include "ViewKit/Windows/Window.hpp"
#include "ViewKit/Windows/WindowChrome.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace viewkit {

namespace {

// Points kept between the popover and the left and right edges of the visible frame of the
// anchor's screen.
constexpr double popoverScreenMargin = 6;

} // namespace

/// The popover's window: a body with rounded corners and an arrow on its top edge.
class PopoverWindow : public Window {
public:
    PopoverWindow(WindowServer& server, Popover& popover)
        : Window(server, {0, 0, 0, 0}, StyleMask::borderless), owner(&popover) {
        setLevel(WindowLevel::popUpMenu);
        setOpaque(false);
        setBackgroundColor(Color::clear());
        setCanBecomeKey(true);
        setHasShadow(true);
        // A content change resizes the window, which reaches didResize and re-places the popover
        // under its anchor.
        setContentSizeFollowsContent(true);
    }

    /// The arrow tip's distance from the window's left edge.
    double arrowX = 0;
    // Set to null by the Popover destructor; didResize and cancelOperation check it before use.
    Popover* owner;

    Path outline() const override {
        double w = frame().width, h = frame().height, top = Popover::arrowHeight;
        // The radius is capped at half the width and half the body's height so opposite arcs never
        // cross: a 15-point-wide window gets r = 7.5.
        double r = std::min({Popover::cornerRadius, w / 2, (h - top) / 2});
        double half = Popover::arrowWidth / 2;
        // Keeps the arrow's base between the two top corner arcs: with w = 200, r = 10 and half =
        // 11 the tip stays in [21, 179]. The max keeps the upper bound from falling below the
        // lower one in a very narrow window (w = 30 gives 9), which would be invalid for clamp;
        // the tip then sits at 21.
        double tip = std::clamp(arrowX, r + half, std::max(r + half, w - r - half));
        constexpr double pi = std::numbers::pi;
        Path path;
        // Y grows downward in this path: the body's top edge is at arrowHeight and the tip at 0.
        path.moveTo({r, top});
        path.lineTo({tip - half, top});
        // A softened arrow: the sides leave the body in a curve and meet in a rounded tip.
        path.curveTo({tip - half + 5, top}, {tip - 2.2, 0.4}, {tip, 0});
        path.curveTo({tip + 2.2, 0.4}, {tip + half - 5, top}, {tip + half, top});
        path.lineTo({w - r, top});
        // Four quarter arcs turn the top-right, bottom-right, bottom-left and top-left corners in
        // order, each joined to the previous point by a straight side.
        path.addArc({w - r, top + r}, r, -pi / 2, 0, true);
        path.addArc({w - r, h - r}, r, 0, pi / 2, true);
        path.addArc({r, h - r}, r, pi / 2, pi, true);
        path.addArc({r, top + r}, r, pi, 3 * pi / 2, true);
        path.closeSubpath();
        return path;
    }

    ShadowStyle shadowStyle() const override {
        return {Color::white(0, 0.25), 14, {0, 6}, Color::white(0, 0.12), 1};
    }

    std::string accessibilityRoleDescription() const override { return "popover"; }

protected:
    // Pushes the content down by the arrow's height, so it sits in the body and not under the
    // arrow.
    EdgeInsets contentInsets() const override { return {Popover::arrowHeight, 0, 0, 0}; }

    void drawBackground(Painter& painter) override {
        // Fill and border use the same outline, so both follow the arrow and the rounded corners.
        painter.fill(outline(), WindowChrome::popoverMaterial(effectiveAppearance()));
    }

    void drawDecorations(Painter& painter) override {
        WindowChrome::drawBorder(painter, outline(), effectiveAppearance());
    }

    void didResize() override {
        // Only a visible popover is re-placed; a hidden one is placed when present runs.
        if (owner && isVisible())
            owner->place();
    }

    // Returning false leaves Escape unhandled here for an application-defined popover.
    bool cancelOperation() override {
        // Escape dismisses a transient popover as a click elsewhere does.
        if (!owner || owner->behavior() != Popover::Behavior::transient)
            return false;
        owner->close();
        return true;
    }
};

// Passing *this while constructing only stores the pointer in the window.
Popover::Popover(WindowServer& server) : popoverWindow(std::make_shared<PopoverWindow>(server, *this)) {}

Popover::~Popover() {
    // The window is made as a PopoverWindow in the constructor, so the cast matches.
    auto& window = static_cast<PopoverWindow&>(*popoverWindow);
    // Cleared first so the orderOut below cannot bring a resize or key event back into this
    // popover. The delegate is not told here, unlike in close.
    window.owner = nullptr;
    if (WindowServer* server = window.server()) {
        window.orderOut();
        server->popoverClosed(*this);
    }
}

std::optional<Appearance> Popover::appearance() const {
    return popoverWindow->appearance();
}

void Popover::setAppearance(std::optional<Appearance> appearance) {
    popoverWindow->setAppearance(appearance);
}

const std::shared_ptr<ContentView>& Popover::contentView() const {
    return popoverWindow->contentView();
}

void Popover::setContentView(std::shared_ptr<ContentView> view) {
    popoverWindow->setContentView(std::move(view));
}

Size Popover::contentSize() const {
    return popoverWindow->contentRect().size();
}

void Popover::show(Rect relativeTo, StatusBarButton& button, RectEdge) {
    // The edge argument is not used; the popover always opens below the anchor.
    anchor = button.convertRectToScreen(relativeTo);
    anchorButton = &button;
    present();
}

void Popover::show(Rect screenRect) {
    anchor = screenRect;
    anchorButton = nullptr;
    present();
}

void Popover::present() {
    WindowServer* server = popoverWindow->server();
    // Locks only when the popover is owned by a shared_ptr; otherwise nothing is shown, since the
    // server is handed a shared owner.
    auto self = weak_from_this().lock();
    if (!server || !self)
        return;
    // Placed before ordering front so the window first appears at its final position.
    place();
    popoverWindow->orderFront();
    popoverWindow->makeKey();
    server->popoverShown(self);
}

bool Popover::isShown() const {
    return popoverWindow->isVisible();
}

void Popover::close() {
    if (!isShown())
        return;
    // The server or the delegate may drop the last owner; this keeps the popover alive until close
    // returns.
    auto keepAlive = weak_from_this().lock();
    popoverWindow->orderOut();
    anchorButton = nullptr;
    if (WindowServer* server = popoverWindow->server())
        server->popoverClosed(*this);
    if (auto watcher = delegate.lock())
        watcher->popoverDidClose(*this);
}

void Popover::place() {
    auto& window = static_cast<PopoverWindow&>(*popoverWindow);
    WindowServer* server = window.server();
    Size size = window.frame().size();
    // Starts centred on the anchor: anchor midX 500 and width 300 give x = 350.
    double x = anchor.midX() - size.width / 2;
    double scale = window.backingScaleFactor();
    if (server) {
        // On the screen holding the anchor, inside its visible frame.
        auto screens = server->screens();
        for (const auto& screen : screens) {
            Rect frame{screen.frame.x, screen.frame.y, screen.frame.width, screen.frame.height};
            // Growing the anchor by one point on each side lets an empty anchor, or one lying on a
            // screen's edge, still meet its screen.
            if (!frame.intersection(anchor.insetBy(-1, -1)).isEmpty()) {
                double left = screen.visibleFrame.x + popoverScreenMargin;
                double right = screen.visibleFrame.maxX() - popoverScreenMargin - size.width;
                // With visibleFrame.x = 0, maxX = 1440 and width 300, x stays in [6, 1134]; an
                // anchor at midX 1420 (x = 1270) moves to 1134. If the window is wider than the
                // screen, left wins.
                x = std::max(left, std::min(x, right));
                break;
            }
        }
    }
    // On whole device pixels, so the body stays crisp.
    x = std::round(x * scale) / scale;
    // After clamping the arrow still points at the anchor: 1420 − 1134 = 286, which outline then
    // limits to 279 for a 300-point window.
    window.arrowX = anchor.midX() - x;
    // Screen y grows upward here, so the window's top edge meets the anchor's bottom edge.
    window.setFrameOrigin({x, anchor.minY() - size.height});
}

} // namespace viewkit
