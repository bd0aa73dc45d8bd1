/*
 * Implements a window whose frame is kept in screen coordinates, with y growing upwards, while its
 * title bar, buttons and content are placed in window coordinates, with y growing downwards from
 * the frame's top-left corner. The style mask decides the insets, the buttons and the outline. The
 * content view is reached only through the hooks installed by attachContent. Changes to the frame,
 * style or look notify the window server, and pushState tells the content a WindowState only when
 * it differs from the last one told. picture() caches the drawn slices until the size, scale,
 * appearance or validity changes; drawPicture composites them with their layers and then the
 * chrome. sendEvent lets the title-bar buttons take pointer events before the content sees them;
 * key events go to the content first and then to windowKeyDown.
 */
#include "ViewKit/Windows/Window.hpp"

#include <algorithm>
#include <cmath>

#include "Dispatch/ScopeExit.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Views/KeyEquivalent.hpp"
#include "ViewKit/Windows/LayerRenderer.hpp"
#include "ViewKit/Windows/WindowChrome.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace viewkit {

namespace {

// The buttons sit in a row: the button with index n starts at 12 + 20n points from the left edge.
constexpr double buttonLeftInset = 12;
constexpr double buttonSpacing = 20;

// The same index selects the entry in hiddenButtons and the button's horizontal slot in
// buttonFrame.
int buttonIndex(WindowButton button) {
    return static_cast<int>(button);
}

// Every type other than the key and modifier events is routed as a pointer event.
bool isPointerEvent(EventType type) {
    return type != EventType::keyDown && type != EventType::keyUp && type != EventType::flagsChanged;
}

} // namespace

// The frame is grown around the requested content rectangle, so the content keeps the asked size
// and origin. Registration comes last, once the frame and shadow are set.
Window::Window(WindowServer& server, Rect contentRect, StyleMask mask) : windowServer(&server), style(mask) {
    frameRect = frameRectForContentRect(contentRect);
    // Borderless windows draw no shadow unless asked to.
    shadow = contains(mask, StyleMask::titled);
    server.registerWindow(this);
}

// The hooks capture this, so they are cleared before attached(nullptr). Nothing the view does
// while detaching can reach the window being destroyed.
Window::~Window() {
    if (content) {
        content->onNeedsDisplay = nullptr;
        content->onSizeChanged = nullptr;
        content->onPopUpMenu = nullptr;
        content->attached(nullptr);
    }
    if (windowServer)
        windowServer->unregisterWindow(this);
}

// Geometry.

EdgeInsets Window::contentInsets() const {
    // Only a titled window whose content does not extend under the title bar reserves space, and
    // only at the top.
    if (contains(style, StyleMask::titled) && !contains(style, StyleMask::fullSizeContentView))
        return {titleBarHeight, 0, 0, 0};
    return {};
}

// Screen y grows upwards, so a top inset adds height without moving the origin. With an inset of
// 28, content {100, 100, 400, 300} gives the frame {100, 100, 400, 328}.
Rect Window::frameRectForContentRect(Rect contentRect) const {
    EdgeInsets insets = contentInsets();
    return {contentRect.x - insets.leading, contentRect.y - insets.bottom,
            contentRect.width + insets.leading + insets.trailing,
            contentRect.height + insets.top + insets.bottom};
}

// Where the title bar is drawn over the content instead of above it, its height reaches the
// content view as a top safe-area inset.
EdgeInsets Window::safeAreaInsets() const {
    if (contains(style, StyleMask::titled | StyleMask::fullSizeContentView))
        return {titleBarHeight, 0, 0, 0};
    return {};
}

// Sizes are clamped at zero, so a frame shorter than the title bar yields an empty content
// rectangle, never a negative one.
Rect Window::contentRect() const {
    EdgeInsets insets = contentInsets();
    return {frameRect.x + insets.leading, frameRect.y + insets.bottom,
            std::max(0.0, frameRect.width - insets.leading - insets.trailing),
            std::max(0.0, frameRect.height - insets.top - insets.bottom)};
}

