#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Graphics/TextLayout.hpp"
#include "ViewKit/Views/ContentView.hpp"
#include "ViewKit/Views/View.hpp"

// The live side of the view tree, shared by the nodes, the controls and the host. Not for views
// written elsewhere: they use View.hpp and the controls' headers.

namespace viewkit {

class PlatformObject;
class PlatformViewFactory;
class Resolver;
struct Element;

/// What a parent hands each child as it resolves it.
struct Scope {
    std::shared_ptr<const Environment> environment;
    /// The child's identity: its position in the tree, with explicit ids where views gave them.
    std::string path;
    /// The axis of the stack the view is directly in (modifiers pass it through).
    std::optional<Axis> stackAxis;
    /// A key equivalent waiting for the button below.
    std::optional<KeyEquivalent> shortcut;
    /// Inside an option a view that fits only measures: its platform views are measured by objects
    /// made for that alone, kept out of the window.
    bool standby = false;

    Scope child(std::string component, std::optional<Axis> axis = std::nullopt) const {
        return {environment, path + "/" + component, axis, std::nullopt, standby};
    }
};

/// A pop-up menu a control opens when it acts.
struct MenuDefinition {
    std::vector<std::string> items;
    int selected = -1;
    std::function<void(int)> choose;
    /// Where the control shows its title at a control size, from its leading edge.
    std::function<double(ControlSize)> titleInset;
};

/// What an interactive element does.
struct ControlBehaviour {
    std::function<void()> action;
    /// Acts when the button goes down (pop-up menus) instead of when it is released inside.
    bool actsOnPress = false;
    bool focusable = true;
    /// Keys the focused control handles itself (arrows); true when handled.
    std::function<bool(const Event&)> keyHandler;
    std::optional<MenuDefinition> menu;
};

struct ElementAttributes {
    double layoutPriority = 0;
    double zIndex = 0;
    bool ignoresSafeArea = false;
    ShapeFn contentShape;
    ShapeFn clipShape;
    bool hitTesting = true;
    std::vector<std::function<void(bool)>> hover;
    std::function<void()> tap;
    std::optional<ControlBehaviour> control;
    std::optional<KeyEquivalent> shortcut;
    ShapeFn focusShape;
    bool focusEffect = true;

    std::optional<std::string> label;
    std::optional<std::string> value;
    std::optional<std::string> hint;
    std::string help;
    bool hidden = false;
    std::optional<AccessibilityChildren> children;
    Traits traits;
    std::optional<AccessibilityRole> role;

    std::vector<std::function<void()>> appear;
    std::vector<std::function<void()>> disappear;
    std::optional<Transition> transition;
    double animatingUntil = -std::numeric_limits<double>::infinity();
};

/// One node of the live tree: a view node resolved in its environment at its identity, then laid
/// out. Remade on every rebuild.
struct Element {
    std::shared_ptr<const ViewNode> node;
    std::shared_ptr<const Environment> environment;
    std::string path;
    std::optional<Axis> stackAxis;
    std::vector<std::unique_ptr<Element>> children;
    /// Children that are measured but not shown (the options a view that fits passes over, by index;
    /// none where the option is a child for real): only their parent's layout reaches them, never
    /// drawing, input, accessibility or identity, and their platform objects only measure.
    std::vector<std::unique_ptr<Element>> standby;
    /// The option of a view that fits that its last layout chose; the host resolves it for real when
    /// `children` does not show it yet.
    std::optional<std::size_t> chosenOption;
    ElementAttributes attributes;
    /// In layout coordinates (the window's, before any offset, scale or rotation above it), on whole
    /// device pixels.
    Rect frame;
    /// From this element's layout coordinates to the window's (the effects above it).
    AffineTransform toWindow;
    std::shared_ptr<PlatformObject> platformObject;
    /// The laid-out text of a text element, for the frame it was placed in.
    std::shared_ptr<const TextLayout> textLayout;

    /// The size for a proposal, remembered for this layout.
    Size measure(const Proposal& proposal);
    /// Puts the element at `frame` (which the parent got by measuring it with `proposal`), then
    /// its children.
    void place(Rect frame, const Proposal& proposal);
    bool isEmptyView() const;
    double scale() const { return environment ? environment->backingScale : 1; }

private:
    std::vector<std::pair<Proposal, Size>> measured;
};

/// Where an element tree finds the host's state while it is built.
class Resolver {
public:
    struct ControlState {
        bool pressed = false;
        bool hovered = false;
        bool focused = false;
    };

