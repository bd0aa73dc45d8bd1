/*
 * Answers the engine's questions about the pointer: where it is, which display and visible area
 * hold it, whether full-screen content lies under it, and whether scrolling may happen there. Both
 * checks read the on-screen window list frontmost first and judge windows by bounds, layer and
 * owner. canScroll first rules out full-screen content, then lets the frontmost ordinary window
 * under the pointer decide through ScrollPolicy. A browser window's title is read through
 * accessibility calls bounded by per-call timeouts and an overall deadline.
 */
#include "Quorvel/Platform/MacCursor.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "QuorvelCore/Activity/ScrollPolicy.hpp"

namespace quorvel {

namespace {

using macsim::SimValue;

// Each accessibility request may wait at most 0.1 s, and the whole title search gives up after
// 0.25 s of wall time.
constexpr double accessibilityTimeout = 0.1;
constexpr double titleDeadline = 0.25;
/// How far below the display's top a notch-height full-screen window may begin.
constexpr double notchAllowance = 40;

/// One window of the window list, as far as its entries could be read.
struct ListedWindow {
    // Each entry is optional because the list may lack it or hold it with another type; where a
    // layer is needed, a missing one counts as 0.
    std::optional<double> alpha;
    std::optional<ScreenRect> bounds;
    std::optional<std::int64_t> layer;
    std::optional<std::int32_t> ownerPID;
    std::optional<std::string> ownerName;

