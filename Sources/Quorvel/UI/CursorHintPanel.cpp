/*
 * Shows a borderless, click-through hint panel that follows the pointer. show() moves the
 * deadline; if no timer runs, it makes the panel once, places it and starts a 30 Hz timer. Each
 * tick raises the alpha and re-places the panel until the deadline passes, and then hide() stops
 * the timer and orders the panel out. placement is plain arithmetic on pointer, size and screens.
 * The label is measured with the text system, so the panel frame and the drawn container share one
 * size.
 */
#include "Quorvel/UI/CursorHintPanel.hpp"

#include <algorithm>
#include <cmath>

#include "MacSim/SimGeometry.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"
#include "ViewKit/Path.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Views/Shapes.hpp"

namespace quorvel {

namespace {

// One font serves both measuring and drawing, so the measured size matches what is drawn.
const viewkit::Font labelFont = viewkit::Font::system(CursorHintPanel::fontSize, viewkit::FontWeight::medium);

/// A borderless panel whose shadow follows the label's rounded corners, not its square frame.
class HintWindow final : public viewkit::Window {
public:
    HintWindow(viewkit::WindowServer& server, viewkit::Rect contentRect)
        : Window(server, contentRect, viewkit::StyleMask::nonactivatingPanel) {}

    // The window's shadow follows this path, which is rounded with the same radius as the fill.
    viewkit::Path outline() const override {
        viewkit::Path path;
        path.addRoundedRect({0, 0, frame().width, frame().height}, CursorHintPanel::cornerRadius);
        return path;
    }
};

/// The label's own size, rounded up to whole points.
viewkit::Size textSize(const std::shared_ptr<viewkit::TextSystem>& text) {
    // Without a text system the size is zero, so the panel shrinks to its insets, 18 by 10 points.
    if (!text)
        return {};
    viewkit::Size size = text->measure(viewkit::TextSpec::plain(CursorHintPanel::text, labelFont));
    // Rounded up so the frame does not clip the text; for example, 153.2 becomes 154.
    return {std::ceil(size.width), std::ceil(size.height)};
}

// The text gets a fixed frame of its measured size, anchored top-leading, then the insets. The
// container is therefore text plus twice each inset, the same size makePanel gives the window.
viewkit::View container(viewkit::Size text) {
    using namespace viewkit;
    return Text(CursorHintPanel::text)
        .font(labelFont)
        .foregroundStyle(CursorHintPanel::textColor)
        .frame(text.width, text.height, Alignment::topLeading)
        .padding(EdgeInsets::symmetric(CursorHintPanel::horizontalInset, CursorHintPanel::verticalInset))
        .background(ShapeView(RoundedRect(CursorHintPanel::cornerRadius), CursorHintPanel::fill));
}

} // namespace

std::shared_ptr<CursorHintPanel> CursorHintPanel::make(std::shared_ptr<dispatch::RunLoop> mainLoop,
                                                       std::shared_ptr<viewkit::WindowServer> server) {
    // The Private tag means only make can call the constructor, so the panel always lives in a
    // shared_ptr. show() depends on that for weak_from_this.
    return std::make_shared<CursorHintPanel>(Private{}, std::move(mainLoop), std::move(server));
}

CursorHintPanel::CursorHintPanel(Private, std::shared_ptr<dispatch::RunLoop> mainLoop,
                                 std::shared_ptr<viewkit::WindowServer> server)
    : loop(std::move(mainLoop)), server(std::move(server)) {}

CursorHintPanel::~CursorHintPanel() {
    // Orders the panel out so it does not stay on screen once this object is gone.
    if (window)
        window->orderOut();
}

viewkit::View CursorHintPanel::label() {
    // Takes the text system from the environment, so this label measures the same way the panel
    // does.
    return viewkit::EnvironmentReader(
        [](const viewkit::Environment& environment) { return container(textSize(environment.textSystem)); });
}

void CursorHintPanel::show() {
    loop->assertMainThread();
    // Every call moves the deadline to 2.5 s from now, including calls while the hint is already
    // up.
    hideAt = loop->now() + visibleFor;
    // A valid timer means the hint is up, so only the deadline changes; there is no re-placing and
    // no fade restart.
    if (timer.isValid())
        return;
    if (!window)
        makePanel();
    place();
    // The panel starts fully transparent, and tick raises its alpha.
    window->setAlphaValue(0);
    window->orderFrontRegardless();
    fadeStartedAt = loop->now();
    // The timer holds the panel weakly, so ticks do nothing once the panel is released.
    std::weak_ptr<CursorHintPanel> weak = weak_from_this();
    timer = loop->scheduleRepeating(followInterval, [weak] {
        if (auto self = weak.lock())
            self->tick();
    });
}

void CursorHintPanel::tick() {
    double now = loop->now();
    // Once the deadline passes, the hint comes down instead of updating.
    if (now >= hideAt) {
        hide();
        return;
    }
    // The fade-in steps with the follow timer: 0.2 s is six of its ticks.
    window->setAlphaValue(std::clamp((now - fadeStartedAt) / fadeDuration, 0.0, 1.0));
    // Re-placing on every tick is what makes the panel follow the pointer.
    place();
}

void CursorHintPanel::hide() {
    loop->assertMainThread();
    // Calling hide while the hint is already down only invalidates a dead timer and orders out
    // again.
    timer.invalidate();
    if (window)
        window->orderOut();
}

void CursorHintPanel::makePanel() {
    viewkit::Size text = textSize(server->textSystem());
    // The frame is the measured text plus the insets on both sides. For example, text of 154 by 15
    // gives 172 by 25.
    viewkit::Rect frame{0, 0, text.width + 2 * horizontalInset, text.height + 2 * verticalInset};
    window = std::make_shared<HintWindow>(*server, frame);
    // The popUpMenu level lifts the panel above normal windows. Ignoring the mouse lets clicks
    // through. The collection flags put it on all spaces and beside full-screen windows, and keep
    // it out of window cycling.
    window->setLevel(viewkit::WindowLevel::popUpMenu);
    window->setOpaque(false);
    window->setBackgroundColor(viewkit::Color::clear());
    window->setHasShadow(true);
    window->setIgnoresMouseEvents(true);
    window->setCollectionBehavior(
        viewkit::CollectionBehavior::canJoinAllSpaces | viewkit::CollectionBehavior::transient |
        viewkit::CollectionBehavior::ignoresCycle | viewkit::CollectionBehavior::fullScreenAuxiliary);
    // The hosted label gets the server's text system, so it measures the same way as above.
    viewkit::Environment environment;
    environment.textSystem = server->textSystem();
    // `text` is captured by value, so the hosted content keeps the size measured here.
    window->setContentView(std::make_shared<viewkit::HostingView>(
        loop, [text] { return container(text); }, environment));
}

void CursorHintPanel::place() {
    // Uses the window's current size, so the origin is recomputed on every call.
    window->setFrameOrigin(placement(server->mouseLocation(), window->frame().size(), server->screens()));
}

viewkit::Point CursorHintPanel::placement(viewkit::Point pointer, viewkit::Size size,
                                          const std::vector<macsim::SimScreen>& screens) {
    // If no screen holds the pointer, this default rect stays and the edge checks use its bounds.
    macsim::SimRect area;
    for (const auto& screen : screens) {
        // The first screen that holds the pointer wins.
        if (macsim::mouseInRect({pointer.x, pointer.y}, screen.frame, false)) {
            area = screen.visibleFrame;
            break;
        }
    }
    // For example, a pointer at (500, 400) and a size of 172 by 25 give x = 514 and y = 400 - 14 -
    // 8 - 25 = 353, with the origin at the bottom left.
    double x = pointer.x + pointerGap;
    double y = pointer.y - pointerGap - belowGap - size.height;
    // If the panel would cross the right margin, it moves to the pointer's left: x = 500 - 14 -
    // 172 = 314.
    if (area.maxX() - edgeMargin < x + size.width)
        x = pointer.x - pointerGap - size.width;
    // If the panel is too near the bottom, its bottom edge moves 14 points above the pointer: y =
    // 414. Neither flip is checked again afterwards.
    if (y < area.minY() + edgeMargin)
        y = pointer.y + pointerGap;
    return {x, y};
}

} // namespace quorvel
