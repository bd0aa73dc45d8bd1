/*
 * Implements View's modifiers and the free view builders. Each one wraps the receiver in a new
 * immutable node held by shared_ptr, so nothing changes in place and one view can sit in several
 * trees. A modifier does one of three things. It makes a dedicated node (padding, frames,
 * transforms, group effects). It edits the element's ElementAttributes through withAttributes. Or
 * it changes the environment seen below through an EnvironmentNode. Numbers are checked on entry
 * by finite, length and fixedLength, so nodes never see NaN and sizes are never negative.
 */
#include "ViewKit/Views/View.hpp"

#include <algorithm>
#include <cmath>

#include "ViewKit/Views/Nodes.hpp"

namespace viewkit {
namespace {

// The built-in environment modifiers pass true as the node's last argument; View::environment
// passes false.
View environmentChange(const View& view, std::function<void(Environment&)> change) {
    return View(std::make_shared<EnvironmentNode>(view, std::move(change), true));
}

// Lengths and factors are checked where they come in: what is not a number counts as nothing, and
// sizes are never negative.
double finite(double value, double fallback = 0) {
    // NaN and both infinities give the fallback: finite(NaN) is 0, and a scale of infinity becomes
    // 1.
    return std::isfinite(value) ? value : fallback;
}

std::optional<double> length(std::optional<double> value) {
    // NaN counts as no length, a negative one becomes 0 (-5 gives 0), and infinity is kept so a
    // maximum can take all the space.
    if (!value || std::isnan(*value))
        return std::nullopt;
    return std::max(0.0, *value);
}

std::optional<double> fixedLength(std::optional<double> value) {
    auto checked = length(value);
    // Fixed, minimum and ideal lengths also drop infinity: frame(infinity, 20) fixes only the
    // height.
    if (checked && std::isinf(*checked))
        return std::nullopt;
    return checked;
}

} // namespace

TextSpan::TextSpan(const TextRun& run) : text(run.text), weight(run.weight) {
    if (run.color)
        style = Style(*run.color);
}

View::View() : root(std::make_shared<EmptyNode>()) {}

// A null node becomes the empty node, so root is never null; isEmpty and node() rely on that.
View::View(std::shared_ptr<const ViewNode> node)
    : root(node ? std::move(node) : std::make_shared<EmptyNode>()) {}

bool View::isEmpty() const {
    return root->isEmptyView();
}

View View::padding(EdgeInsets insets) const {
    // Non-finite insets become 0; negative ones pass through unchanged.
    insets = {finite(insets.top), finite(insets.leading), finite(insets.bottom), finite(insets.trailing)};
    return View(std::make_shared<PaddingNode>(*this, insets));
}

View View::padding(double all) const {
    return padding(EdgeInsets::all(all));
}

View View::frame(std::optional<double> width, std::optional<double> height, Alignment alignment) const {
    return View(std::make_shared<FrameNode>(*this, fixedLength(width), fixedLength(height), alignment));
}

View View::frame(FrameLimits limits, Alignment alignment) const {
    // Only the two maximums keep infinity; the other four limits go through fixedLength.
    limits = {fixedLength(limits.minWidth),  fixedLength(limits.idealWidth),  length(limits.maxWidth),
              fixedLength(limits.minHeight), fixedLength(limits.idealHeight), length(limits.maxHeight)};
    return View(std::make_shared<FlexFrameNode>(*this, limits, alignment));
}

View View::fixedSize(bool horizontal, bool vertical) const {
    return View(std::make_shared<FixedSizeNode>(*this, horizontal, vertical));
}

View View::background(View view, Alignment alignment) const {
    return View(std::make_shared<DecorationNode>(*this, std::move(view), alignment, true));
}

View View::overlay(View view, Alignment alignment) const {
    return View(std::make_shared<DecorationNode>(*this, std::move(view), alignment, false));
}

View View::layoutPriority(double priority) const {
    return withAttributes(*this, [priority](ElementAttributes& a) { a.layoutPriority = priority; });
}

View View::ignoresSafeArea() const {
    return withAttributes(*this, [](ElementAttributes& a) { a.ignoresSafeArea = true; });
}

View View::zIndex(double index) const {
    return withAttributes(*this, [index](ElementAttributes& a) { a.zIndex = index; });
}

View View::offset(double dx, double dy) const {
    return View(
        std::make_shared<TransformNode>(*this, TransformNode::Kind::offset, dx, dy, UnitPoint::center));
}

// A non-finite opacity counts as 1, then it is clamped: 1.5 gives 1, -0.2 gives 0.
View View::opacity(double opacity) const {
    return View(std::make_shared<GroupEffectNode>(
        *this, GroupEffectNode::Kind::opacity,
        GroupEffectNode::Parameters{.opacity = std::clamp(finite(opacity, 1), 0.0, 1.0)}));
}

View View::scaleEffect(double scale, UnitPoint anchor) const {
    // A non-finite scale counts as 1; zero and negative scales pass unchanged.
    return View(
        std::make_shared<TransformNode>(*this, TransformNode::Kind::scale, finite(scale, 1), 0, anchor));
}

View View::rotationEffect(double radians, UnitPoint anchor) const {
    return View(
        std::make_shared<TransformNode>(*this, TransformNode::Kind::rotation, finite(radians), 0, anchor));
}

// The radius is never negative; non-finite offsets become 0.
View View::shadow(Color color, double radius, double dx, double dy) const {
    return View(std::make_shared<GroupEffectNode>(
        *this, GroupEffectNode::Kind::shadow,
        GroupEffectNode::Parameters{
            .color = color, .radius = std::max(0.0, finite(radius)), .offset = {finite(dx), finite(dy)}}));
}

View View::blur(double radius) const {
    return View(std::make_shared<GroupEffectNode>(
        *this, GroupEffectNode::Kind::blur,
        GroupEffectNode::Parameters{.radius = std::max(0.0, finite(radius))}));
}

View View::compositingGroup() const {
    return View(std::make_shared<GroupEffectNode>(*this, GroupEffectNode::Kind::group,
                                                  GroupEffectNode::Parameters{}));
}

View View::mask(View mask) const {
    return View(std::make_shared<MaskNode>(*this, std::move(mask)));
}

View View::clipShape(ShapeFn shape) const {
    return withAttributes(*this, [shape = std::move(shape)](ElementAttributes& a) { a.clipShape = shape; });
}

View View::environment(std::function<void(Environment&)> change) const {
    return View(std::make_shared<EnvironmentNode>(*this, std::move(change), false));
}

View View::disabled(bool disabled) const {
    // Disabling only ever turns enabled off: inside disabled(true), an inner disabled(false) gives
    // false && true, still disabled.
    return environmentChange(*this, [disabled](Environment& e) { e.enabled = e.enabled && !disabled; });
}

View View::tint(Style tint) const {
    return environmentChange(*this, [tint = std::move(tint)](Environment& e) { e.tint = tint; });
}

View View::foregroundStyle(Style style) const {
    return environmentChange(*this, [style = std::move(style)](Environment& e) { e.foreground = style; });
}

View View::font(Font font) const {
    return environmentChange(*this, [font](Environment& e) { e.font = font; });
}

View View::controlSize(ControlSize size) const {
    return environmentChange(*this, [size](Environment& e) { e.controlSize = size; });
}

View View::multilineTextAlignment(TextAlignment alignment) const {
    return environmentChange(*this, [alignment](Environment& e) { e.multilineTextAlignment = alignment; });
}

View View::contentShape(ShapeFn shape) const {
    return withAttributes(*this,
                          [shape = std::move(shape)](ElementAttributes& a) { a.contentShape = shape; });
}

View View::allowsHitTesting(bool allows) const {
    // Like disabled, this can only narrow: once false, no inner allowsHitTesting(true) turns hit
    // testing back on.
    return withAttributes(*this, [allows](ElementAttributes& a) { a.hitTesting = a.hitTesting && allows; });
}

View View::onHover(std::function<void(bool)> action) const {
    // Hover handlers accumulate and all run, whereas onTapGesture keeps only the last action set.
    return withAttributes(*this,
                          [action = std::move(action)](ElementAttributes& a) { a.hover.push_back(action); });
}

View View::onTapGesture(std::function<void()> action) const {
    return withAttributes(*this, [action = std::move(action)](ElementAttributes& a) { a.tap = action; });
}

View View::keyboardShortcut(KeyEquivalent key) const {
    return View(std::make_shared<ShortcutNode>(*this, std::move(key)));
}

View View::focusable(bool focusable) const {
    return withAttributes(*this, [focusable](ElementAttributes& a) {
        // Only an element that is a control is affected, and its focusability can only be turned
        // off.
        if (a.control)
            a.control->focusable = a.control->focusable && focusable;
    });
}

View View::focusEffectDisabled(bool disabled) const {
    return withAttributes(*this, [disabled](ElementAttributes& a) { a.focusEffect = !disabled; });
}

View View::id(std::string id) const {
    return View(std::make_shared<IdNode>(*this, std::move(id)));
}

View View::onAppear(std::function<void()> action) const {
    // Appear and disappear actions accumulate in order, like hover handlers.
    return withAttributes(*this,
                          [action = std::move(action)](ElementAttributes& a) { a.appear.push_back(action); });
}

View View::onDisappear(std::function<void()> action) const {
    return withAttributes(
        *this, [action = std::move(action)](ElementAttributes& a) { a.disappear.push_back(action); });
}

View View::transition(Transition transition) const {
    return withAttributes(*this, [transition](ElementAttributes& a) { a.transition = transition; });
}

View View::animating(double untilTime) const {
    return withAttributes(*this, [untilTime](ElementAttributes& a) {
        // The latest time wins, so nested animations keep frames coming until the last one ends:
        // times 3 and 5 give 5.
        a.animatingUntil = std::max(a.animatingUntil, untilTime);
    });
}

View View::help(std::string text) const {
    return withAttributes(*this, [text = std::move(text)](ElementAttributes& a) { a.help = text; });
}

View View::accessibilityLabel(std::string label) const {
    return withAttributes(*this, [label = std::move(label)](ElementAttributes& a) { a.label = label; });
}

View View::accessibilityValue(std::string value) const {
    return withAttributes(*this, [value = std::move(value)](ElementAttributes& a) { a.value = value; });
}

View View::accessibilityHint(std::string hint) const {
    return withAttributes(*this, [hint = std::move(hint)](ElementAttributes& a) { a.hint = hint; });
}

View View::accessibilityHidden(bool hidden) const {
    return withAttributes(*this, [hidden](ElementAttributes& a) { a.hidden = hidden; });
}

View View::accessibilityElement(AccessibilityChildren children) const {
    return withAttributes(*this, [children](ElementAttributes& a) { a.children = children; });
}

View View::accessibilityAddTraits(Traits traits) const {
    // Traits are ORed into those already set, so repeated calls add traits and never remove them.
    return withAttributes(*this, [traits](ElementAttributes& a) { a.traits = a.traits | traits; });
}

View Text(std::string text) {
    // Plain text is one span with no style or weight of its own, so it takes the environment's.
    return Text(std::vector<TextSpan>{TextSpan(std::move(text))});
}

View Text(std::vector<TextRun> runs) {
    std::vector<TextSpan> spans(runs.begin(), runs.end());
    return Text(std::move(spans));
}

View Text(std::vector<TextSpan> spans) {
    return View(std::make_shared<TextNode>(std::move(spans)));
}

View VStack(HorizontalAlignment alignment, double spacing, std::vector<View> children) {
    // A non-finite spacing becomes 0 here, whereas HStack takes the 8-point default when given
    // none.
    return View(
        std::make_shared<StackNode>(Axis::vertical, int(alignment), finite(spacing), std::move(children)));
}

View HStack(VerticalAlignment alignment, std::optional<double> spacing, std::vector<View> children) {
    return View(std::make_shared<StackNode>(Axis::horizontal, int(alignment),
                                            finite(spacing.value_or(defaultSpacing)), std::move(children)));
}

View ZStack(Alignment alignment, std::vector<View> children) {
    return View(std::make_shared<ZStackNode>(alignment, std::move(children)));
}

View ViewThatFits(std::vector<View> options) {
    return View(std::make_shared<ViewThatFitsNode>(std::move(options), true, true));
}

View ViewThatFits(Axis axis, std::vector<View> options) {
    // Along one axis only that dimension is checked for fit; the two-axis overload checks both.
    return View(std::make_shared<ViewThatFitsNode>(std::move(options), axis == Axis::horizontal,
                                                   axis == Axis::vertical));
}

View Spacer(std::optional<double> minLength) {
    // No minimum stays none, and an infinite one is dropped like a NaN.
    return View(std::make_shared<SpacerNode>(fixedLength(minLength)));
}

View Divider() {
    return View(std::make_shared<DividerNode>());
}

View ShapeView(ShapeFn shape, Style fill) {
    return View(std::make_shared<ShapeNode>(std::move(shape), std::move(fill), ShapeNode::Mode::fill));
}

View StrokeView(ShapeFn shape, Style style, StrokeStyle stroke) {
    return View(
        std::make_shared<ShapeNode>(std::move(shape), std::move(style), ShapeNode::Mode::stroke, stroke));
}

View StrokeBorderView(ShapeFn shape, Style style, double lineWidth) {
    return View(std::make_shared<ShapeNode>(std::move(shape), std::move(style), ShapeNode::Mode::strokeBorder,
                                            StrokeStyle{.lineWidth = lineWidth}));
}

View Canvas(std::function<void(Painter&, Rect, const Environment&)> draw) {
    return View(std::make_shared<CanvasNode>(std::move(draw)));
}

View EnvironmentReader(std::function<View(const Environment&)> build) {
    return View(std::make_shared<EnvironmentReaderNode>(std::move(build)));
}

View ImageView(Image image, bool resizable, bool isTemplate) {
    return View(std::make_shared<ImageNode>(std::move(image), resizable, isTemplate));
}

} // namespace viewkit
