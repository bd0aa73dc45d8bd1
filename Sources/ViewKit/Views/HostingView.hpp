#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Dispatch/RunLoop.hpp"
#include "Dispatch/Timer.hpp"
#include "ViewKit/Graphics/Image.hpp"
#include "ViewKit/Views/ContentView.hpp"
#include "ViewKit/Views/Environment.hpp"
#include "ViewKit/Views/View.hpp"

namespace viewkit {

struct Element;
class PlatformObject;

/// Shows a view tree in a window: builds it from the root function, lays it out, draws it, and
/// turns pointer and key events into hover, presses, focus and actions. The tree is built again on
/// the main run loop after setNeedsRebuild() (several requests make one build), after every event it
/// handled, and every frame (60 a second) while something in it animates and its window is visible.
class HostingView final : public ContentView {
public:
    /// `environment` is what the tree starts from; it must carry the text system. The window's
    /// appearance, options and scale replace its own once the window reports them.
    HostingView(std::shared_ptr<dispatch::RunLoop> runLoop, std::function<View()> root,
                Environment environment);
    ~HostingView() override;
    HostingView(const HostingView&) = delete;
    HostingView& operator=(const HostingView&) = delete;

    /// Builds the tree again on a coming turn of the run loop; requests meanwhile are one build.
    void setNeedsRebuild();
    /// Builds, lays out and reports what came and went, at once.
    void rebuildNow();
    void setRoot(std::function<View()> root);
    const Environment& baseEnvironment() const { return base; }
    void setBaseEnvironment(Environment environment);
    /// The size the tree is laid out in: the one set, else its fitting size.
    Size frameSize();

    // ContentView
    Size fittingSize() override;
    void setFrameSize(Size size) override;
    void setSafeAreaInsets(EdgeInsets insets) override;
    void draw(Painter& painter) override;
    std::size_t sliceCount() override;
    bool sliceHasContent(std::size_t slice) override;
    void drawSlice(Painter& painter, std::size_t slice) override;
    bool mouseEvent(const Event& event) override;
    bool keyEvent(const Event& event) override;
    std::vector<AccessibilityElement> accessibilityElements() override;
    void attached(Window* window) override;
    void windowStateChanged(const WindowState& state) override;
    void collectLayers(std::vector<PlacedLayer>& layers) override;

    /// Clicks the centre of the first enabled accessibility element with this label, as a pointer
    /// would (through hit testing); false when there is none.
    bool press(const std::string& label);
    /// The pop-up menu a control asked for while nobody shows menus (no onPopUpMenu).
    const std::optional<PopUpMenuRequest>& pendingMenu() const { return menu; }
    /// Chooses the pending menu's item with this title; false when there is no such item.
    bool chooseMenuItem(const std::string& title);
    void dismissMenu();
    /// The accessibility label of the control that has keyboard focus; none without focus.
    std::optional<std::string> focusedLabel();
    /// Whether frames are being drawn for an animation.
    bool isAnimating() const { return frameTimer.isValid(); }
    /// The run-loop time until which the drawing changes by itself: animations, views coming in with
    /// a transition and views leaving; minus infinity when nothing moves. A drawing made before then
    /// differs from one made later, even without a build between them.
    double motionEnd();
    Window* window() const { return currentWindow; }
    /// The persistent objects of the platform views in the tree, depth first in the views' order.
    std::vector<std::shared_ptr<PlatformObject>> platformObjects();
    /// The content drawn into a new image of its frame size at the environment's scale, over
    /// `background`; layers are not drawn.
    Image render(std::optional<Color> background = std::nullopt);

private:
    class HostResolver;
    struct Ghost;

    Environment effectiveEnvironment() const;
    void ensureTree();
    /// The tree of `view`, resolved and laid out; the one shown stays as it is. A view that throws
    /// leaves the objects and the chosen options as they were.
    std::unique_ptr<Element> laidOutTree(const View& view, Environment environment);
    void layout(Element& root);
    /// The size the tree `root` takes with the safe area around it.
    Size fittingSizeOf(Element& root) const;
    /// The room for the content changed: laid out again, or built again when a view that fits now
    /// takes another option, which then comes in as any new view.
    void relayout();
    /// Notes the options that views that fit in `root` chose in its last layout but do not show for
    /// real yet; true when there are such, and the tree must be resolved again.
    bool rememberChoices(Element& root);
    void reconcile(std::unique_ptr<Element> previous, bool firstBuild);
    void extractGhosts(Element& parent, const std::set<std::string>& next, double now);
    void updateAnimationTimer();
    /// Re-evaluates what the pointer is over and calls the hover handlers; true when that changed.
    bool updateHover();
    std::vector<Element*> hitChain(Point point);
    void click(Point point);
    bool pointerDown(Point point);
    void pointerUp(Point point);
    void perform(Element& element);
    void openMenu(Element& element);
    bool moveFocus(bool backwards);
    Element* findControl(const std::string& path);
    std::vector<Element*> focusableControls();
    void collectAccessibility(Element& element, std::vector<AccessibilityElement>& out);
    void drawGhosts(const Element& parent, struct DrawContext& context, std::set<const Ghost*>& drawn);
    void settleFittingSize();
    bool showsFocus() const;
    /// Works out which piece of the content each element draws in: a platform view with layers ends
    /// a piece, and what follows it is drawn over its layers.
    void settleSlices();
    void drawTree(Painter& painter, std::optional<std::size_t> slice);

    std::shared_ptr<dispatch::RunLoop> runLoop;
    std::function<View()> rootBuilder;
    Environment base;
    std::optional<WindowState> state;
    Window* currentWindow = nullptr;

    std::unique_ptr<Element> tree;
    std::optional<Size> fixedFrame;
    EdgeInsets safeArea;
    std::optional<Size> lastFitting;
    bool rebuildPosted = false;
    bool building = false;
    std::set<std::string> paths;

    /// The pieces each element draws in (first, last), and whether a piece draws anything.
    std::unordered_map<const Element*, std::pair<std::size_t, std::size_t>> sliceRanges;
    std::vector<bool> sliceContent;
    bool slicesSettled = false;

    std::vector<std::unique_ptr<Ghost>> ghosts;
    /// When views with a transition came in, by identity.
    std::map<std::string, double> insertedAt;
    std::map<std::string, std::shared_ptr<PlatformObject>> objects;
    /// The objects that measure the platform views of options views that fit pass over, by identity:
    /// out of the window, never laid out.
    std::map<std::string, std::shared_ptr<PlatformObject>> measuring;
    /// The option each view that fits chose, by identity: the one resolved for real.
    std::map<std::string, std::size_t> shownOptions;

    std::optional<Point> pointer;
    std::string pressedPath;
    bool pressInside = false;
    std::map<std::string, std::vector<std::function<void(bool)>>> hovered;
    std::string focusedPath;
    std::optional<PopUpMenuRequest> menu;

    dispatch::Timer frameTimer;
    /// Lets work posted to the run loop know whether the view still exists.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace viewkit
