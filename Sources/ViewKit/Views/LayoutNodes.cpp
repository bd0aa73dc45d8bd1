/*
 * Lays out the view nodes that arrange other views: horizontal and vertical stacks, overlapping
 * stacks, views that fit, padding, fixed and flexible frames, fixed size, backgrounds and
 * overlays, transforms, group effects and masks, along with modifiers that change the environment,
 * attributes, shortcut or identity of what they wrap. Each node resolves its views into child
 * elements through the Resolver, giving each child a scope whose path names its place, and so its
 * identity. Layout then runs in two passes over those elements: sizeThatFits answers a proposal
 * with a size, and placeChildren gives each child a frame and the proposal it was measured with,
 * measuring again where it needs to.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Views/Nodes.hpp"

namespace viewkit {
namespace {

// Projects a size onto the stack's axis: along is the width for a horizontal stack and the height
// for a vertical one, across the other; the proposal overloads do the same, keeping an open axis
// open.
double along(Size size, Axis axis) {
    return axis == Axis::horizontal ? size.width : size.height;
}
double across(Size size, Axis axis) {
    return axis == Axis::horizontal ? size.height : size.width;
}
std::optional<double> along(const Proposal& proposal, Axis axis) {
    return axis == Axis::horizontal ? proposal.width : proposal.height;
}
std::optional<double> across(const Proposal& proposal, Axis axis) {
    return axis == Axis::horizontal ? proposal.height : proposal.width;
}
// Rebuilds a proposal or a size from along and across values, so one distribution serves both
// axes; on the vertical axis, along 100 and across 40 give width 40 and height 100.
Proposal proposalOn(Axis axis, std::optional<double> alongValue, std::optional<double> acrossValue) {
    return axis == Axis::horizontal ? Proposal{alongValue, acrossValue} : Proposal{acrossValue, alongValue};
}
Size sizeOn(Axis axis, double alongValue, double acrossValue) {
    return axis == Axis::horizontal ? Size{alongValue, acrossValue} : Size{acrossValue, alongValue};
}

// An open length stays open; a finite one never drops below zero: 10 shrunk by 16 gives 0.
std::optional<double> shrunk(std::optional<double> value, double by) {
    if (!value)
        return std::nullopt;
    return std::max(0.0, *value - by);
}

// The pointers are borrowed from the views' nodes; the returned vector does not own them.
std::vector<const ViewNode*> nodesOf(const std::vector<View>& views) {
    std::vector<const ViewNode*> nodes;
    for (const auto& view : views)
        nodes.push_back(view.node().get());
    return nodes;
}

// Offered space less what is already spent; infinity stays infinity.
double spend(double budget, double amount) {
    // spend(100, 30) is 70 and spend(infinity, 30) stays infinity; the result can go negative, so
    // callers clamp it before offering it.
    return std::isinf(budget) ? budget : budget - amount;
}

// An option of a view that fits: the one shown for real is measured as it is, the others in standby.
Element& optionElement(Element& element, std::size_t index) {
    // resolveChildren stores a null standby entry at the shown option's index, so that index falls
    // back to the real child at the front; standby must hold one entry per option.
    const auto& waiting = element.standby[index];
    return waiting ? *waiting : *element.children.front();
}

} // namespace

StackNode::StackNode(Axis axis, int alignment, double spacing, std::vector<View> children)
    : axis(axis), alignment(alignment), spacing(spacing), children(std::move(children)) {
    settlePurity();
}

std::vector<const ViewNode*> StackNode::childNodes() const {
    return nodesOf(children);
}

// Children are named by their index, so a child's identity follows its position in the stack.
void StackNode::resolveChildren(Element& element, Resolver& resolver, const Scope& scope) const {
    for (std::size_t i = 0; i < children.size(); ++i)
        element.children.push_back(resolver.resolve(children[i], scope.child(std::to_string(i), axis)));
}

// Returns the proposal and size of each child plus the stack's total; empty views keep default
// entries and take neither room nor a gap.
StackNode::Distribution StackNode::distribute(Element& element, const Proposal& proposal) const {
    auto& kids = element.children;
    Distribution result;
    result.proposals.resize(kids.size());
    result.sizes.resize(kids.size());
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < kids.size(); ++i)
        if (!kids[i]->isEmptyView())
            shown.push_back(i);
    // Three shown children with spacing 8 give 16 of gaps; with none shown the count is not
    // decremented, so the unsigned subtraction cannot wrap.
    const double gaps = shown.empty() ? 0 : spacing * double(shown.size() - 1);
    const std::optional<double> crossProposal = across(proposal, axis);

    // Without an offer along the axis, each child takes its ideal length, still bounded across.
    if (!along(proposal, axis)) {
        for (std::size_t i : shown) {
            result.proposals[i] = proposalOn(axis, std::nullopt, crossProposal);
            result.sizes[i] = kids[i]->measure(result.proposals[i]);
        }
    } else {
        // Higher layout priorities are served first, and within a priority the least flexible
        // child first, so that what is left goes to those that can use it; each group leaves the
        // lower ones at least their minimum. Spacers come after the views of their priority, so
        // text beside a spacer takes all it needs before the spacer takes the rest.
        struct Item {
            std::size_t index;
            double priority;
            double minimum;
            double flexibility;
        };
        std::vector<Item> items;
        for (std::size_t i : shown) {
            // Each child is measured at zero and at infinite length to find its minimum and how
            // much it can grow; a spacer's priority is lowered by half, so at priority 0 it sorts
            // at -0.5, after the views of its priority and before those at -1.
            double least = along(kids[i]->measure(proposalOn(axis, 0.0, crossProposal)), axis);
            double most = along(kids[i]->measure(proposalOn(axis, infinity, crossProposal)), axis);
            double priority = kids[i]->attributes.layoutPriority - (kids[i]->node->isSpacer() ? 0.5 : 0);
            items.push_back({i, priority, least, most - least});
        }
        // Stable, so children of one priority stay in stack order until the tie-breaking sort
        // below.
        std::stable_sort(items.begin(), items.end(),
                         [](const Item& a, const Item& b) { return a.priority > b.priority; });
        // Gaps are paid before any child; when they exceed the offer, remaining is negative and
        // every share is clamped to zero.
        double remaining = *along(proposal, axis) - gaps;
        for (std::size_t start = 0; start < items.size();) {
            std::size_t end = start;
            // A group is the run of items with exactly the same priority.
            while (end < items.size() && items[end].priority == items[start].priority)
                ++end;
            // The minimums of all lower-priority items are held back, so this group cannot starve
            // them.
            double reserved = 0;
            for (std::size_t k = end; k < items.size(); ++k)
                reserved += items[k].minimum;
            // Equally flexible views (two that take any width) go larger minimum first, so the
            // smaller one yields what the larger one cannot. Rigid views yield nothing whatever the
            // order, so they keep the stack's order: served first, a wider one would only be
            // offered less than the narrower ones leave it, and what it holds would wrap there.
            std::stable_sort(items.begin() + long(start), items.begin() + long(end),
                             [](const Item& a, const Item& b) {
                                 // Less flexible first; among equally flexible ones that can grow,
                                 // the larger minimum first; rigid ties compare false both ways
                                 // and keep their order.
                                 if (a.flexibility != b.flexibility)
                                     return a.flexibility < b.flexibility;
                                 return a.flexibility > 0 && a.minimum > b.minimum;
                             });
            double budget = spend(remaining, reserved);
            for (std::size_t k = start; k < end; ++k) {
                // The budget left is split evenly over the items not yet served, and each child's
                // actual length is spent, so what one leaves goes to those after it: with 300 and
                // three items, the first is offered 100 and takes 60, then the second is offered
                // 120 of the 240 left.
                double share = std::max(0.0, budget) / double(end - k);
                std::size_t i = items[k].index;
                result.proposals[i] = proposalOn(axis, share, crossProposal);
                result.sizes[i] = kids[i]->measure(result.proposals[i]);
                budget = spend(budget, along(result.sizes[i], axis));
                // Remaining carries into the next group what this group did not use.
                remaining = spend(remaining, along(result.sizes[i], axis));
            }
            start = end;
        }
    }
    // Example: children 50 and 70 long with 16 of gaps, 20 and 30 thick, give a total of 136 along
    // by 30 across.
    double length = gaps, thickness = 0;
    for (std::size_t i : shown) {
        length += along(result.sizes[i], axis);
        thickness = std::max(thickness, across(result.sizes[i], axis));
    }
    result.total = sizeOn(axis, length, thickness);
    return result;
}

// Measuring runs the whole distribution; placement runs it again with the same proposal.
Size StackNode::sizeThatFits(Element& element, const Proposal& proposal) const {
    return distribute(element, proposal).total;
}

// Places children one after another from the frame's start, aligning each across the stack.
void StackNode::placeChildren(Element& element, const Proposal& proposal) const {
    Distribution distribution = distribute(element, proposal);
    const Rect& frame = element.frame;
    double cursor = axis == Axis::horizontal ? frame.x : frame.y;
    const double crossStart = axis == Axis::horizontal ? frame.y : frame.x;
    const double crossLength = across(frame.size(), axis);
    for (std::size_t i = 0; i < element.children.size(); ++i) {
        auto& child = element.children[i];
        if (child->isEmptyView()) {
            Point at = axis == Axis::horizontal ? Point{cursor, crossStart} : Point{crossStart, cursor};
            // An empty view gets a zero-size frame at the cursor, and the cursor does not move,
            // matching the distribution that gave it no room and no gap.
            child->place(Rect(at, {}), distribution.proposals[i]);
            continue;
        }
        Size size = distribution.sizes[i];
        double offset = 0;
        // Slack is negative when a child is thicker than the frame; centring or trailing alignment
        // then shifts it before the frame's start. Example: 50 across and a 30-thick child centred
        // gives an offset of 10.
        double slack = crossLength - across(size, axis);
        // Alignment values line up for both stacks: leading/top 0, center 1, trailing/bottom 2.
        if (alignment == 1)
            offset = slack / 2;
        else if (alignment == 2)
            offset = slack;
        Point origin = axis == Axis::horizontal ? Point{cursor, crossStart + offset}
                                                : Point{crossStart + offset, cursor};
        child->place(Rect(origin, size), distribution.proposals[i]);
        // Spacing follows every shown child; the amount added after the last is never used.
        cursor += along(size, axis) + spacing;
    }
}

ZStackNode::ZStackNode(Alignment alignment, std::vector<View> children)
    : alignment(alignment), children(std::move(children)) {
    settlePurity();
}

std::vector<const ViewNode*> ZStackNode::childNodes() const {
    return nodesOf(children);
}

void ZStackNode::resolveChildren(Element& element, Resolver& resolver, const Scope& scope) const {
    for (std::size_t i = 0; i < children.size(); ++i)
        element.children.push_back(resolver.resolve(children[i], scope.child(std::to_string(i))));
}

// Every non-empty child gets the same proposal; the stack is as wide as its widest child and as
// tall as its tallest.
Size ZStackNode::sizeThatFits(Element& element, const Proposal& proposal) const {
    Size result;
    for (auto& child : element.children) {
        if (child->isEmptyView())
            continue;
        Size size = child->measure(proposal);
        result.width = std::max(result.width, size.width);
        result.height = std::max(result.height, size.height);
    }
    return result;
}

// Every child, empty ones included, is measured again with the stack's proposal and aligned in the
// stack's frame, so children overlap.
void ZStackNode::placeChildren(Element& element, const Proposal& proposal) const {
    for (auto& child : element.children) {
        Size size = child->measure(proposal);
        child->place(Rect(alignedOrigin(size, element.frame, alignment), size), proposal);
    }
}

ViewThatFitsNode::ViewThatFitsNode(std::vector<View> options, bool horizontal, bool vertical)
    : options(std::move(options)), horizontal(horizontal), vertical(vertical) {
    settlePurity();
}

std::vector<const ViewNode*> ViewThatFitsNode::childNodes() const {
    return nodesOf(options);
}

// Only the shown option goes into children; standby holds one entry per option, null at the shown
// one. When no option matches, children stays empty and every option is in standby.
void ViewThatFitsNode::resolveChildren(Element& element, Resolver& resolver, const Scope& scope) const {
    // The option chosen last time is there for real; the others are there to be measured only.
    const auto shown = resolver.shownOption(scope.path);
    for (std::size_t i = 0; i < options.size(); ++i) {
        Scope option = scope.child(std::to_string(i));
        if (shown == i) {
            element.children.push_back(resolver.resolve(options[i], option));
            element.standby.push_back(nullptr);
            continue;
        }
        // Marks the option's scope as resolved for measuring only.
        option.standby = true;
        element.standby.push_back(resolver.resolve(options[i], option));
    }
}

// Picks the first option whose ideal size fits on the checked axes, else the last. Example,
// horizontal only, offered width 200: an option of ideal width 250 fails, the next at 180 is
// chosen. Unchecked axes keep the offered length in the ideal proposal.
std::size_t ViewThatFitsNode::choice(Element& element, const Proposal& proposal) const {
    // Each option is asked for its ideal size along the axes that are checked; an axis left open
    // by the proposal takes anything.
    const Proposal ideal{horizontal ? std::nullopt : proposal.width,
                         vertical ? std::nullopt : proposal.height};
    auto within = [](double length, std::optional<double> offered) { return !offered || length <= *offered; };
    // The last option is the fallback and is never measured here; callers return early when there
    // are no options, so options.size() - 1 is not reached with zero.
    for (std::size_t i = 0; i + 1 < options.size(); ++i) {
        Size size = optionElement(element, i).measure(ideal);
        if ((!horizontal || within(size.width, proposal.width)) &&
            (!vertical || within(size.height, proposal.height)))
            return i;
    }
    return options.size() - 1;
}

Size ViewThatFitsNode::sizeThatFits(Element& element, const Proposal& proposal) const {
    if (options.empty())
        return {};
    // The chosen option is measured again with the real proposal, not the ideal one.
    return optionElement(element, choice(element, proposal)).measure(proposal);
}

void ViewThatFitsNode::placeChildren(Element& element, const Proposal& proposal) const {
    if (options.empty())
        return;
    // The choice is recorded on each placement, even when children still holds another option;
    // only children is placed.
    element.chosenOption = choice(element, proposal);
    // The option shown for real: the one chosen, or until the host has resolved that one, the one
    // chosen before.
    if (element.children.empty())
        return;
    Element& child = *element.children.front();
    Size size = child.measure(proposal);
    // The shown option is centred in the frame with its own size.
    child.place(Rect(alignedOrigin(size, element.frame, Alignment::center), size), proposal);
}

void ViewThatFitsNode::appendText(std::vector<std::string>& texts) const {
    // The options say one thing in different shapes: the first one says it.
    if (!options.empty())
        options.front().node()->appendText(texts);
}

// The content is resolved with the modifier's own scope, so it keeps the modifier's identity path.
void ModifierNode::resolveChildren(Element& element, Resolver& resolver, const Scope& scope) const {
    element.children.push_back(resolver.resolve(content, scope));
}

PaddingNode::PaddingNode(View content, EdgeInsets insets) : ModifierNode(std::move(content)), insets(insets) {
    settlePurity();
}

// Insets come off each offered axis: width 100 with 10 leading and 10 trailing offers 80; an open
// axis stays open.
Proposal PaddingNode::inner(const Proposal& proposal) const {
    return {shrunk(proposal.width, insets.leading + insets.trailing),
            shrunk(proposal.height, insets.top + insets.bottom)};
}

Size PaddingNode::sizeThatFits(Element& element, const Proposal& proposal) const {
    Size size = element.children.front()->measure(inner(proposal));
    // A child of 80 by 20 with insets of 10 on every side gives 100 by 40; negative insets cannot
    // make the size negative.
    return {std::max(0.0, size.width + insets.leading + insets.trailing),
            std::max(0.0, size.height + insets.top + insets.bottom)};
}

void PaddingNode::placeChildren(Element& element, const Proposal& proposal) const {
    auto& child = element.children.front();
    Proposal offered = inner(proposal);
    Size size = child->measure(offered);
    // The child gets its measured size, not the frame's, offset by the leading and top insets.
    child->place({element.frame.x + insets.leading, element.frame.y + insets.top, size.width, size.height},
                 offered);
}

FrameNode::FrameNode(View content, std::optional<double> width, std::optional<double> height,
                     Alignment alignment)
    : ModifierNode(std::move(content)), width(width), height(height), alignment(alignment) {
    settlePurity();
}

// A set length replaces the offer on its axis; an unset one passes the offer through.
Proposal FrameNode::inner(const Proposal& proposal) const {
    return {width ? width : proposal.width, height ? height : proposal.height};
}

Size FrameNode::sizeThatFits(Element& element, const Proposal& proposal) const {
    // With both lengths set, the child is not measured at all.
    if (width && height)
        return {*width, *height};
    Size size = element.children.front()->measure(inner(proposal));
    // Width 120 set over a child 30 high gives 120 by 30.
    return {width.value_or(size.width), height.value_or(size.height)};
}

void FrameNode::placeChildren(Element& element, const Proposal& proposal) const {
    auto& child = element.children.front();
    Proposal offered = inner(proposal);
    Size size = child->measure(offered);
    child->place(Rect(alignedOrigin(size, element.frame, alignment), size), offered);
}

FlexFrameNode::FlexFrameNode(View content, FrameLimits limits, Alignment alignment)
    : ModifierNode(std::move(content)), limits(limits), alignment(alignment) {
    settlePurity();
}

namespace {

// Uses the offer, else the ideal; with neither the axis stays open. The maximum is applied before
// the minimum, so the minimum wins when they conflict. Offered 500 with maximum 300 gives 300; no
// offer, ideal 50 and minimum 100 give 100.
std::optional<double> clampedProposal(std::optional<double> offered, std::optional<double> minimum,
                                      std::optional<double> ideal, std::optional<double> maximum) {
    std::optional<double> value = offered ? offered : ideal;
    if (!value)
        return std::nullopt;
    double result = *value;
    if (maximum)
        result = std::min(result, *maximum);
    if (minimum)
        result = std::max(result, *minimum);
    return result;
}

// The frame hugs its content, but within its limits it takes what it is offered: a minimum keeps it
// from being smaller, a maximum lets it grow to the offer.
double flexLength(double content, std::optional<double> offered, std::optional<double> minimum,
                  std::optional<double> maximum) {
    // Content 40 offered 200 with minimum 100 and maximum 300: the minimum step gives max(100,
    // min(40, 200)) = 100, the maximum step gives min(300, max(100, 200)) = 200, so the frame
    // grows to the offer.
    if (!minimum && !maximum)
        return content;
    double reference = offered.value_or(content);
    double result = content;
    if (minimum)
        result = std::max(*minimum, std::min(result, reference));
    if (maximum)
        result = std::min(*maximum, std::max(result, reference));
    return result;
}

} // namespace

// Each axis of the offer is clamped to the limits, or taken from the ideal length when the axis is
// open.
Proposal FlexFrameNode::inner(const Proposal& proposal) const {
    return {clampedProposal(proposal.width, limits.minWidth, limits.idealWidth, limits.maxWidth),
            clampedProposal(proposal.height, limits.minHeight, limits.idealHeight, limits.maxHeight)};
}

Size FlexFrameNode::sizeThatFits(Element& element, const Proposal& proposal) const {
    Proposal offered = inner(proposal);
    Size size = element.children.front()->measure(offered);
    // The limits are applied to the child's size against the clamped offer, not the one the frame
    // received.
    return {flexLength(size.width, offered.width, limits.minWidth, limits.maxWidth),
            flexLength(size.height, offered.height, limits.minHeight, limits.maxHeight)};
}

void FlexFrameNode::placeChildren(Element& element, const Proposal& proposal) const {
    auto& child = element.children.front();
    Proposal offered = inner(proposal);
    Size size = child->measure(offered);
    child->place(Rect(alignedOrigin(size, element.frame, alignment), size), offered);
}

FixedSizeNode::FixedSizeNode(View content, bool horizontal, bool vertical)
    : ModifierNode(std::move(content)), horizontal(horizontal), vertical(vertical) {
    settlePurity();
}

// A fixed axis is opened, so the child takes its ideal length there even if that exceeds the
// frame; it is centred either way.
Proposal FixedSizeNode::inner(const Proposal& proposal) const {
    return {horizontal ? std::nullopt : proposal.width, vertical ? std::nullopt : proposal.height};
}

Size FixedSizeNode::sizeThatFits(Element& element, const Proposal& proposal) const {
    return element.children.front()->measure(inner(proposal));
}

void FixedSizeNode::placeChildren(Element& element, const Proposal& proposal) const {
    auto& child = element.children.front();
    Proposal offered = inner(proposal);
    Size size = child->measure(offered);
    child->place(Rect(alignedOrigin(size, element.frame, Alignment::center), size), offered);
}

DecorationNode::DecorationNode(View content, View decoration, Alignment alignment, bool behind)
    : content(std::move(content)), decoration(std::move(decoration)), alignment(alignment), behind(behind) {
    settlePurity();
}

std::vector<const ViewNode*> DecorationNode::childNodes() const {
    return {content.node().get(), decoration.node().get()};
}

void DecorationNode::resolveChildren(Element& element, Resolver& resolver, const Scope& scope) const {
    // The content keeps the scope's path; the decoration is named background or overlay, so
    // switching sides gives it a new identity.
    element.children.push_back(resolver.resolve(content, scope));
    element.children.push_back(resolver.resolve(decoration, scope.child(behind ? "background" : "overlay")));
}

Size DecorationNode::sizeThatFits(Element& element, const Proposal& proposal) const {
    // Only the content sets the size; the decoration never changes it.
    return element.children[0]->measure(proposal);
}

void DecorationNode::placeChildren(Element& element, const Proposal& proposal) const {
    auto& main = element.children[0];
    auto& extra = element.children[1];
    Size size = main->measure(proposal);
    main->place(Rect(element.frame.origin(), size), proposal);
    // The decoration is offered exactly the content's size and aligned in the content's rectangle.
    Proposal offered = Proposal::exactly(size);
    Size extraSize = extra->measure(offered);
    extra->place(Rect(alignedOrigin(extraSize, Rect(element.frame.origin(), size), alignment), extraSize),
                 offered);
}

// Behind puts the decoration first, so the content is drawn over it.
std::vector<Element*> DecorationNode::drawOrder(const Element& element) const {
    Element* main = element.children[0].get();
    Element* extra = element.children[1].get();
    if (behind)
        return {extra, main};
    return {main, extra};
}

TransformNode::TransformNode(View content, Kind kind, double a, double b, UnitPoint anchor)
    : ModifierNode(std::move(content)), kind(kind), a(a), b(b), anchor(anchor) {
    settlePurity();
}

// An offset translates by a and b and ignores the anchor. Scale (a on both axes) and rotation (by
// a) are built between a translation by minus the anchor point and one back, so they are centred
// on it: a frame at 0,0 sized 100 by 50 with a centre anchor centres them on 50,25.
std::optional<AffineTransform> TransformNode::childTransform(const Element& element) const {
    if (kind == Kind::offset)
        return AffineTransform::translation(a, b);
    double x = element.frame.x + anchor.x * element.frame.width;
    double y = element.frame.y + anchor.y * element.frame.height;
    AffineTransform effect =
        kind == Kind::scale ? AffineTransform::scale(a, a) : AffineTransform::rotation(a);
    return AffineTransform::translation(-x, -y).concatenating(effect).concatenating(
        AffineTransform::translation(x, y));
}

GroupEffectNode::GroupEffectNode(View content, Kind kind, Parameters parameters)
    : ModifierNode(std::move(content)), kind(kind), parameters(parameters) {
    settlePurity();
}

// Opacity at or below zero draws nothing and at or above one draws without a group; otherwise the
// content is drawn in a group ended at that opacity. Shadow, blur and group always draw through a
// group.
void GroupEffectNode::draw(const Element& element, DrawContext& context) const {
    Painter& painter = context.painter;
    if (kind == Kind::opacity) {
        if (parameters.opacity <= 0)
            return;
        if (parameters.opacity >= 1) {
            ViewNode::draw(element, context);
            return;
        }
    }
    painter.beginGroup();
    ViewNode::draw(element, context);
    switch (kind) {
    case Kind::opacity:
        painter.endGroup(parameters.opacity);
        break;
    case Kind::shadow:
        painter.endGroupWithShadow(parameters.color, parameters.radius, parameters.offset);
        break;
    case Kind::blur:
        painter.endGroupBlurred(parameters.radius);
        break;
    case Kind::group:
        painter.endGroup(1);
        break;
    }
}

MaskNode::MaskNode(View content, View mask) : content(std::move(content)), maskView(std::move(mask)) {
    settlePurity();
}

std::vector<const ViewNode*> MaskNode::childNodes() const {
    return {content.node().get(), maskView.node().get()};
}

void MaskNode::resolveChildren(Element& element, Resolver& resolver, const Scope& scope) const {
    element.children.push_back(resolver.resolve(content, scope));
    element.children.push_back(resolver.resolve(maskView, scope.child("mask")));
}

// The mask is offered the content's size but centred in the element's frame.
void MaskNode::placeChildren(Element& element, const Proposal& proposal) const {
    auto& main = element.children[0];
    Size size = main->measure(proposal);
    main->place(Rect(element.frame.origin(), size), proposal);
    Proposal offered = Proposal::exactly(size);
    Size maskSize = element.children[1]->measure(offered);
    element.children[1]->place(Rect(alignedOrigin(maskSize, element.frame, Alignment::center), maskSize),
                               offered);
}

// Lists only the content; draw below renders the mask itself inside the mask group.
std::vector<Element*> MaskNode::drawOrder(const Element& element) const {
    return {element.children[0].get()};
}

// The mask is drawn first to form the mask, then the content inside it.
void MaskNode::draw(const Element& element, DrawContext& context) const {
    Painter& painter = context.painter;
    painter.beginMask();
    drawElement(*element.children[1], context);
    painter.endMaskBeginContent();
    drawElement(*element.children[0], context);
    painter.endMasked();
}

EnvironmentNode::EnvironmentNode(View content, std::function<void(Environment&)> change, bool keepsLayout)
    : ModifierNode(std::move(content)), change(std::move(change)) {
    settlePurity(keepsLayout);
}

// The change is made on a copy, so it reaches only this subtree; the content's element is
// returned, and the modifier has none of its own.
std::unique_ptr<Element> EnvironmentNode::resolve(Resolver& resolver, const Scope& scope) const {
    auto environment = std::make_shared<Environment>(*scope.environment);
    if (change)
        change(*environment);
    Scope inner = scope;
    inner.environment = std::move(environment);
    return resolver.resolve(content, inner);
}

AttributeNode::AttributeNode(View content, std::function<void(ElementAttributes&)> apply)
    : ModifierNode(std::move(content)), apply(std::move(apply)) {
    settlePurity();
}

// The attributes are applied to the content's element after it is resolved; the modifier adds no
// element.
std::unique_ptr<Element> AttributeNode::resolve(Resolver& resolver, const Scope& scope) const {
    auto element = resolver.resolve(content, scope);
    apply(element->attributes);
    return element;
}

ShortcutNode::ShortcutNode(View content, KeyEquivalent key)
    : ModifierNode(std::move(content)), key(std::move(key)) {
    settlePurity();
}

// Descendants see the key through the scope; the element itself takes it only when it is a control
// or has a tap and carries no shortcut yet, so one set further in is kept.
std::unique_ptr<Element> ShortcutNode::resolve(Resolver& resolver, const Scope& scope) const {
    Scope inner = scope;
    inner.shortcut = key;
    auto element = resolver.resolve(content, inner);
    if (!element->attributes.shortcut && (element->attributes.control || element->attributes.tap))
        element->attributes.shortcut = key;
    return element;
}

IdNode::IdNode(View content, std::string id) : ModifierNode(std::move(content)), id(std::move(id)) {
    settlePurity();
}

// The id is appended to the path as /#id, so identity follows the id rather than the position; a
// new id gives a new identity.
std::unique_ptr<Element> IdNode::resolve(Resolver& resolver, const Scope& scope) const {
    Scope inner = scope;
    inner.path += "/#" + id;
    return resolver.resolve(content, inner);
}

EnvironmentReaderNode::EnvironmentReaderNode(std::function<View(const Environment&)> build)
    : build(std::move(build)) {
    // What it makes depends on more than the layout side of the environment.
    settlePurity(false);
}

// The builder runs on every resolve with the scope's environment; without one an empty View is
// resolved.
std::unique_ptr<Element> EnvironmentReaderNode::resolve(Resolver& resolver, const Scope& scope) const {
    View made = build ? build(*scope.environment) : View();
    return resolver.resolve(made, scope);
}

// Wraps the view so the given function edits its element's attributes when it is resolved.
View withAttributes(const View& view, std::function<void(ElementAttributes&)> apply) {
    return View(std::make_shared<AttributeNode>(view, std::move(apply)));
}

} // namespace viewkit
