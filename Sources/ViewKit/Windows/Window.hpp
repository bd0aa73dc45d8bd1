#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Color.hpp"
#include "ViewKit/Geometry.hpp"
#include "ViewKit/Graphics/Image.hpp"
#include "ViewKit/Path.hpp"
#include "ViewKit/Views/ContentView.hpp"
#include "ViewKit/Views/Event.hpp"
#include "ViewKit/Windows/Appearance.hpp"

namespace viewkit {

class Painter;
class WindowServer;

/// The window's style flags, combined with `|`. No flag at all is the borderless style.
enum class StyleMask : std::uint32_t {
    borderless = 0,
    titled = 1u << 0,
    closable = 1u << 1,
    miniaturizable = 1u << 2,
    resizable = 1u << 3,
    utility = 1u << 4,
    nonactivatingPanel = 1u << 7,
    fullSizeContentView = 1u << 15,
};

constexpr StyleMask operator|(StyleMask a, StyleMask b) {
    return static_cast<StyleMask>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
/// Whether every flag of `flags` is set in `mask`.
constexpr bool contains(StyleMask mask, StyleMask flags) {
    return (static_cast<std::uint32_t>(mask) & static_cast<std::uint32_t>(flags)) ==
           static_cast<std::uint32_t>(flags);
}

/// Window levels: a window is drawn and hit before every window of a lower level.
namespace WindowLevel {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int modalPanel = 8;
/// The menu bar's own level; windows above it cover the menu bar.
inline constexpr int mainMenu = 24;
inline constexpr int statusBar = 25;
inline constexpr int popUpMenu = 101;
} // namespace WindowLevel

/// How a window takes part in Spaces, window cycling and full-screen mode, combined with `|`. The
/// simulated Mac has one Space and no full-screen mode, so the flags are kept for the window's owner
/// to read and change nothing on screen.
enum class CollectionBehavior : std::uint32_t {
    managed = 0,
    canJoinAllSpaces = 1u << 0,
    transient = 1u << 3,
    ignoresCycle = 1u << 6,
    fullScreenAuxiliary = 1u << 8,
};

constexpr CollectionBehavior operator|(CollectionBehavior a, CollectionBehavior b) {
    return static_cast<CollectionBehavior>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

/// The title bar's three buttons.
enum class WindowButton { close, miniaturize, zoom };

/// A window's drawing as the compositor keeps it: pictures the size of the frame at the backing
/// scale (the first with the background), each followed by the content's layers that go over it.
/// The title bar and border are drawn over all of it.
struct WindowPicture {
    struct Piece {
        /// Invalid when the piece draws nothing.
        Image image;
        /// In the window's own coordinates (points, origin top-left, y downwards).
        std::vector<PlacedLayer> layers;
    };
    std::vector<Piece> pieces;
    /// Where layers show: the content area, in the window's own coordinates.
    Rect layerClip;
    /// Changes each time the pictures are drawn again.
    std::uint64_t generation = 0;
    /// The window's outline, and whether it is its frame.
    Path outline;
    bool rectangular = false;
    /// How far in from the frame the outline may leave it: 0 for the frame itself, the corner radius
    /// for a titled window's rounded rectangle; none for any other outline.
    std::optional<double> outlineInset;
    bool hasLayers() const {
        return std::any_of(pieces.begin(), pieces.end(),
                           [](const Piece& piece) { return !piece.layers.empty(); });
    }
};

class Window;

/// What a window tells the object that looks after it.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    /// The window is about to close; it is still ordered in.
    virtual void windowWillClose(Window&) {}
};

/// How a window's shadow falls: a wide soft shadow, plus a tight one along its edge.
struct ShadowStyle {
    Color color = Color::white(0, 0.35);
    double radius = 20;
    /// Points, y downwards.
    Point offset{0, 10};
    Color rimColor = Color::white(0, 0.22);
    double rimRadius = 2;

    bool operator==(const ShadowStyle&) const = default;
};

/// A window (or panel) on the simulated Mac's screens. Made with `std::make_shared` (or through
/// `WindowServer::makeWindow`) and kept alive by the window server while it is ordered in.
/// Frames are in screen coordinates (points, origin at the bottom-left corner of the primary
/// screen, y upwards); the content view draws in its own coordinates (y downwards).
class Window : public std::enable_shared_from_this<Window> {
public:
    using ObserverToken = std::uint64_t;

    static constexpr double titleBarHeight = 28;
    static constexpr double cornerRadius = 10;
    static constexpr double buttonDiameter = 12;
    /// The title bar buttons' accessibility labels: what VoiceOver says for them.
    static constexpr const char* closeButtonLabel = "close button";
    static constexpr const char* miniaturizeButtonLabel = "minimize button";
    static constexpr const char* zoomButtonLabel = "zoom button";

    /// `contentRect` is where the content view goes on screen; the frame adds the title bar unless
    /// the content view has the full size.
    Window(WindowServer& server, Rect contentRect, StyleMask style);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Null once the window server is gone.
    WindowServer* server() const { return windowServer; }

    // Geometry.

    Rect frame() const { return frameRect; }
    /// Where the content view lies on screen: the frame without the title bar, or the whole frame with
    /// a full-size content view.
    Rect contentRect() const;
    void setFrame(Rect frame);
    void setFrameOrigin(Point origin);
    /// Resizes the content area, keeping the window's top-left corner where it is.
    void setContentSize(Size size);
    /// Centres the window horizontally on the main screen's visible frame, a little above the middle.
    void center();
    /// The frame a window of this style needs around a content rectangle.
    Rect frameRectForContentRect(Rect contentRect) const;
    /// The part of the content view along its edges that the window's own parts cover: the title bar
    /// over a full-size content view. Hosted content is laid out inside it.
    EdgeInsets safeAreaInsets() const;

    // Style.

    StyleMask styleMask() const { return style; }
    void setStyleMask(StyleMask mask);
    bool titlebarAppearsTransparent() const { return transparentTitlebar; }
    void setTitlebarAppearsTransparent(bool transparent);
    bool titleHidden() const { return hideTitle; }
    void setTitleHidden(bool hidden);
    bool isButtonHidden(WindowButton button) const;
    void setButtonHidden(WindowButton button, bool hidden);
    /// Whether the button works: the style has its flag (closable, miniaturizable, resizable). A
    /// titled window shows the others too, greyed out, and a click on one does nothing.
    bool isButtonEnabled(WindowButton button) const;
    const std::string& title() const { return windowTitle; }
    void setTitle(std::string title);
    int level() const { return windowLevel; }
    void setLevel(int level);
    CollectionBehavior collectionBehavior() const { return behavior; }
    void setCollectionBehavior(CollectionBehavior collection) { behavior = collection; }

    // Ordering and key state.

    /// Ordered in (on the window list), whether or not anything of it can be seen.
    bool isVisible() const { return orderedIn; }
    bool isKey() const;
    /// Titled windows can become key, borderless ones cannot, unless `setCanBecomeKey` or a subclass
    /// says otherwise.
    virtual bool canBecomeKey() const;
    void setCanBecomeKey(std::optional<bool> allowed) { keyOverride = allowed; }
    /// Orders the window to the front of its level and makes it key when it can become key.
    void makeKeyAndOrderFront();
    /// Makes an ordered-in window key when it can become key.
    void makeKey();
    void orderFront();
    /// Like orderFront, also while the application is not active.
    void orderFrontRegardless();
    void orderOut();
    /// Tells the delegate `windowWillClose`, then orders the window out.
    void close();
    /// What a click on the close button does: closes a window that has a working close button (titled,
    /// closable, the button shown); false and nothing happens for any other.
    bool performClose();
    /// What the minimise button does: takes the window off the screen, as into the Dock; ordering it
    /// front again brings it back.
    void miniaturize();
    bool isMiniaturized() const { return miniaturized; }
    /// What the zoom button does: switches between the largest frame the main screen's visible area
    /// allows and the frame the window had before.
    void zoom();

    std::weak_ptr<WindowDelegate> delegate;

    // Content.

    const std::shared_ptr<ContentView>& contentView() const { return content; }
    /// Shows the view; the previous one is detached. None leaves the window empty.
    void setContentView(std::shared_ptr<ContentView> view);
    /// While set, the content area takes the content view's fitting size, now and whenever the view
    /// says its size changed.
    bool contentSizeFollowsContent() const { return followsContent; }
    void setContentSizeFollowsContent(bool follows);

    // Look.

    /// The window's own appearance; none takes the application's.
    std::optional<Appearance> appearance() const { return appearanceOverride; }
    void setAppearance(std::optional<Appearance> appearance);
    Appearance effectiveAppearance() const;
    double alphaValue() const { return alpha; }
    void setAlphaValue(double value);
    bool ignoresMouseEvents() const { return ignoresMouse; }
    void setIgnoresMouseEvents(bool ignores) { ignoresMouse = ignores; }
    /// Titled windows have a shadow; borderless ones only when asked.
    bool hasShadow() const { return shadow; }
    void setHasShadow(bool hasShadow) { shadow = hasShadow; }
    /// An opaque window hides what lies behind it (for occlusion).
    bool isOpaque() const { return opaque; }
    void setOpaque(bool isOpaque);
    /// None is the system's window background colour in the window's appearance.
    std::optional<Color> backgroundColor() const { return background; }
    void setBackgroundColor(std::optional<Color> color);
    /// The scale of the screen the window overlaps most, else the main screen's (1 without screens).
    double backingScaleFactor() const;

    // Occlusion.

    /// Some part of the window is on an awake screen and not covered by opaque windows in front.
    bool occlusionVisible() const { return visibleNow; }
    /// The observer hears each change of the visible flag, on a later turn of the main run loop.
    ObserverToken addOcclusionObserver(std::function<void(bool visible)> observer);
    void removeOcclusionObserver(ObserverToken token);

    // Drawing.

    /// The content is drawn again at the next render.
    void setNeedsDisplay();
    /// The window as it is shown: background, content, the content's layers at the run loop's time,
    /// title bar and border, at the backing scale, the size of the frame (shadow not included).
    Image render();
    /// The content alone, with its layers, at the backing scale.
    Image cacheDisplay();
    /// The cached drawing of background and content with the layers between its pieces; drawn
    /// again only when the content asked, or the size, scale or appearance changed.
    const WindowPicture& picture();
    /// Whether `picture()` would return the drawing it holds, without drawing again.
    bool hasCurrentPicture() const;
    /// Draws the picture's pieces and layers at `mediaTime`, then the title bar and border, in the
    /// window's own coordinates.
    void drawPicture(Painter& painter, double mediaTime);
    /// The title bar, its buttons and title, and the border, inside the outline; nothing for a plain
    /// borderless window.
    void drawChrome(Painter& painter);
    /// Whether the picture covers the whole frame with opaque paint: an opaque, rectangular,
    /// fully opaque window.
    bool coversFrame() const;
    /// How far inside its frame the window paints everything opaquely (its corners' radius): what lies
    /// under that part never shows. None for a window that lets what is behind it show through, or
    /// that is not drawn yet.
    std::optional<double> opaqueInset() const;
    /// The layers the content draws, in content coordinates.
    std::vector<PlacedLayer> layers() const;
    /// The outline, in the window's own coordinates (points, origin top-left, y downwards).
    virtual Path outline() const;
    virtual ShadowStyle shadowStyle() const;

    // Coordinates.

    /// Where the content view lies in the window's own coordinates.
    virtual Rect contentFrameInWindow() const;
    /// A screen point in the content view's coordinates.
    Point convertFromScreen(Point screenPoint) const;
    Point convertToScreen(Point contentPoint) const;
    /// A rectangle of the content view's coordinates on screen.
    Rect convertRectToScreen(Rect contentRect) const;

    /// Handles a pointer or key event addressed to this window: for the pointer the window's controls
    /// first, then the content view (in its coordinates); a key goes to the content view first, and what
    /// it leaves of Escape and command-W the window takes (`cancelOperation`, `performClose`). The
    /// window server calls this; tests may too.
    virtual bool sendEvent(Event event);
    /// What the window offers to assistive technology, frames in screen coordinates: its content's
    /// elements, then the title bar's buttons that are shown.
    virtual std::vector<AccessibilityElement> accessibilityElements();
    /// What kind of window assistive technology says it is: "window", or "popover" and "menu" for
    /// theirs.
    virtual std::string accessibilityRoleDescription() const { return "window"; }

protected:
    /// Space the frame adds around the content area.
    virtual EdgeInsets contentInsets() const;
    /// Fills the background inside the outline.
    virtual void drawBackground(Painter& painter);
    /// Draws over the content: title bar, buttons, title and border.
    virtual void drawDecorations(Painter& painter);
    /// A pointer event on the window's own controls (window coordinates in `locationInWindow`);
    /// true when they took it.
    virtual bool controlsMouseEvent(const Event& event);
    /// The frame's size changed.
    virtual void didResize() {}
    /// Escape that the content did not take; true when it did something. A plain window has no
    /// cancel of its own: only a button bound to Escape in its content cancels.
    virtual bool cancelOperation() { return false; }
    /// Tells the content view its frame size again and redraws it.
    void contentLayoutChanged();

private:
    friend class WindowServer;

    void detachFromServer() { windowServer = nullptr; }
    /// Ordered out: the pictures go with the window from the screen, and a later showing draws them
    /// afresh.
    void releasePicture();
    void attachContent();
    void fitToContent();
    void contentChanged();
    void setVisibleNow(bool visible);
    void announceVisibility();
    /// Tells the content view the window's state when it changed.
    void pushState();
    /// Escape and command-W, when the content left them.
    bool windowKeyDown(const Event& event);
    std::optional<WindowButton> buttonAt(Point windowPoint) const;
    Rect buttonFrame(WindowButton button) const;
    bool pressButton(WindowButton button);
    Rect standardFrame() const;
    void drawTitleBar(Painter& painter);

    WindowServer* windowServer = nullptr;
    Rect frameRect;
    StyleMask style = StyleMask::borderless;
    bool transparentTitlebar = false;
    bool hideTitle = false;
    bool hiddenButtons[3] = {false, false, false};
    std::string windowTitle;
    int windowLevel = WindowLevel::normal;
    CollectionBehavior behavior = CollectionBehavior::managed;
    std::optional<bool> keyOverride;
    bool orderedIn = false;
    bool miniaturized = false;
    /// The frame to go back to when zoomed.
    std::optional<Rect> userFrame;
    std::uint64_t orderStamp = 0;
    std::shared_ptr<ContentView> content;
    bool followsContent = false;
    bool fitting = false;
    std::optional<Appearance> appearanceOverride;
    double alpha = 1;
    bool ignoresMouse = false;
    bool shadow = true;
    bool opaque = true;
    std::optional<Color> background;

    bool visibleNow = false;
    bool visibleAnnounced = false;
    bool announcePending = false;
    std::vector<std::pair<ObserverToken, std::function<void(bool)>>> occlusionObservers;
    ObserverToken nextToken = 1;
    std::optional<WindowState> toldState;

    WindowPicture drawn;
    bool pictureValid = false;
    Size pictureSize;
    double pictureScale = 0;
    Appearance pictureAppearance = Appearance::light;
    std::optional<WindowButton> pressedButton;
};

} // namespace viewkit
