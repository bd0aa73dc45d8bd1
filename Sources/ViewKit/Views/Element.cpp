/*
 * Implements the live tree's shared layout, drawing and text helpers, and the default behaviour of
 * view nodes. An element measures through its own per-layout cache and, for pure nodes, through a
 * size cache the node keeps across rebuilds; placing snaps the frame to device pixels and then
 * lets the node place the children. The default node resolves one element whose children
 * resolveChildren adds, sizes to its first child, centres each child, and draws the children by
 * z-index. drawElement wraps each node's drawing with the insertion transition, the clip and the
 * focus ring, whose outline controlShape finds and appendPath turns into a cairo path.
 */
#include "ViewKit/Views/Element.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "ViewKit/Views/PlatformView.hpp"

namespace viewkit {
namespace {

// Rounds to the nearest device pixel: at scale 2, 10.3 becomes round(20.6) / 2 = 10.5.
double snap(double value, double scale) {
    return std::round(value * scale) / scale;
}

void appendPath(cairo_t* cr, const Path& path) {
    for (const auto& element : path.elements()) {
        const auto& p = element.points;
        switch (element.kind) {
        case Path::Kind::move:
            cairo_move_to(cr, p[0].x, p[0].y);
            break;
        case Path::Kind::line:
            cairo_line_to(cr, p[0].x, p[0].y);
            break;
        // cairo has only cubic curves, so the quadratic from the current point to p[1] with
        // control p[0] is raised exactly to a cubic: each cubic control point lies two thirds of
        // the way from its end toward p[0]. This needs a current point set by an earlier element.
        case Path::Kind::quadCurve: {
            double x0, y0;
            cairo_get_current_point(cr, &x0, &y0);
            cairo_curve_to(cr, x0 + 2.0 / 3 * (p[0].x - x0), y0 + 2.0 / 3 * (p[0].y - y0),
                           p[1].x + 2.0 / 3 * (p[0].x - p[1].x), p[1].y + 2.0 / 3 * (p[0].y - p[1].y), p[1].x,
                           p[1].y);
            break;
        }
        case Path::Kind::curve:
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case Path::Kind::close:
            cairo_close_path(cr);
            break;
        }
    }
}

// The platform's focus ring: the focus colour on a band 3 points wide just outside the control's
// outline, following its corners.
void drawFocusRing(const Element& element, Painter& painter) {
    ShapeFn shape = controlShape(element);
    // Without a shape anywhere down the first-child line, the outline is the frame rounded by 4
    // points.
    Path outline = shape ? shape(element.frame) : [&] {
        Path path;
        path.addRoundedRect(element.frame, 4);
        return path;
    }();
    auto saved = painter.saved();
    cairo_t* cr = painter.context();
    // The clip keeps the even-odd region between the frame grown by 8 and the outline, so only the
    // outer half of the 6-point stroke shows: the 3-point band outside the control.
    Rect outer = element.frame.insetBy(-8, -8);
    cairo_new_path(cr);
    cairo_rectangle(cr, outer.x, outer.y, outer.width, outer.height);
    appendPath(cr, outline);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    // The clip is already taken with the even-odd rule; winding, cairo's default, is put back for
    // what follows.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    painter.stroke(outline, element.environment->color(SemanticColor::keyboardFocusIndicator),
                   StrokeStyle{6, LineCap::round, LineJoin::round});
}

} // namespace

Size Element::measure(const Proposal& proposal) {
    // A linear search over the proposals already asked of this element in this layout.
    for (const auto& [asked, size] : measured)
        if (asked == proposal)
            return size;
    Size size;
    // Pure nodes reuse sizes across rebuilds, keyed by the proposal and the environment's layout
    // values; other nodes measure anew. Either way the result enters this layout's cache.
    if (node->isPure()) {
        if (auto known = node->rememberedSize(*environment, proposal)) {
            size = *known;
        } else {
            size = node->sizeThatFits(*this, proposal);
            node->remember(*environment, proposal, size);
        }
    } else {
        size = node->sizeThatFits(*this, proposal);
    }
    measured.emplace_back(proposal, size);
    return size;
}