// In window coordinates the origin is the top-left corner, so the top inset becomes the y offset.
// contentRect, in screen coordinates, uses the bottom inset instead.
Rect Window::contentFrameInWindow() const {
    EdgeInsets insets = contentInsets();
    return {insets.leading, insets.top, std::max(0.0, frameRect.width - insets.leading - insets.trailing),
            std::max(0.0, frameRect.height - insets.top - insets.bottom)};
}

void Window::setFrame(Rect frame) {
    if (frame == frameRect)
        return;
    // A move alone does not lay out the content again. The server is still told, and pushState
    // still runs, because the backing scale depends on which screen the frame overlaps.
    bool resized = frame.size() != frameRect.size();
    frameRect = frame;
    if (resized) {
        contentLayoutChanged();
        didResize();
    }
    if (windowServer)
        windowServer->windowChanged();
    pushState();
}

void Window::setFrameOrigin(Point origin) {
    setFrame({origin, frameRect.size()});
}

void Window::setContentSize(Size size) {
    // The content size is run through frameRectForContentRect only to learn the frame size that
    // the insets add.
    Rect sized = frameRectForContentRect({0, 0, size.width, size.height});
    // The top-left corner stays: the window grows and shrinks at its bottom edge.
    setFrame({frameRect.x, frameRect.maxY() - sized.height, sized.width, sized.height});
}

void Window::center() {
    if (!windowServer)
        return;
    auto screen = windowServer->mainScreen();
    if (!screen)
        return;
    // With a visible frame of {0, 0, 1000, 800} and a window of 400 by 300, the origin becomes
    // (300, 300).
    const macsim::SimRect& area = screen->visibleFrame;
    double x = area.x + (area.width - frameRect.width) / 2;
    // A little above the middle, as the platform centres windows.
    double y = area.y + (area.height - frameRect.height) * 0.6;
    setFrameOrigin({std::round(x), std::round(y)});
}

// Style.

void Window::setStyleMask(StyleMask mask) {
    if (mask == style)
        return;
    // The content rectangle is kept across the change. Adding a title bar therefore grows the
    // frame instead of shrinking the content.
    Rect content = contentRect();
    style = mask;
    frameRect = frameRectForContentRect(content);
    contentLayoutChanged();
    if (windowServer)
        windowServer->windowChanged();
}

void Window::setTitlebarAppearsTransparent(bool transparent) {
    transparentTitlebar = transparent;
}

void Window::setTitleHidden(bool hidden) {
    hideTitle = hidden;
}

bool Window::isButtonEnabled(WindowButton button) const {
    switch (button) {
    case WindowButton::close:
        return contains(style, StyleMask::closable);
    case WindowButton::miniaturize:
        return contains(style, StyleMask::miniaturizable);
    case WindowButton::zoom:
        // Zoom is tied to the resizable flag. The trailing return covers values outside the three
        // enumerators.
        return contains(style, StyleMask::resizable);
    }
    return false;
}

bool Window::isButtonHidden(WindowButton button) const {
    return hiddenButtons[buttonIndex(button)];
}

void Window::setButtonHidden(WindowButton button, bool hidden) {
    hiddenButtons[buttonIndex(button)] = hidden;
}

void Window::setTitle(std::string title) {
    windowTitle = std::move(title);
}

void Window::setLevel(int level) {
    if (level == windowLevel)
        return;
    windowLevel = level;
    // The window is reordered only if it is already in the list, so setting a level never shows a
    // hidden window.
    if (windowServer && orderedIn)
        windowServer->orderIn(*this);
}

// Ordering and key state.

bool Window::isKey() const {
    // The server holds the key window as a weak pointer; this window is key only if that pointer
    // locks to it.
    return windowServer && windowServer->key.lock().get() == this;
}

bool Window::canBecomeKey() const {
    // An explicit override wins. Without one, only titled windows can become key.
    return keyOverride.value_or(contains(style, StyleMask::titled));
}

void Window::makeKeyAndOrderFront() {
    // The order matters: makeKey does nothing until the window is ordered in.
    orderFront();
    makeKey();
}

void Window::makeKey() {
    if (windowServer && orderedIn && canBecomeKey())
        windowServer->makeKeyWindow(*this);
}

