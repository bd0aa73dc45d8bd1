/*
 * Implements the leaf view nodes: text, shape, canvas, image, spacer and divider. Each answers
 * sizeThatFits for a proposal, draws into its element's frame with its element's environment, and
 * hit-tests. Text measures with the environment's text system and wraps only when offered less
 * than its one-line width. placeChildren stores the finished text layout on the element for draw.
 * Drawn sizes and the divider's line are snapped to device pixels using the element's scale.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Graphics/TextSystem.hpp"
#include "ViewKit/Views/Nodes.hpp"

namespace viewkit {
namespace {

// Sizes of drawn content round up to whole device pixels, so nothing is cut by a fraction.
double ceilToPixel(double value, double scale) {
    // Example: scale 2 and 10.3 give ceil(20.6) / 2 = 10.5. The epsilon keeps 10.5 from becoming
    // 11 when 21 comes out as 21.0000001.
    return std::ceil(value * scale - 1e-6) / scale;
}

// Shapes and canvases take what they are offered; asked for their ideal size they are 10 points.
Size flexibleSize(const Proposal& proposal) {
    return proposal.replacingUnspecified({10, 10});
}

} // namespace

TextNode::TextNode(std::vector<TextSpan> spans) : spans(std::move(spans)) {
    settlePurity();
}

TextSpec TextNode::spec(const Environment& environment, std::optional<double> width) const {
    TextSpec spec;
    spec.font = environment.font;
    spec.alignment = environment.multilineTextAlignment;
    spec.width = width;
    spec.runs.reserve(spans.size());
    for (const auto& span : spans) {
        std::optional<Color> color;
        // Spans without a style get no colour.
        if (span.style)
            color = span.style->color(environment);
        spec.runs.push_back({span.text, color, span.weight});
    }
    return spec;
}

Size TextNode::sizeThatFits(Element& element, const Proposal& proposal) const {
    const Environment& environment = *element.environment;
    // Without a text system the size is zero, no layout is stored and draw does nothing.
    if (!environment.textSystem)
        return {};
    double scale = element.scale();
    Size ideal = environment.textSystem->measure(spec(environment, std::nullopt));
    Size rounded{ceilToPixel(ideal.width, scale), ceilToPixel(ideal.height, scale)};
    // Unspecified width or room enough: the rounded one-line size, e.g. 80.2 at scale 2 gives 80.5
    // for an offer of 100.
    if (!proposal.width || rounded.width <= *proposal.width)
        return rounded;
    // Narrower than one line: wrap, growing in height and never wider than offered (unless a single
    // glyph is).
    double width = std::max(*proposal.width, 1.0);
    Size wrapped = environment.textSystem->measure(spec(environment, width));
    // When the wrapped text fits, max gives the offered width, which caps the pixel rounding:
    // wrapped 59.8 in 60 at scale 2 stays 60. A wider glyph, 60.2, is kept unrounded.
    return {std::min(ceilToPixel(wrapped.width, scale), std::max(width, wrapped.width)),
            ceilToPixel(wrapped.height, scale)};
}

void TextNode::placeChildren(Element& element, const Proposal& proposal) const {
    const Environment& environment = *element.environment;
    if (!environment.textSystem)
        return;
    Size ideal = environment.textSystem->measure(spec(environment, std::nullopt));
    double scale = element.scale();
    std::optional<double> width;
    // Same wrap decision as sizeThatFits, so the stored layout matches the measured size; the two
    // must change together.
    if (proposal.width && ceilToPixel(ideal.width, scale) > *proposal.width)
        width = std::max(*proposal.width, 1.0);
    element.textLayout = environment.textSystem->layout(spec(environment, width));
}

void TextNode::draw(const Element& element, DrawContext& context) const {
    if (!element.textLayout)
        return;
    const Environment& environment = *element.environment;
    context.painter.drawText(*element.textLayout, element.frame.origin(),
                             environment.foreground.color(environment));
}

bool TextNode::hitsContent(const Element& element, Point point) const {
    return element.frame.contains(point);
}

// One string per text node, its spans joined without separators.
void TextNode::appendText(std::vector<std::string>& texts) const {
    std::string text;
    for (const auto& span : spans)
        text += span.text;
    texts.push_back(std::move(text));
}

ShapeNode::ShapeNode(ShapeFn shape, Style style, Mode mode, StrokeStyle stroke)
    : shape(std::move(shape)), style(std::move(style)), mode(mode), stroke(stroke) {
    settlePurity();
}

Size ShapeNode::sizeThatFits(Element&, const Proposal& proposal) const {
    return flexibleSize(proposal);
}

void ShapeNode::draw(const Element& element, DrawContext& context) const {
    if (!shape)
        return;
    // The shape is built for the current frame on every draw and hit test.
    Path path = shape(element.frame);
    Fill fill = style.fill(*element.environment, element.frame);
    switch (mode) {
    case Mode::fill:
        context.painter.fill(path, fill);
        break;
    case Mode::stroke:
        context.painter.stroke(path, fill, stroke);
        break;
    // Only the stroke's line width applies here.
    case Mode::strokeBorder:
        context.painter.strokeInside(path, fill, stroke.lineWidth);
        break;
    }
}

bool ShapeNode::hitsContent(const Element& element, Point point) const {
    // Path containment, so transparent corners of a rounded shape miss, unlike the frame tests of
    // the other nodes.
    return shape && pathContains(shape(element.frame), point);
}

CanvasNode::CanvasNode(std::function<void(Painter&, Rect, const Environment&)> paint)
    : paint(std::move(paint)) {
    settlePurity();
}

Size CanvasNode::sizeThatFits(Element&, const Proposal& proposal) const {
    return flexibleSize(proposal);
}

void CanvasNode::draw(const Element& element, DrawContext& context) const {
    if (!paint)
        return;
    // The painter's state is restored after paint, so the canvas's changes do not reach later
    // drawing.
    auto saved = context.painter.saved();
    paint(context.painter, element.frame, *element.environment);
}

bool CanvasNode::hitsContent(const Element& element, Point point) const {
    return element.frame.contains(point);
}

ImageNode::ImageNode(Image image, bool resizable, bool isTemplate)
    : image(std::move(image)), resizable(resizable), isTemplate(isTemplate) {
    settlePurity();
}

Size ImageNode::sizeThatFits(Element&, const Proposal& proposal) const {
    Size own = image.size();
    // A fixed image ignores the proposal. A resizable one fills what it is offered but keeps its
    // own length where the offer is unspecified or infinite: an offer of infinite by 30 for a 16
    // by 16 image gives 16 by 30.
    if (!resizable)
        return own;
    Size offered = proposal.replacingUnspecified(own);
    return {std::isinf(offered.width) ? own.width : offered.width,
            std::isinf(offered.height) ? own.height : offered.height};
}

void ImageNode::draw(const Element& element, DrawContext& context) const {
    if (!image.isValid())
        return;
    const Environment& environment = *element.environment;
    // Template images take the foreground colour.
    if (isTemplate)
        context.painter.drawImageTinted(image, element.frame, environment.foreground.color(environment));
    else
        context.painter.drawImage(image, element.frame);
}

bool ImageNode::hitsContent(const Element& element, Point point) const {
    return element.frame.contains(point);
}

SpacerNode::SpacerNode(std::optional<double> minLength) : minLength(minLength) {
    settlePurity();
}

Size SpacerNode::sizeThatFits(Element& element, const Proposal& proposal) const {
    // Inside a stack the least length defaults to defaultSpacing, elsewhere to 0. A spacer grows
    // along its stack's axis and takes no room across it; outside a stack it grows on both.
    double least = minLength.value_or(element.stackAxis ? defaultSpacing : 0);
    auto along = [least](std::optional<double> offered) {
        return offered ? std::max(*offered, least) : least;
    };
    if (element.stackAxis == Axis::horizontal)
        return {along(proposal.width), 0};
    if (element.stackAxis == Axis::vertical)
        return {0, along(proposal.height)};
    return {along(proposal.width), along(proposal.height)};
}

Size DividerNode::sizeThatFits(Element& element, const Proposal& proposal) const {
    if (element.stackAxis == Axis::horizontal)
        return {1, proposal.height.value_or(0)};
    return {proposal.width.value_or(0), 1};
}

void DividerNode::draw(const Element& element, DrawContext& context) const {
    // One device pixel thick at any scale, in the middle of its one point.
    double scale = element.scale();
    const Rect& frame = element.frame;
    Color color = element.environment->color(SemanticColor::separator);
    if (element.stackAxis == Axis::horizontal) {
        // Example: width 1 at scale 3 gives floor(1) / 3, a one-third point line in the middle
        // pixel; at scale 2 the line sits at x itself.
        double x = frame.x + std::floor((frame.width * scale - 1) / 2) / scale;
        context.painter.fillRect({x, frame.y, 1 / scale, frame.height}, color);
    } else {
        double y = frame.y + std::floor((frame.height * scale - 1) / 2) / scale;
        context.painter.fillRect({frame.x, y, frame.width, 1 / scale}, color);
    }
}

} // namespace viewkit