void Element::place(Rect rect, const Proposal& proposal) {
    // Origins and sizes on whole device pixels keep edges crisp and sizes as measured.
    double s = scale();
    // Snapped sizes are clamped at zero, so a negative rectangle yields an empty frame.
    frame = {snap(rect.x, s), snap(rect.y, s), std::max(0.0, snap(rect.width, s)),
             std::max(0.0, snap(rect.height, s))};
    // The frame must be set first: placeChildren lays the children out inside element.frame.
    node->placeChildren(*this, proposal);
}

bool Element::isEmptyView() const {
    return node->isEmptyView();
}

// The path is ignored: each call makes a new object from the factory.
std::shared_ptr<PlatformObject> Resolver::platformObject(const std::string&,
                                                         const PlatformViewFactory& factory) {
    return factory.makeObject();
}

std::shared_ptr<PlatformObject> Resolver::measuringObject(const std::string&,
                                                          const PlatformViewFactory& factory) {
    return factory.makeObject();
}

std::unique_ptr<Element> Resolver::resolve(const View& view, const Scope& scope) {
    return view.node()->resolve(*this, scope);
}

std::unique_ptr<Element> ViewNode::resolve(Resolver& resolver, const Scope& scope) const {
    auto element = std::make_unique<Element>();
    element->node = shared_from_this();
    element->environment = scope.environment;
    element->path = scope.path;
    element->stackAxis = scope.stackAxis;
    resolveChildren(*element, resolver, scope);
    return element;
}

Size ViewNode::sizeThatFits(Element& element, const Proposal& proposal) const {
    return element.children.empty() ? Size{} : element.children.front()->measure(proposal);
}

void ViewNode::placeChildren(Element& element, const Proposal& proposal) const {
    for (auto& child : element.children) {
        Size size = child->measure(proposal);
        child->place(Rect(alignedOrigin(size, element.frame, Alignment::center), size), proposal);
    }
}

std::vector<Element*> ViewNode::drawOrder(const Element& element) const {
    std::vector<Element*> order;
    order.reserve(element.children.size());
    for (const auto& child : element.children)
        order.push_back(child.get());
    // The stable sort keeps the children's order among equal z-indices; higher z-indices draw
    // later, over the rest.
    std::stable_sort(order.begin(), order.end(), [](const Element* a, const Element* b) {
        return a->attributes.zIndex < b->attributes.zIndex;
    });
    return order;
}

void ViewNode::draw(const Element& element, DrawContext& context) const {
    // The saved state ends with this call, so the child transform does not reach siblings.
    auto saved = context.painter.saved();
    if (auto transform = childTransform(element))
        context.painter.concat(*transform);
    for (Element* child : drawOrder(element))
        drawElement(*child, context);
}

void ViewNode::appendText(std::vector<std::string>& texts) const {
    for (const ViewNode* child : childNodes())
        if (child)
            child->appendText(texts);
}

std::optional<Size> ViewNode::rememberedSize(const Environment& environment, const Proposal& proposal) const {
    // Only the proposal, font, control size, backing scale and text alignment key an entry; other
    // environment values such as colours do not.
    for (const auto& entry : remembered)
        if (entry.proposal == proposal && entry.font == environment.font &&
            entry.controlSize == environment.controlSize && entry.scale == environment.backingScale &&
            entry.alignment == environment.multilineTextAlignment)
            return entry.size;
    return std::nullopt;
}

void ViewNode::remember(const Environment& environment, const Proposal& proposal, Size size) const {
    // A handful per node covers the proposals a stack makes (smallest, largest, its share).
    constexpr std::size_t capacity = 8;
    // At eight entries the oldest is dropped first. The list is mutable so const nodes can fill
    // it.
    if (remembered.size() >= capacity)
        remembered.erase(remembered.begin());
    remembered.push_back({environment.font, environment.controlSize, environment.backingScale,
                          environment.multilineTextAlignment, proposal, size});
}