void Window::orderFront() {
    miniaturized = false;
    if (windowServer)
        windowServer->orderIn(*this);
}

void Window::orderFrontRegardless() {
    orderFront();
}

void Window::orderOut() {
    if (windowServer && orderedIn)
        windowServer->orderOutWindow(*this);
}

// The strong reference keeps the window alive while the delegate and orderOut run, even if they
// drop the last other owner. It stays empty for a window not owned by a shared_ptr.
void Window::close() {
    auto keepAlive = weak_from_this().lock();
    if (auto watcher = delegate.lock())
        watcher->windowWillClose(*this);
    orderOut();
}

bool Window::performClose() {
    return pressButton(WindowButton::close);
}

void Window::miniaturize() {
    // Only a window in the list can be miniaturized. The flag is set after orderOut, and
    // orderFront clears it.
    if (!orderedIn)
        return;
    // Out of the window list, so nothing of it is seen; it is still the same window.
    orderOut();
    miniaturized = true;
}

// The zoomed frame is the main screen's visible frame. With no server or screen, the current frame
// is returned and zoom changes nothing.
Rect Window::standardFrame() const {
    auto screen = windowServer ? windowServer->mainScreen() : std::nullopt;
    if (!screen)
        return frameRect;
    const macsim::SimRect& area = screen->visibleFrame;
    return {area.x, area.y, area.width, area.height};
}

void Window::zoom() {
    Rect standard = standardFrame();
    // The saved frame is restored only while the window still sits exactly at the standard frame.
    // A window moved after zooming saves its new frame instead and zooms out again.
    if (userFrame && frameRect == standard) {
        setFrame(*std::exchange(userFrame, std::nullopt));
        return;
    }
    userFrame = frameRect;
    setFrame(standard);
}

bool Window::pressButton(WindowButton button) {
    // Clicks, performClose and accessibility presses all pass through here. A hidden or disabled
    // button, or any button of an untitled window, reports false and does nothing.
    if (!contains(style, StyleMask::titled) || isButtonHidden(button) || !isButtonEnabled(button))
        return false;
    switch (button) {
    case WindowButton::close:
        close();
        break;
    case WindowButton::miniaturize:
        miniaturize();
        break;
    case WindowButton::zoom:
        zoom();
        break;
    }
    return true;
}

// Content.

void Window::setContentView(std::shared_ptr<ContentView> view) {
    if (view == content)
        return;
    if (content) {
        content->onNeedsDisplay = nullptr;
        content->onSizeChanged = nullptr;
        content->onPopUpMenu = nullptr;
        // The window forgets the old view before detaching it, so during attached(nullptr) the
        // window already reports no content.
        auto old = std::move(content);
        content = nullptr;
        old->attached(nullptr);
    }
    content = std::move(view);
    contentChanged();
    // Resetting toldState makes pushState tell the new content the full state even if it equals
    // the old content's last one.
    toldState.reset();
    if (!content)
        return;
    attachContent();
}

void Window::attachContent() {
    // The hooks reach the window directly: it clears them when it lets the view go or is destroyed.
    content->onNeedsDisplay = [this] { contentChanged(); };
    content->onSizeChanged = [this] {
        if (followsContent)
            fitToContent();
    };
    content->onPopUpMenu = [this](PopUpMenuRequest request) {
        if (windowServer)
            windowServer->popUpMenu(*this, std::move(request));
    };
    // The safe area is set before attached(this), and the state is pushed before the first sizing,
    // so the view can lay out with both known.
    content->setSafeAreaInsets(safeAreaInsets());
    content->attached(this);
    pushState();
    if (followsContent)
        fitToContent();
    else
        content->setFrameSize(contentRect().size());
}

void Window::setContentSizeFollowsContent(bool follows) {
    followsContent = follows;
    // Turning following off leaves the current size as it is.
    if (follows)
        fitToContent();
}