    virtual ~Resolver() = default;
    virtual ControlState controlState(const std::string&) const { return {}; }
    /// The option the view that fits at `path` chose when last laid out: the one it shows for real.
    virtual std::optional<std::size_t> shownOption(const std::string&) const { return std::nullopt; }
    /// The persistent object of a platform view at `path`, made by the factory the first time.
    virtual std::shared_ptr<PlatformObject> platformObject(const std::string& path,
                                                           const PlatformViewFactory& factory);
    /// The object that measures a platform view at `path` in standby: never in a window nor laid out.
    virtual std::shared_ptr<PlatformObject> measuringObject(const std::string& path,
                                                            const PlatformViewFactory& factory);

    std::unique_ptr<Element> resolve(const View& view, const Scope& scope);
};

/// Everything drawing needs besides the painter.
struct DrawContext {
    Painter& painter;
    /// Run-loop time of this frame (transitions).
    double now = 0;
    /// The element that shows a keyboard focus ring; empty for none.
    std::string focusedPath;
    /// Draws what the host keeps beyond the tree (leaving views) after an element's children.
    std::function<void(const Element&, DrawContext&)> afterChildren;
    /// Where an element that is coming in stands in its transition (opacity, offset, scale).
    std::function<TransitionEffect(const Element&)> insertionEffect;
    /// While the content is drawn in pieces (the layers of platform views go between them): whether
    /// the element draws anything in the piece being drawn, and whether its own drawing after its
    /// children (a focus ring) falls in it. None draws everything.
    std::function<bool(const Element&)> drawsInSlice;
    std::function<bool(const Element&)> endsInSlice;
};

/// A view's kind and data; what it does in each phase. Immutable and shared by the views that hold it.
class ViewNode : public std::enable_shared_from_this<ViewNode> {
public:
    virtual ~ViewNode() = default;

    /// Makes the live element in scope; by default an element of this node whose children
    /// resolveChildren adds.
    virtual std::unique_ptr<Element> resolve(Resolver& resolver, const Scope& scope) const;
    virtual void resolveChildren(Element&, Resolver&, const Scope&) const {}

    /// The size for a proposal; by default the first child's, or nothing.
    virtual Size sizeThatFits(Element& element, const Proposal& proposal) const;
    /// Places the children once the element's frame is set; by default each at the whole frame.
    virtual void placeChildren(Element& element, const Proposal& proposal) const;
    /// The children in drawing order (back to front); by default by z-index, then in order.
    virtual std::vector<Element*> drawOrder(const Element& element) const;
    /// Draws the element; by default its children in drawing order.
    virtual void draw(const Element& element, DrawContext& context) const;
    /// Whether the element's own drawn content covers a point (layout coordinates).
    virtual bool hitsContent(const Element&, Point) const { return false; }
    /// The transform from the children's layout coordinates to this element's (effects).
    virtual std::optional<AffineTransform> childTransform(const Element&) const { return std::nullopt; }
    /// The opacity it gives what is inside it, the layers of platform views included.
    virtual double layerOpacity() const { return 1; }
    /// The empty view: no space and no spacing.
    virtual bool isEmptyView() const { return false; }
    /// A spacer: stacks serve it after the other views of its priority.
    virtual bool isSpacer() const { return false; }
    /// Appends the text the view shows (labels of buttons and toggles).
    virtual void appendText(std::vector<std::string>& texts) const;
    /// The views directly inside (for appendText and purity).
    virtual std::vector<const ViewNode*> childNodes() const { return {}; }

    /// Whether the node lays out the same whenever its proposal and the layout side of its
    /// environment are the same; such nodes remember their sizes across rebuilds.
    bool isPure() const { return pure; }
    /// The size remembered for a proposal in an environment, if any.
    std::optional<Size> rememberedSize(const Environment& environment, const Proposal& proposal) const;
    void remember(const Environment& environment, const Proposal& proposal, Size size) const;

protected:
    /// Call at the end of a constructor: a node is pure when it and everything inside are.
    void settlePurity(bool ownPurity = true);

private:
    struct Remembered {
        Font font;
        ControlSize controlSize;
        double scale;
        TextAlignment alignment;
        Proposal proposal;
        Size size;
    };
    bool pure = true;
    mutable std::vector<Remembered> remembered;
};

/// Draws an element with what applies to every element (its insertion transition, clip, focus
/// ring), then its node's drawing.
void drawElement(const Element& element, DrawContext& context);
/// The text inside a view, joined by blanks.
std::string textContent(const View& view);
/// The element that shows a control's shape: the first element down the first-child line that has a
/// focus or content shape.
ShapeFn controlShape(const Element& element);
/// Where a point in a rectangle's unit square lands.
Point alignedOrigin(Size inner, const Rect& outer, Alignment alignment);

} // namespace viewkit
