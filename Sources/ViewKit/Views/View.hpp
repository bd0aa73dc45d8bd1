#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Geometry.hpp"
#include "ViewKit/Graphics/Font.hpp"
#include "ViewKit/Graphics/Image.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Graphics/TextSpec.hpp"
#include "ViewKit/Views/AccessibilityElement.hpp"
#include "ViewKit/Views/Alignment.hpp"
#include "ViewKit/Views/Environment.hpp"
#include "ViewKit/Views/KeyEquivalent.hpp"
#include "ViewKit/Views/Proposal.hpp"
#include "ViewKit/Views/Shapes.hpp"
#include "ViewKit/Views/Style.hpp"
#include "ViewKit/Views/Transition.hpp"

namespace viewkit {

class ViewNode;

/// How the accessibility elements under a view are presented.
enum class AccessibilityChildren {
    /// One element: the view's own label, value and hint; what is inside is not listed.
    ignore,
    /// An element for the view (a group with its label) and the elements inside listed after it.
    contain,
    /// One element whose label joins the labels inside.
    combine,
};

using Traits = AccessibilityTraits;

/// A piece of text with its own style (a dynamic colour follows the appearance) or weight; none
/// takes the text's.
struct TextSpan {
    std::string text;
    std::optional<Style> style;
    std::optional<FontWeight> weight;

    TextSpan(std::string text, std::optional<Style> style = std::nullopt,
             std::optional<FontWeight> weight = std::nullopt)
        : text(std::move(text)), style(std::move(style)), weight(weight) {}
    TextSpan(const TextRun& run);
};

/// A piece of interface as a value: built afresh from the model whenever it changes, cheap to copy
/// (it shares an immutable node). Modifiers return a new view wrapping this one; the order matters
/// as it reads: `.padding(8).background(...)` puts the background behind the padding too.
class View {
public:
    /// The empty view: it takes no space and no spacing in a stack.
    View();
    explicit View(std::shared_ptr<const ViewNode> node);

    bool isEmpty() const;
    const std::shared_ptr<const ViewNode>& node() const { return root; }

    // Layout
    View padding(EdgeInsets insets) const;
    View padding(double all) const;
    /// Fixed sizes on the axes given; the content is proposed that size and aligned in it.
    View frame(std::optional<double> width, std::optional<double> height,
               Alignment alignment = Alignment::center) const;
    /// Minimum, ideal and maximum sizes; a maximum of `infinity` takes all the space offered.
    View frame(FrameLimits limits, Alignment alignment = Alignment::center) const;
    /// Ideal size on the axes given, whatever the parent offers.
    View fixedSize(bool horizontal = true, bool vertical = true) const;
    /// Behind the view, proposed exactly the view's size.
    View background(View view, Alignment alignment = Alignment::center) const;
    View overlay(View view, Alignment alignment = Alignment::center) const;
    /// A stack gives the space it has left to higher priorities first.
    View layoutPriority(double priority) const;
    /// Reaches out of the safe area (a title bar over a full-size content view) on each side where
    /// the view meets its edge; the views around it keep their places.
    View ignoresSafeArea() const;
    View zIndex(double index) const;

    // Drawing; none of these changes the layout.
    View offset(double dx, double dy) const;
    View opacity(double opacity) const;
    View scaleEffect(double scale, UnitPoint anchor = UnitPoint::center) const;
    View rotationEffect(double radians, UnitPoint anchor = UnitPoint::center) const;
    View shadow(Color color, double radius, double dx, double dy) const;
    View blur(double radius) const;
    /// Draws the view offscreen first, so effects apply to it as one picture.
    View compositingGroup() const;
    /// Shows the view where the mask (laid out in the view's frame) is opaque.
    View mask(View mask) const;
    View clipShape(ShapeFn shape) const;

    // Environment
    View environment(std::function<void(Environment&)> change) const;
    View disabled(bool disabled) const;
    View tint(Style tint) const;
    View foregroundStyle(Style style) const;
    View font(Font font) const;
    View controlSize(ControlSize size) const;
    View multilineTextAlignment(TextAlignment alignment) const;

    // Input
    /// The area that takes the pointer: the shape in the view's frame instead of its drawn content.
    View contentShape(ShapeFn shape) const;
    /// False lets the pointer pass through the view and everything in it.
    View allowsHitTesting(bool allows) const;
    /// Called with true when the pointer enters the view and false when it leaves.
    View onHover(std::function<void(bool)> action) const;
    View onTapGesture(std::function<void()> action) const;
    /// On a button: the key that presses it from anywhere in the window.
    View keyboardShortcut(KeyEquivalent key) const;
    /// Whether Tab stops at the controls in this view.
    View focusable(bool focusable) const;
    /// The control draws its keyboard focus itself (it reads `isFocused`); no ring is drawn for it.
    View focusEffectDisabled(bool disabled = true) const;

    // Identity and lifecycle
    /// An explicit identity: a view with a new id is a new view (it appears; the old one disappears).
    View id(std::string id) const;
    View onAppear(std::function<void()> action) const;
    View onDisappear(std::function<void()> action) const;
    View transition(Transition transition) const;
    /// Something in the view moves until this run-loop time: the host draws frames until then.
    View animating(double untilTime) const;

    // Accessibility
    View help(std::string text) const;
    View accessibilityLabel(std::string label) const;
    View accessibilityValue(std::string value) const;
    View accessibilityHint(std::string hint) const;
    View accessibilityHidden(bool hidden = true) const;
    View accessibilityElement(AccessibilityChildren children) const;
    View accessibilityAddTraits(Traits traits) const;

private:
    std::shared_ptr<const ViewNode> root;
};

View Text(std::string text);
View Text(std::vector<TextRun> runs);
View Text(std::vector<TextSpan> spans);
View VStack(HorizontalAlignment alignment, double spacing, std::vector<View> children);
/// Spacing none is the default spacing of 8 points.
View HStack(VerticalAlignment alignment, std::optional<double> spacing, std::vector<View> children);
View ZStack(Alignment alignment, std::vector<View> children);
/// The first of the options whose ideal size fits the space offered (the last when none does), as the
/// platform's view that fits chooses: along both axes, or along the one given.
View ViewThatFits(std::vector<View> options);
View ViewThatFits(Axis axis, std::vector<View> options);
/// Takes the space a stack has left along its axis; at least `minLength` (8 points by default).
View Spacer(std::optional<double> minLength = std::nullopt);
/// A hairline of one device pixel across the stack it is in (horizontal outside stacks).
View Divider();
View ShapeView(ShapeFn shape, Style fill);
/// A stroke centred on the shape's outline.
View StrokeView(ShapeFn shape, Style style, StrokeStyle stroke);
/// A stroke drawn inside the shape's outline.
View StrokeBorderView(ShapeFn shape, Style style, double lineWidth);
/// Draws with a painter into the rectangle it is given; as flexible as a shape.
View Canvas(std::function<void(Painter&, Rect, const Environment&)> draw);
/// The view that `build` makes from the environment it is placed in (appearance, focus, options),
/// built anew with the tree.
View EnvironmentReader(std::function<View(const Environment&)> build);
/// An image at its own size, or stretched to the space offered when resizable; a template image is
/// drawn in the foreground style.
View ImageView(Image image, bool resizable = false, bool isTemplate = false);

inline constexpr double defaultSpacing = 8;

} // namespace viewkit