void Window::fitToContent() {
    // The guard stops re-entry. setContentSize lays out the content, which can call onSizeChanged
    // and come back here while a fit is still running.
    if (!content || fitting)
        return;
    fitting = true;
    // Content that throws while it is measured or placed stops this fit, not every later one.
    const dispatch::ScopeExit fitted([this] { fitting = false; });
    Size size = content->fittingSize();
    // When the window already has the right size, only the view's own frame is set; the window is
    // left untouched.
    if (contentRect().size() == size)
        content->setFrameSize(size);
    else
        setContentSize(size);
}

void Window::setNeedsDisplay() {
    contentChanged();
}

void Window::contentChanged() {
    pictureValid = false;
    if (windowServer)
        windowServer->windowContentChanged(*this);
}

void Window::contentLayoutChanged() {
    // The server is not notified here; the callers that change the geometry do that themselves.
    pictureValid = false;
    if (!content)
        return;
    content->setFrameSize(contentRect().size());
    content->setSafeAreaInsets(safeAreaInsets());
}

// Look.

void Window::setAppearance(std::optional<Appearance> appearance) {
    appearanceOverride = appearance;
    pushState();
}

Appearance Window::effectiveAppearance() const {
    if (appearanceOverride)
        return *appearanceOverride;
    return windowServer ? windowServer->effectiveApplicationAppearance() : Appearance::light;
}

void Window::setAlphaValue(double value) {
    // Non-finite values count as fully opaque, and the rest are clamped: 1.5 gives 1 and -0.2
    // gives 0.
    alpha = std::clamp(std::isfinite(value) ? value : 1.0, 0.0, 1.0);
    if (windowServer)
        windowServer->windowChanged();
}

void Window::setOpaque(bool isOpaque) {
    opaque = isOpaque;
    if (windowServer)
        windowServer->windowChanged();
}

void Window::setBackgroundColor(std::optional<Color> color) {
    background = color;
}

double Window::backingScaleFactor() const {
    if (!windowServer)
        return 1;
    // The screen with the largest overlap area gives the scale. On a tie, the first screen found
    // is kept.
    double best = 0, scale = 0;
    for (const macsim::SimScreen& screen : windowServer->screens()) {
        Rect area{screen.frame.x, screen.frame.y, screen.frame.width, screen.frame.height};
        Rect overlap = area.intersection(frameRect);
        double size = overlap.width * overlap.height;
        if (size > best) {
            best = size;
            scale = screen.backingScale;
        }
    }
    // The main screen's scale is used when no screen overlaps the frame, or the best one reports
    // no scale. The fallback is 1.
    if (scale > 0)
        return scale;
    auto main = windowServer->mainScreen();
    return main && main->backingScale > 0 ? main->backingScale : 1;
}

// Occlusion.

Window::ObserverToken Window::addOcclusionObserver(std::function<void(bool)> observer) {
    // Tokens only increase, so a removed token is never handed out again.
    ObserverToken token = nextToken++;
    occlusionObservers.emplace_back(token, std::move(observer));
    return token;
}

void Window::removeOcclusionObserver(ObserverToken token) {
    std::erase_if(occlusionObservers, [token](const auto& entry) { return entry.first == token; });
}

void Window::setVisibleNow(bool visible) {
    if (visible == visibleNow)
        return;
    visibleNow = visible;
    // Several changes within one run-loop turn post a single announcement. The weak pointer lets a
    // window destroyed in the meantime skip it.
    if (announcePending || !windowServer)
        return;
    announcePending = true;
    std::weak_ptr<Window> weak = weak_from_this();
    windowServer->runLoop().post([weak] {
        if (auto window = weak.lock())
            window->announceVisibility();
    });
}

void Window::announceVisibility() {
    announcePending = false;
    // A change undone before this turn is no change.
    if (visibleAnnounced == visibleNow)
        return;
    visibleAnnounced = visibleNow;
    pushState();
    // The observers are iterated from a copy, so one that adds or removes observers during the
    // call does not disturb the loop.
    auto observers = occlusionObservers;
    for (auto& [token, observer] : observers) {
        if (observer)
            observer(visibleAnnounced);
    }
}