void ViewNode::settlePurity(bool ownPurity) {
    // Children must already be settled; a null child makes the node impure.
    pure = ownPurity;
    for (const ViewNode* child : childNodes())
        pure = pure && child && child->isPure();
}

void drawElement(const Element& element, DrawContext& context) {
    // Empty views and elements outside the slice being drawn draw nothing, focus ring included.
    if (element.isEmptyView())
        return;
    if (context.drawsInSlice && !context.drawsInSlice(element))
        return;
    Painter& painter = context.painter;
    auto saved = painter.saved();
    std::optional<double> groupOpacity;
    if (element.attributes.transition && context.insertionEffect) {
        TransitionEffect effect = context.insertionEffect(element);
        // A fully transparent entrance draws nothing.
        if (effect.opacity <= 0)
            return;
        if (effect.dx != 0 || effect.dy != 0)
            painter.translate(effect.dx, effect.dy);
        // Translating to the frame's centre, scaling and translating back scales the element about
        // its centre.
        if (effect.scale != 1) {
            Point center = element.frame.center();
            painter.translate(center.x, center.y);
            painter.scaleBy(effect.scale, effect.scale);
            painter.translate(-center.x, -center.y);
        }
        // A partial opacity draws the children and afterChildren into a group that is composited
        // with that opacity once they are done.
        if (effect.opacity < 1) {
            painter.beginGroup();
            groupOpacity = effect.opacity;
        }
    }
    if (element.attributes.clipShape)
        painter.clip(element.attributes.clipShape(element.frame));
    element.node->draw(element, context);
    if (context.afterChildren)
        context.afterChildren(element, context);
    if (groupOpacity)
        painter.endGroup(*groupOpacity);
    // The ring comes after the group ends, so the entrance's opacity does not fade it; it is drawn
    // only for a control whose path equals the focused one, and only in the slice where the
    // element ends.
    if (element.attributes.control && element.attributes.focusEffect && !context.focusedPath.empty() &&
        element.path == context.focusedPath && (!context.endsInSlice || context.endsInSlice(element)))
        drawFocusRing(element, painter);
}

std::string textContent(const View& view) {
    std::vector<std::string> texts;
    view.node()->appendText(texts);
    std::string joined;
    for (const auto& text : texts) {
        // Empty texts are skipped so no double blanks appear: "A", "", "B" joins to "A B".
        if (text.empty())
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += text;
    }
    return joined;
}

ShapeFn controlShape(const Element& element) {
    // At each step a focus shape wins over a content shape; an empty function comes back when the
    // line ends without either.
    for (const Element* current = &element; current;) {
        if (current->attributes.focusShape)
            return current->attributes.focusShape;
        if (current->attributes.contentShape)
            return current->attributes.contentShape;
        current = current->children.empty() ? nullptr : current->children.front().get();
    }
    return {};
}

Point alignedOrigin(Size inner, const Rect& outer, Alignment alignment) {
    double x = outer.x, y = outer.y;
    switch (alignment.horizontal) {
    case HorizontalAlignment::leading:
        break;
    case HorizontalAlignment::center:
        // Centring 20 points inside x = 0, width 100 gives x = 40; trailing gives 80. An inner
        // size larger than the outer one yields an origin before the outer edge.
        x += (outer.width - inner.width) / 2;
        break;
    case HorizontalAlignment::trailing:
        x += outer.width - inner.width;
        break;
    }
    switch (alignment.vertical) {
    case VerticalAlignment::top:
        break;
    case VerticalAlignment::center:
        y += (outer.height - inner.height) / 2;
        break;
    case VerticalAlignment::bottom:
        y += outer.height - inner.height;
        break;
    }
    return {x, y};
}

} // namespace viewkit