    /// Invisible windows and windows without readable bounds are passed over.
    bool isSkipped() const { return (alpha && !(*alpha > 0)) || !bounds; }
};

ListedWindow readWindow(const SimValue& entry) {
    ListedWindow window;
    if (const SimValue* alpha = entry.lookup("kCGWindowAlpha"))
        window.alpha = alpha->number();
    if (const SimValue* bounds = entry.lookup("kCGWindowBounds")) {
        if (auto rect = macsim::rectMakeWithDictionaryRepresentation(*bounds))
            window.bounds = ScreenRect{rect->x, rect->y, rect->width, rect->height};
    }
    if (const SimValue* layer = entry.lookup("kCGWindowLayer"))
        window.layer = layer->wholeNumber();
    if (const SimValue* pid = entry.lookup("kCGWindowOwnerPID")) {
        // Only process identifiers that fit in 32 bits are kept; a larger whole number leaves
        // ownerPID empty rather than being truncated.
        auto whole = pid->wholeNumber();
        if (whole && *whole >= std::numeric_limits<std::int32_t>::min() &&
            *whole <= std::numeric_limits<std::int32_t>::max())
            window.ownerPID = static_cast<std::int32_t>(*whole);
    }
    if (const SimValue* name = entry.lookup("kCGWindowOwnerName")) {
        if (const std::string* text = name->textValue())
            window.ownerName = *text;
    }
    return window;
}

/// The on-screen windows without desktop elements, frontmost first; none when the list is missing or is
/// not a list of dictionaries with text keys.
std::optional<std::vector<ListedWindow>> readWindowList(macsim::SimWindows& windows) {
    auto list = windows.windowListCopyWindowInfo(
        macsim::windowListOptionOnScreenOnly | macsim::windowListExcludeDesktopElements, 0);
    if (!list || !list->arrayValue())
        return std::nullopt;
    std::vector<ListedWindow> result;
    for (const SimValue& entry : *list->arrayValue()) {
        // One malformed entry discards the whole list, so callers get no answer rather than a
        // partial list.
        if (!entry.hasTextKeys())
            return std::nullopt;
        result.push_back(readWindow(entry));
    }
    return result;
}

bool within(double a, double b, double tolerance) {
    return std::abs(a - b) <= tolerance;
}

bool covers(const ScreenRect& window, const ScreenRect& display) {
    // Origin and size each within one point count as covering; a window at (0.5, 0) sized 1440×900
    // covers a 1440×900 display at (0, 0).
    return within(window.minX, display.minX, 1) && within(window.minY, display.minY, 1) &&
           within(window.width, display.width, 1) && within(window.height, display.height, 1);
}

} // namespace

MacCursor::MacCursor(const macsim::SimEngineWorld& system)
    : input(system.input), displays(system.displays), windows(system.windows),
      applications(system.applications), clock(system.clock) {}

std::optional<ScreenPoint> MacCursor::position() {
    auto event = input->createEvent(std::nullopt);
    if (!event)
        return std::nullopt;
    return ScreenPoint{event->location.x, event->location.y};
}

std::optional<ScreenRect> MacCursor::displayBounds(ScreenPoint containing) {
    auto found = displays->displaysWithPoint({containing.x, containing.y}, 1);
    // The display under the point is used when the lookup succeeds and finds one; otherwise, for a
    // point on no display, the main display is used.
    macsim::DisplayID display = found.error == macsim::DisplayError::success && !found.displays.empty()
                                    ? found.displays.front()
                                    : displays->mainDisplayID();
    macsim::SimRect bounds = displays->displayBounds(display);
    if (!(bounds.width > 0) || !(bounds.height > 0))
        return std::nullopt;
    return ScreenRect{bounds.x, bounds.y, bounds.width, bounds.height};
}

std::optional<ScreenRect> MacCursor::safeArea(ScreenPoint containing) {
    auto screens = displays->screens();
    if (screens.empty())
        return std::nullopt;
    // The point is flipped against the first screen's height for the frame test: with a 900-high
    // first screen, y = 100 becomes 800. If no frame contains it, the first screen is used.
    double primaryHeight = screens.front().frame.height;
    macsim::SimPoint flipped{containing.x, primaryHeight - containing.y};
    const macsim::SimScreen* screen = &screens.front();
    for (const auto& candidate : screens) {
        if (macsim::mouseInRect(flipped, candidate.frame, false)) {
            screen = &candidate;
            break;
        }
    }
    const macsim::SimRect& visible = screen->visibleFrame;
    if (!(visible.width > 0) || !(visible.height > 0))
        return std::nullopt;
    // The visible frame is flipped back through its top edge: a visible frame from y 0 to 875 on a
    // 900-high first screen gives y 25.
    return ScreenRect{visible.minX(), primaryHeight - visible.maxY(), visible.width, visible.height};
}

bool MacCursor::isFullScreenContent(ScreenPoint at) {
    auto display = displayBounds(at);
    if (!display)
        return false;
    auto list = readWindowList(*windows);
    if (!list || list->empty())
        return false;
    std::int64_t shield = windows->shieldingWindowLevel();
    std::optional<macsim::ProcessID> dock;
    for (const auto& application : applications->runningApplications()) {
        // The Dock's process is found by bundle identifier; when no such process runs, no window
        // is treated as the Dock's.
        if (application.bundleIdentifier == "com.apple.dock") {
            dock = application.pid;
            break;
        }
    }
    // A display with a camera housing in its top edge.
    bool notched = false;
    // The notch test compares sizes only, within one point, so any screen of the display's size
    // with a positive top safe area marks it notched.
    for (const auto& screen : displays->screens()) {
        if (screen.safeAreaTop > 0 && within(screen.frame.width, display->width, 1) &&
            within(screen.frame.height, display->height, 1))
            notched = true;
    }

    bool dockCovers = false;
    bool notchHeightWindow = false;
    for (const ListedWindow& window : *list) {
        if (window.isSkipped())
            continue;
        const ScreenRect& bounds = *window.bounds;
        std::int64_t layer = window.layer.value_or(0);
        bool coversDisplay = covers(bounds, *display);
        if (dock && window.ownerPID == dock) {
            // Mission Control and Launchpad draw a Dock window over the whole display.
            if (coversDisplay)
                dockCovers = true;
            continue;
        }
        if (window.ownerName == "Window Server")
            continue;
        // A covering window in layer 0 or at or above the shielding level is full-screen content
        // at once; covering windows in layers between those do not count.
        if (coversDisplay && (layer == 0 || layer >= shield))
            return true;
        // Full-screen windows on a notched display fill it below the camera housing.
        if (notched && layer == 0 && within(bounds.minX, display->minX, 1) &&
            within(bounds.width, display->width, 1) && bounds.minY <= display->minY + notchAllowance &&
            bounds.maxY() >= display->maxY() - 1)
            notchHeightWindow = true;
    }
    // The notch case needs a layer-0 window spanning the display's width, starting at most 40
    // points below its top and reaching its bottom within one point. On a 1512×982 display at y 0,
    // a window from y 38 to 982 qualifies unless a Dock window covers the display.
    return notchHeightWindow && !dockCovers;
}

bool MacCursor::canScroll(ScreenPoint at) {
    if (isFullScreenContent(at))
        return false;
    auto display = displayBounds(at);
    if (!display)
        return false;
    // A window at most one point smaller than the display in each dimension counts as filling it.
    double minWidth = display->width - 1;
    double minHeight = display->height - 1;
    auto list = readWindowList(*windows);
    // An unreadable list forbids scrolling; an empty one reaches the final false.
    if (!list)
        return false;
    for (const ListedWindow& window : *list) {
        if (window.isSkipped())
            continue;
        const ScreenRect& bounds = *window.bounds;
        // Windows not containing the cursor are skipped, so the first one that does is the
        // frontmost window under it.
        if (!macsim::rectContainsPoint({bounds.minX, bounds.minY, bounds.width, bounds.height}, {at.x, at.y}))
            continue;
        bool fillsDisplay = bounds.width >= minWidth && bounds.height >= minHeight;
        if (window.layer && *window.layer != 0) {
            // A transparent overlay over the whole display is passed over; a menu, panel or the Dock is not.
            if (fillsDisplay)
                continue;
            return false;
        }
        // The frontmost ordinary window under the cursor decides.
        if (fillsDisplay || !window.ownerPID)
            return false;
        // The bundle identifier stays empty when no running application matches the owner, and
        // ScrollPolicy receives it that way.
        std::optional<std::string> bundle;
        if (auto application = applications->runningApplication(*window.ownerPID))
            bundle = application->bundleIdentifier;
        std::optional<std::string> windowTitle;
        // Only browser windows cost the accessibility requests; other applications pass no title
        // to ScrollPolicy.
        if (ScrollPolicy::isBrowser(bundle))
            windowTitle = title(*window.ownerPID, bounds);
        return ScrollPolicy::allows(bundle, windowTitle);
    }
    return false;
}

std::optional<std::string> MacCursor::title(macsim::ProcessID pid, const ScreenRect& bounds) {
    macsim::SimElement app = applications->createApplicationElement(pid);
    // The timeout is set on the application element before its window list is requested, and again
    // on each window element.
    applications->setMessagingTimeout(app, accessibilityTimeout);
    auto windowList = applications->copyAttributeValue(app, "AXWindows");
    if (windowList.error != macsim::AXError::success || !windowList.value || !windowList.value->arrayValue())
        return std::nullopt;
    std::vector<macsim::SimElement> elements;
    for (const SimValue& item : *windowList.value->arrayValue()) {
        auto element = item.elementValue();
        if (!element)
            return std::nullopt;
        elements.push_back(*element);
    }

    Date deadline = clock->wallNow().addingSeconds(titleDeadline);
    for (const macsim::SimElement& element : elements) {
        // The deadline is checked only before each window, so requests for a window started in
        // time may finish after it passes.
        if (!(clock->wallNow() < deadline))
            return std::nullopt;
        applications->setMessagingTimeout(element, accessibilityTimeout);
        auto position = applications->copyAttributeValue(element, "AXPosition");
        auto point = position.error == macsim::AXError::success && position.value
                         ? position.value->axPointValue()
                         : std::nullopt;
        if (!point)
            return std::nullopt;
        auto size = applications->copyAttributeValue(element, "AXSize");
        auto extent =
            size.error == macsim::AXError::success && size.value ? size.value->axSizeValue() : std::nullopt;
        if (!extent)
            return std::nullopt;
        // A window matches when its position and size are within two points of the listed bounds.
        // The first match gives the title. A missing position or size on any earlier window ends
        // the search with none.
        if (within(point->x, bounds.minX, 2) && within(point->y, bounds.minY, 2) &&
            within(extent->width, bounds.width, 2) && within(extent->height, bounds.height, 2)) {
            auto titleReply = applications->copyAttributeValue(element, "AXTitle");
            if (titleReply.error != macsim::AXError::success || !titleReply.value)
                return std::nullopt;
            if (const std::string* text = titleReply.value->textValue())
                return *text;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace quorvel
