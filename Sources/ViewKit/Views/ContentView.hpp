#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ViewKit/Geometry.hpp"
#include "ViewKit/Views/AccessibilityElement.hpp"
#include "ViewKit/Views/Event.hpp"

namespace viewkit {

class Layer;
class Painter;
class Window;

/// A layer tree that the window draws with its content, with the frame it goes in.
struct PlacedLayer {
    std::shared_ptr<Layer> layer;
    /// Where the layer's view lies, in layout coordinates (points, y downwards); `transform` takes
    /// them to the content view's (the scale, offset and rotation effects around the view).
    Rect frame;
    AffineTransform transform;
    /// The opacity the views around it give it.
    double opacity = 1;
    /// The piece of the content it is drawn over; the pieces after it are drawn over the layer, so
    /// layers and content keep the order of their views.
    std::size_t slice = 0;
};

/// What the window a content view is in tells it about where and how it is shown.
struct WindowState {
    /// Ordered in, on a screen and not wholly covered.
    bool visible = false;
    bool key = false;
    /// The window's effective appearance is dark.
    bool dark = false;
    bool increasedContrast = false;
    bool reduceMotion = false;
    /// Full keyboard access: Tab reaches every control.
    bool keyboardNavigation = false;
    double backingScale = 1;

    bool operator==(const WindowState&) const = default;
};

/// A pop-up menu a control asks the window server to show (a menu picker being clicked).
struct PopUpMenuRequest {
    std::vector<std::string> items;
    /// The item shown with a check mark and placed over the control; -1 for none.
    int selected = -1;
    /// The control's frame in the content view's coordinates; the menu opens over it.
    Rect anchor;
    /// Called with the chosen item's index; never called when the menu is dismissed.
    std::function<void(int)> choose;
    /// Where the control shows its title, from the anchor's leading edge: the selected item's title
    /// is placed there.
    double titleInset = 0;
};

/// What a window shows; HostingView implements it.
class ContentView {
public:
    virtual ~ContentView() = default;

    /// The size the content wants, the safe area's insets included.
    virtual Size fittingSize() = 0;
    virtual void setFrameSize(Size size) = 0;
    /// The part along the view's edges that the window covers with its own parts (a title bar over a
    /// full-size content view): the content is laid out inside it.
    virtual void setSafeAreaInsets(EdgeInsets) {}
    /// Draws in the view's coordinates (points, y downwards), without layers.
    virtual void draw(Painter& painter) = 0;
    /// The content drawn in pieces with the layers between them: how many pieces there are (one
    /// more than the places layers go in), whether one draws anything, and drawing one.
    virtual std::size_t sliceCount() { return 1; }
    virtual bool sliceHasContent(std::size_t slice) { return slice == 0; }
    virtual void drawSlice(Painter& painter, std::size_t slice) {
        if (slice == 0)
            draw(painter);
    }
    /// Pointer events, their locations in the view's coordinates; true when the view handled it.
    virtual bool mouseEvent(const Event& event) = 0;
    virtual bool keyEvent(const Event& event) = 0;
    virtual std::vector<AccessibilityElement> accessibilityElements() = 0;
    /// The window it is in; nullptr when removed from it.
    virtual void attached(Window* window) = 0;
    /// The window's visibility, appearance, options or scale changed (also told once when attached).
    virtual void windowStateChanged(const WindowState&) {}
    /// The layers to draw with the content, in drawing order.
    virtual void collectLayers(std::vector<PlacedLayer>&) {}

    /// The window redraws on the next turn of the run loop.
    std::function<void()> onNeedsDisplay;
    /// A window that follows the content's fitting size resizes.
    std::function<void()> onSizeChanged;
    /// The window server shows the menu; without it the view keeps the request for tests to answer.
    std::function<void(PopUpMenuRequest)> onPopUpMenu;
};

} // namespace viewkit