void Window::pushState() {
    if (!content)
        return;
    WindowState state;
    state.visible = visibleAnnounced;
    state.key = isKey();
    state.dark = effectiveAppearance() == Appearance::dark;
    state.backingScale = backingScaleFactor();
    if (windowServer) {
        state.increasedContrast = windowServer->increaseContrast();
        state.reduceMotion = windowServer->reduceMotion();
        state.keyboardNavigation = windowServer->keyboardNavigation();
    }
    // Equal states are not told again, which keeps repeated calls from frame or appearance changes
    // cheap.
    if (toldState == state)
        return;
    toldState = state;
    contentChanged();
    // The extra reference keeps the view alive if the callback replaces the window's content.
    auto keep = content;
    keep->windowStateChanged(state);
}

// Drawing.

Path Window::outline() const {
    Path path;
    // The outline is in window coordinates. Titled windows get rounded corners; others get a plain
    // rectangle.
    Rect bounds{0, 0, frameRect.width, frameRect.height};
    if (contains(style, StyleMask::titled))
        path.addRoundedRect(bounds, cornerRadius);
    else
        path.addRect(bounds);
    return path;
}

ShadowStyle Window::shadowStyle() const {
    ShadowStyle shadowStyle;
    // Only a window that is not key sets these values; a key window returns a default-constructed
    // ShadowStyle.
    if (!isKey()) {
        shadowStyle.color = Color::white(0, 0.22);
        shadowStyle.radius = 14;
        shadowStyle.offset = {0, 6};
    }
    return shadowStyle;
}

void Window::drawBackground(Painter& painter) {
    // A fully transparent fill is skipped, leaving the slice's pixels untouched.
    Color fill = background.value_or(SystemColors::windowBackground(effectiveAppearance()));
    if (fill.alpha > 0)
        painter.fill(outline(), fill);
}

Rect Window::buttonFrame(WindowButton button) const {
    double x = buttonLeftInset + buttonIndex(button) * buttonSpacing;
    // Each button is centred vertically in the title bar. For index 2 the x is 12 + 40 = 52.
    return {x, (titleBarHeight - buttonDiameter) / 2, buttonDiameter, buttonDiameter};
}

std::optional<WindowButton> Window::buttonAt(Point windowPoint) const {
    if (!contains(style, StyleMask::titled))
        return std::nullopt;
    for (WindowButton button : {WindowButton::close, WindowButton::miniaturize, WindowButton::zoom}) {
        // The hit area reaches 2 points beyond each side of the button. Disabled buttons are still
        // hit here, and pressButton then refuses them.
        if (!isButtonHidden(button) && buttonFrame(button).insetBy(-2, -2).contains(windowPoint))
            return button;
    }
    return std::nullopt;
}

void Window::drawTitleBar(Painter& painter) {
    Appearance appearance = effectiveAppearance();
    Rect bar{0, 0, frameRect.width, titleBarHeight};
    if (!transparentTitlebar) {
        painter.fillRect(bar, WindowChrome::titleBarFill(appearance));
        // The separator is one device pixel thick: half a point at scale 2. Below scale 1 it stays
        // one point.
        double line = 1 / std::max(1.0, painter.scale());
        painter.fillRect({0, titleBarHeight - line, frameRect.width, line},
                         WindowChrome::titleBarSeparator(appearance));
    }
    bool active = isKey();
    for (WindowButton button : {WindowButton::close, WindowButton::miniaturize, WindowButton::zoom}) {
        // A button that does nothing is drawn as on a window in the background.
        if (!isButtonHidden(button))
            WindowChrome::drawButton(painter, buttonFrame(button), button, active && isButtonEnabled(button),
                                     appearance);
    }
    if (hideTitle || windowTitle.empty() || !windowServer || !windowServer->textSystem())
        return;
    auto layout = windowServer->textSystem()->layout(
        TextSpec::plain(windowTitle, Font::system(13, FontWeight::semibold)));
    Size size = layout->size();
    // Centred on the window, kept clear of the buttons.
    double x = std::max((frameRect.width - size.width) / 2, buttonLeftInset + 3 * buttonSpacing + 8);
    double y = (titleBarHeight - size.height) / 2;
    painter.drawText(*layout, {x, y},
                     active ? SystemColors::label(appearance) : SystemColors::tertiaryLabel(appearance));
}

