/*
 * Declares the concrete ViewNode kinds: leaf nodes that measure and draw their own content,
 * containers that resolve and lay out several child views, single-content modifiers built on
 * ModifierNode, and nodes that act while an element is resolved. Layout runs through sizeThatFits
 * and placeChildren, which each take the Element being laid out and a Proposal. Drawing runs
 * through draw and drawOrder, and hit testing through hitsContent. Containers list their children
 * through childNodes and resolve them in resolveChildren. Every override is const and no field is
 * mutable, so anything computed per instance must be kept on the Element passed in.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Views/Element.hpp"

// The node kinds behind the builders and modifiers of View.hpp.

namespace viewkit {

// Takes no space: sizeThatFits ignores both arguments and returns a value-initialized Size, and
// isEmptyView answers true so a caller can ask for this kind without a cast.
class EmptyNode final : public ViewNode {
public:
    EmptyNode() { settlePurity(); }
    Size sizeThatFits(Element&, const Proposal&) const override { return {}; }
    bool isEmptyView() const override { return true; }
};

class TextNode final : public ViewNode {
public:
    // The spans are taken by value and moved in. Each override reads this one list, so changing
    // the text means building a new node.
    explicit TextNode(std::vector<TextSpan> spans);
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void placeChildren(Element& element, const Proposal& proposal) const override;
    void draw(const Element& element, DrawContext& context) const override;
    bool hitsContent(const Element& element, Point point) const override;
    // Writes into a vector owned by the caller, so one vector can gather text from a whole tree of
    // nodes.
    void appendText(std::vector<std::string>& texts) const override;
    /// What is laid out for a wrap width (none: one line per paragraph).
    TextSpec spec(const Environment& environment, std::optional<double> width) const;

private:
    std::vector<TextSpan> spans;
};

class ShapeNode final : public ViewNode {
public:
    enum class Mode { fill, stroke, strokeBorder };
    // The stroke argument defaults to a default-constructed StrokeStyle, so a fill shape can leave
    // it out.
    ShapeNode(ShapeFn shape, Style style, Mode mode, StrokeStyle stroke = {});
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void draw(const Element& element, DrawContext& context) const override;
    bool hitsContent(const Element& element, Point point) const override;

private:
    ShapeFn shape;
    Style style;
    Mode mode;
    StrokeStyle stroke;
};

class CanvasNode final : public ViewNode {
public:
    // The callback is called with a Painter, a Rect and the current Environment, and it owns all
    // drawing for this node.
    explicit CanvasNode(std::function<void(Painter&, Rect, const Environment&)> paint);
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void draw(const Element& element, DrawContext& context) const override;
    bool hitsContent(const Element& element, Point point) const override;

private:
    std::function<void(Painter&, Rect, const Environment&)> paint;
};

class ImageNode final : public ViewNode {
public:
    // The two flags are stored as given and read by the measuring and drawing overrides.
    ImageNode(Image image, bool resizable, bool isTemplate);
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void draw(const Element& element, DrawContext& context) const override;
    bool hitsContent(const Element& element, Point point) const override;

private:
    Image image;
    bool resizable;
    bool isTemplate;
};

class SpacerNode final : public ViewNode {
public:
    explicit SpacerNode(std::optional<double> minLength);
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    // Answers true so a parent can tell spacers apart from other children without knowing the
    // node's type.
    bool isSpacer() const override { return true; }

private:
    // Left empty when the builder gives no minimum length.
    std::optional<double> minLength;
};

class DividerNode final : public ViewNode {
public:
    // Like EmptyNode, it calls settlePurity in its constructor because it has no inputs.
    DividerNode() { settlePurity(); }
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void draw(const Element& element, DrawContext& context) const override;
};

/// HStack and VStack.
class StackNode final : public ViewNode {
public:
    /// `alignment` is the cross-axis alignment: a VerticalAlignment for a horizontal stack, a
    /// HorizontalAlignment for a vertical one, as its integer value.
    StackNode(Axis axis, int alignment, double spacing, std::vector<View> children);
    // Resolves each entry of children in the given scope and attaches the results to the element,
    // which the layout overrides then read.
    void resolveChildren(Element& element, Resolver& resolver, const Scope& scope) const override;
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void placeChildren(Element& element, const Proposal& proposal) const override;
    std::vector<const ViewNode*> childNodes() const override;

private:
    // Holds the result of one distribution pass: the proposal sent to each child, the size each
    // child answered and the stack's overall size.
    struct Distribution {
        std::vector<Proposal> proposals;
        std::vector<Size> sizes;
        Size total;
    };
    // Takes the same Element and Proposal as sizeThatFits and placeChildren, so both can work from
    // one pass over the children.
    Distribution distribute(Element& element, const Proposal& proposal) const;

    Axis axis;
    // Kept as an int because its meaning depends on axis: for Axis values that lay out
    // horizontally it holds a VerticalAlignment, otherwise a HorizontalAlignment.
    int alignment;
    // The gap put between neighbouring children along the stack's axis.
    double spacing;
    std::vector<View> children;
};

class ZStackNode final : public ViewNode {
public:
    // Unlike StackNode it takes no axis or spacing: every child shares the same frame and is
    // aligned within it by one two-dimensional Alignment.
    ZStackNode(Alignment alignment, std::vector<View> children);
    void resolveChildren(Element& element, Resolver& resolver, const Scope& scope) const override;
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void placeChildren(Element& element, const Proposal& proposal) const override;
    std::vector<const ViewNode*> childNodes() const override;

private:
    Alignment alignment;
    std::vector<View> children;
};

/// ViewThatFits: the first option whose ideal size fits the proposal along the axes given, else the
/// last. The chosen one is resolved for real, as the only child, once the host knows the choice
/// (`Resolver::shownOption`); the others are resolved in standby, to be measured only (a platform view
/// there answers with an object made for measuring).
class ViewThatFitsNode final : public ViewNode {
public:
    ViewThatFitsNode(std::vector<View> options, bool horizontal, bool vertical);
    void resolveChildren(Element& element, Resolver& resolver, const Scope& scope) const override;
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void placeChildren(Element& element, const Proposal& proposal) const override;
    void appendText(std::vector<std::string>& texts) const override;
    std::vector<const ViewNode*> childNodes() const override;

private:
    // Gives an index into options. For three options where the first is too wide and the second
    // fits, it gives 1; if none fits, it gives 2, the last.
    std::size_t choice(Element& element, const Proposal& proposal) const;

    std::vector<View> options;
    // horizontal and vertical pick which axes the fit test checks. An axis left false is not
    // compared against the proposal.
    bool horizontal;
    bool vertical;
};

/// The base of modifiers that wrap one view and pass the stack axis through.
class ModifierNode : public ViewNode {
public:
    // Takes the view by value and moves it into content, so the modifier holds its own handle to
    // the view.
    explicit ModifierNode(View content) : content(std::move(content)) {}
    void resolveChildren(Element& element, Resolver& resolver, const Scope& scope) const override;
    // Returns a non-owning pointer taken from content. It stays valid only as long as this node
    // keeps content.
    std::vector<const ViewNode*> childNodes() const override { return {content.node().get()}; }

protected:
    // Protected so that each subclass can measure and place this single child in its own way.
    View content;
};

class PaddingNode final : public ModifierNode {
public:
    PaddingNode(View content, EdgeInsets insets);
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void placeChildren(Element& element, const Proposal& proposal) const override;

private:
    // Turns the proposal this node receives into the one sent to content, so both the measuring
    // and the placing override propose the same thing.
    Proposal inner(const Proposal& proposal) const;
    EdgeInsets insets;
};

class FrameNode final : public ModifierNode {
public:
    FrameNode(View content, std::optional<double> width, std::optional<double> height, Alignment alignment);
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void placeChildren(Element& element, const Proposal& proposal) const override;

private:
    // Plays the same role as PaddingNode::inner, built here from the optional width, height and
    // alignment.
    Proposal inner(const Proposal& proposal) const;
    std::optional<double> width;
    std::optional<double> height;
    Alignment alignment;
};

class FlexFrameNode final : public ModifierNode {
public:
    FlexFrameNode(View content, FrameLimits limits, Alignment alignment);
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void placeChildren(Element& element, const Proposal& proposal) const override;

private:
    // Plays the same role again, built from the stored FrameLimits.
    Proposal inner(const Proposal& proposal) const;
    FrameLimits limits;
    Alignment alignment;
};

class FixedSizeNode final : public ModifierNode {
public:
    FixedSizeNode(View content, bool horizontal, bool vertical);
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void placeChildren(Element& element, const Proposal& proposal) const override;

private:
    // Builds the content's proposal from the two axis flags, one flag per axis.
    Proposal inner(const Proposal& proposal) const;
    bool horizontal;
    bool vertical;
};

/// background and overlay: a second view proposed the content's size, behind or in front.
class DecorationNode final : public ViewNode {
public:
    DecorationNode(View content, View decoration, Alignment alignment, bool behind);
    // Not a ModifierNode, because it holds two views; so it has its own resolveChildren and
    // childNodes for both content and decoration.
    void resolveChildren(Element& element, Resolver& resolver, const Scope& scope) const override;
    Size sizeThatFits(Element& element, const Proposal& proposal) const override;
    void placeChildren(Element& element, const Proposal& proposal) const override;
    // The order follows behind: true for a background, false for an overlay.
    std::vector<Element*> drawOrder(const Element& element) const override;
    std::vector<const ViewNode*> childNodes() const override;

private:
    View content;
    View decoration;
    Alignment alignment;
    bool behind;
};

/// offset, scale and rotation: the content drawn and hit through a transform.
class TransformNode final : public ModifierNode {
public:
    enum class Kind { offset, scale, rotation };
    TransformNode(View content, Kind kind, double a, double b, UnitPoint anchor);
    // Builds the transform from kind, the two numbers a and b and anchor. The optional return lets
    // a node supply no transform.
    std::optional<AffineTransform> childTransform(const Element& element) const override;

private:
    Kind kind;
    double a;
    double b;
    UnitPoint anchor;
};

/// opacity, shadow, blur and compositing groups: the content drawn offscreen and composited.
class GroupEffectNode final : public ModifierNode {
public:
    enum class Kind { opacity, shadow, blur, group };
    // The defaults let each Kind set only the fields it uses: full opacity, a clear color, radius
    // zero and no offset.
    struct Parameters {
        double opacity = 1;
        Color color = Color::clear();
        double radius = 0;
        Point offset = {};
    };
    GroupEffectNode(View content, Kind kind, Parameters parameters);
    void draw(const Element& element, DrawContext& context) const override;
    // Only the opacity kind reports its stored value. A shadow built with opacity 0.5 still
    // reports 1 here.
    double layerOpacity() const override { return kind == Kind::opacity ? parameters.opacity : 1; }

private:
    Kind kind;
    Parameters parameters;
};

// Holds both content and the mask view, so it resolves and lists both itself. It declares no
// sizeThatFits override of its own.
class MaskNode final : public ViewNode {
public:
    MaskNode(View content, View mask);
    void resolveChildren(Element& element, Resolver& resolver, const Scope& scope) const override;
    void placeChildren(Element& element, const Proposal& proposal) const override;
    // Decides which of the two resolved children draw directly, separate from how draw applies the
    // mask.
    std::vector<Element*> drawOrder(const Element& element) const override;
    void draw(const Element& element, DrawContext& context) const override;
    std::vector<const ViewNode*> childNodes() const override;

private:
    View content;
    View maskView;
};

/// Changes the environment for the content. Changes that cannot touch layout keep the node pure.
class EnvironmentNode final : public ModifierNode {
public:
    // The flag is used only in the constructor, since no field stores it.
    EnvironmentNode(View content, std::function<void(Environment&)> change,
                    bool affectsLayoutOnlyThroughKeys);
    // Works at resolve time rather than during layout. It hands the caller sole ownership of the
    // returned element.
    std::unique_ptr<Element> resolve(Resolver& resolver, const Scope& scope) const override;

private:
    // Applied to a copy of the environment, not to the one the parent sees.
    std::function<void(Environment&)> change;
};

/// Sets attributes on the content's element (hit testing, handlers, accessibility, lifecycle).
class AttributeNode final : public ModifierNode {
public:
    // The callback is run on the content element's ElementAttributes once that element is
    // resolved.
    AttributeNode(View content, std::function<void(ElementAttributes&)> apply);
    std::unique_ptr<Element> resolve(Resolver& resolver, const Scope& scope) const override;

private:
    std::function<void(ElementAttributes&)> apply;
};

class ShortcutNode final : public ModifierNode {
public:
    // Stores the key equivalent as given, to be attached when the content is resolved.
    ShortcutNode(View content, KeyEquivalent key);
    std::unique_ptr<Element> resolve(Resolver& resolver, const Scope& scope) const override;

private:
    KeyEquivalent key;
};

class IdNode final : public ModifierNode {
public:
    // The id string is moved in and applied in resolve.
    IdNode(View content, std::string id);
    std::unique_ptr<Element> resolve(Resolver& resolver, const Scope& scope) const override;

private:
    std::string id;
};

/// A view made at resolve time from the environment.
class EnvironmentReaderNode final : public ViewNode {
public:
    // build runs at each resolve with the environment then in effect, so its view can differ from
    // one resolve to the next.
    explicit EnvironmentReaderNode(std::function<View(const Environment&)> build);
    std::unique_ptr<Element> resolve(Resolver& resolver, const Scope& scope) const override;

private:
    std::function<View(const Environment&)> build;
};

/// Wraps a view in an attribute-setting node.
View withAttributes(const View& view, std::function<void(ElementAttributes&)> apply);

} // namespace viewkit