void Window::drawDecorations(Painter& painter) {
    if (!contains(style, StyleMask::titled))
        return;
    drawTitleBar(painter);
    WindowChrome::drawBorder(painter, outline(), effectiveAppearance());
}

bool Window::hasCurrentPicture() const {
    // The cached picture stays usable only while nothing has invalidated it and the size, scale
    // and appearance match those it was drawn with.
    return pictureValid && pictureSize == frameRect.size() && pictureScale == backingScaleFactor() &&
           pictureAppearance == effectiveAppearance();
}

const WindowPicture& Window::picture() {
    Size size = frameRect.size();
    double scale = backingScaleFactor();
    Appearance appearance = effectiveAppearance();
    if (hasCurrentPicture())
        return drawn;
    // The picture is marked current before drawing. A content change requested while the slices
    // are drawn clears the mark again, so the next call redraws.
    pictureValid = true;
    pictureSize = size;
    pictureScale = scale;
    pictureAppearance = appearance;
    // The generation rises with every redraw. The old images are kept aside so Image::remake can
    // reuse their storage slice by slice.
    std::uint64_t generation = drawn.generation + 1;
    std::vector<Image> previous;
    for (auto& piece : drawn.pieces)
        previous.push_back(std::move(piece.image));
    drawn = {};
    drawn.generation = generation;
    Rect frame = contentFrameInWindow();
    drawn.layerClip = frame;
    Path shape = outline();
    Path box;
    box.addRect({0, 0, size.width, size.height});
    // Comparing with a plain box tells whether clipping to the outline can be done as a rectangle.
    drawn.rectangular = shape == box;
    drawn.outline = shape;
    if (drawn.rectangular) {
        drawn.outlineInset = 0;
    } else {
        Path rounded;
        rounded.addRoundedRect({0, 0, size.width, size.height}, cornerRadius);
        // The inset is set to 0 for a rectangular outline and to cornerRadius when the outline is
        // the rounded rectangle. Any other shape keeps the value from the reset above.
        if (shape == rounded)
            drawn.outlineInset = cornerRadius;
    }

    std::vector<PlacedLayer> placed = layers();
    // There is always at least one slice, and slice 0 carries the window background even without
    // content.
    std::size_t count = content ? std::max<std::size_t>(content->sliceCount(), 1) : 1;
    drawn.pieces.resize(count);
    for (std::size_t slice = 0; slice < count; ++slice) {
        auto& piece = drawn.pieces[slice];
        bool hasContent = content && content->sliceHasContent(slice);
        // A later slice with nothing to draw keeps a default image, which drawPicture skips as
        // invalid.
        if (slice == 0 || hasContent) {
            piece.image =
                Image::remake(slice < previous.size() ? std::move(previous[slice]) : Image(), size, scale);
            if (piece.image.isValid()) {
                Painter painter(piece.image);
                auto saved = painter.saved();
                painter.clip(shape);
                if (slice == 0)
                    drawBackground(painter);
                if (hasContent) {
                    painter.clipRect(frame);
                    painter.translate(frame.x, frame.y);
                    content->drawSlice(painter, slice);
                }
            }
        }
    }
    for (PlacedLayer& layer : placed) {
        // Content coordinates to the window's.
        layer.transform = layer.transform.concatenating(AffineTransform::translation(frame.x, frame.y));
        // A layer naming a slice past the last one is drawn with the last slice.
        std::size_t slice = std::min(layer.slice, count - 1);
        drawn.pieces[slice].layers.push_back(std::move(layer));
    }
    return drawn;
}

void Window::drawPicture(Painter& painter, double mediaTime) {
    const WindowPicture& shown = picture();
    for (const auto& piece : shown.pieces) {
        // Each slice image is stretched over the whole frame. The better filter is used only when
        // its scale differs from the target's.
        if (piece.image.isValid())
            painter.drawImage(piece.image, {0, 0, frameRect.width, frameRect.height}, 1, BlendMode::normal,
                              piece.image.scale() == painter.scale() ? Filter::fast : Filter::good);
        if (piece.layers.empty())
            continue;
        auto saved = painter.saved();
        if (!shown.rectangular)
            painter.clip(shown.outline);
        // Layers are clipped both to the window outline and to the content area.
        painter.clipRect(shown.layerClip);
        LayerRenderer::draw(painter, piece.layers, mediaTime);
    }
    // The chrome is drawn last, over the slices and layers. drawChrome asks for picture() again,
    // which returns the cached one unless the picture was invalidated meanwhile.
    drawChrome(painter);
}

void Window::drawChrome(Painter& painter) {
    const WindowPicture& shown = picture();
    auto saved = painter.saved();
    if (shown.rectangular)
        painter.clipRect({0, 0, frameRect.width, frameRect.height});
    else
        painter.clip(shown.outline);
    drawDecorations(painter);
}

void Window::releasePicture() {
    // The generation survives the release, so the next picture still gets a higher number than any
    // before it.
    const std::uint64_t generation = drawn.generation;
    drawn = {};
    drawn.generation = generation;
    pictureValid = false;
}

std::optional<double> Window::opaqueInset() const {
    Color fill = background.value_or(SystemColors::windowBackground(effectiveAppearance()));
    // An inset is reported only when the window, its alpha, its fill and a current picture are all
    // fully opaque; it is the outlineInset set by picture().
    if (!opaque || alpha < 1 || fill.alpha < 1 || !pictureValid)
        return std::nullopt;
    return drawn.outlineInset;
}

bool Window::coversFrame() const {
    Color fill = background.value_or(SystemColors::windowBackground(effectiveAppearance()));
    // Unlike opaqueInset, this also requires a rectangular outline, so the whole frame is covered.
    return opaque && alpha >= 1 && fill.alpha >= 1 && pictureValid && drawn.rectangular;
}

std::vector<PlacedLayer> Window::layers() const {
    std::vector<PlacedLayer> placed;
    if (content)
        content->collectLayers(placed);
    return placed;
}

// Renders a fresh image of the whole frame, chrome included, at the run loop's current time, or at
// 0 without a server.
Image Window::render() {
    Image image = Image::make(frameRect.size(), backingScaleFactor());
    if (!image.isValid())
        return image;
    Painter painter(image);
    drawPicture(painter, windowServer ? windowServer->runLoop().now() : 0);
    return image;
}

// Draws only the content, with no background or chrome. The image's origin is the content's, so
// layer transforms are used unshifted. Each slice's layers follow that slice, with the same
// clamping as picture().
Image Window::cacheDisplay() {
    Rect frame = contentFrameInWindow();
    Image image = Image::make(frame.size(), backingScaleFactor());
    if (!image.isValid() || !content)
        return image;
    Painter painter(image);
    std::vector<PlacedLayer> placed = layers();
    double now = windowServer ? windowServer->runLoop().now() : 0;
    std::size_t count = std::max<std::size_t>(content->sliceCount(), 1);
    for (std::size_t slice = 0; slice < count; ++slice) {
        if (content->sliceHasContent(slice)) {
            auto saved = painter.saved();
            content->drawSlice(painter, slice);
        }
        for (const PlacedLayer& layer : placed) {
            if (std::min(layer.slice, count - 1) == slice)
                LayerRenderer::draw(painter, layer, now);
        }
    }
    return image;
}

// Coordinates.

Point Window::convertFromScreen(Point screenPoint) const {
    Rect frame = contentFrameInWindow();
    // Screen y grows upwards while content y grows down from the content's top. With no insets and
    // a frame of {100, 100, 400, 300}, the screen point (150, 350) gives (50, 50).
    return {screenPoint.x - frameRect.x - frame.x, frameRect.maxY() - screenPoint.y - frame.y};
}

Point Window::convertToScreen(Point contentPoint) const {
    Rect frame = contentFrameInWindow();
    return {frameRect.x + frame.x + contentPoint.x, frameRect.maxY() - frame.y - contentPoint.y};
}

Rect Window::convertRectToScreen(Rect rect) const {
    Point topLeft = convertToScreen(rect.origin());
    // The top-left corner is mapped, then the origin is lowered by the height, because a screen
    // rectangle's origin is its bottom-left corner.
    return {topLeft.x, topLeft.y - rect.height, rect.width, rect.height};
}

// Events.

bool Window::controlsMouseEvent(const Event& event) {
    // locationInWindow here is in window coordinates: from the frame's top-left corner, y
    // downwards.
    if (!contains(style, StyleMask::titled))
        return false;
    auto button = buttonAt(event.locationInWindow);
    if (event.type == EventType::leftMouseDown && button) {
        pressedButton = button;
        return true;
    }
    // A release after a press on a button is always consumed. The button acts only when the
    // release lands on the same button.
    if (event.type == EventType::leftMouseUp && pressedButton) {
        auto pressed = std::exchange(pressedButton, std::nullopt);
        if (button == pressed)
            pressButton(*pressed);
        return true;
    }
    // The title bar of a window whose content lies below it belongs to the window.
    bool inTitleBar = event.locationInWindow.y < titleBarHeight;
    // Moves and exits over the title bar still go on to the content, so it can end hover tracking.
    return inTitleBar && !contains(style, StyleMask::fullSizeContentView) &&
           event.type != EventType::mouseMoved && event.type != EventType::mouseExited;
}

bool Window::sendEvent(Event event) {
    auto keepAlive = weak_from_this().lock();
    event.window = this;
    if (!isPointerEvent(event.type)) {
        // Key events get a location in content coordinates.
        event.locationInWindow = convertFromScreen(event.screenLocation);
        auto keep = content;
        // The window's own shortcuts run only when the content does not take the key event.
        return (keep && keep->keyEvent(event)) || windowKeyDown(event);
    }
    // Pointer events are first given window coordinates for the title-bar hit test, then content
    // coordinates for the view.
    event.locationInWindow = {event.screenLocation.x - frameRect.x,
                              frameRect.maxY() - event.screenLocation.y};
    if (controlsMouseEvent(event))
        return true;
    if (!content)
        return false;
    event.locationInWindow = convertFromScreen(event.screenLocation);
    auto keep = content;
    return keep->mouseEvent(event);
}

bool Window::windowKeyDown(const Event& event) {
    // As the platform's windows do: Escape cancels, command-W is the close button's key.
    if (KeyEquivalent::cancelAction().matches(event))
        return cancelOperation();
    // Shift-command-W is left to others; only plain command-W closes.
    if (!event.modifiers.shift && KeyEquivalent::command("w").matches(event))
        return performClose();
    return false;
}

std::vector<AccessibilityElement> Window::accessibilityElements() {
    std::vector<AccessibilityElement> elements;
    if (content) {
        elements = content->accessibilityElements();
        // Content elements arrive in content coordinates and are moved to the screen.
        for (AccessibilityElement& element : elements)
            element.frame = convertRectToScreen(element.frame);
    }
    if (!contains(style, StyleMask::titled))
        return elements;
    const std::pair<WindowButton, const char*> buttons[] = {
        {WindowButton::close, closeButtonLabel},
        {WindowButton::miniaturize, miniaturizeButtonLabel},
        {WindowButton::zoom, zoomButtonLabel}};
    for (const auto& [button, label] : buttons) {
        if (isButtonHidden(button))
            continue;
        AccessibilityElement element;
        element.role = AccessibilityRole::button;
        element.traits.button = true;
        element.label = label;
        Rect frame = buttonFrame(button);
        // Button frames are in window coordinates, with y downwards, so the screen y is the
        // frame's top minus the button's bottom edge.
        element.frame = {frameRect.x + frame.x, frameRect.maxY() - frame.maxY(), frame.width, frame.height};
        // A button whose style flag is missing is shown, dimmed, and does nothing.
        element.enabled = isButtonEnabled(button);
        // The press holds only a weak pointer, so an element kept after the window is gone does
        // nothing.
        element.press = [weak = weak_from_this(), button] {
            if (auto window = weak.lock())
                window->pressButton(button);
        };
        elements.push_back(std::move(element));
    }
    return elements;
}

} // namespace viewkit
