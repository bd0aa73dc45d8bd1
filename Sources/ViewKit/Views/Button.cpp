/*
 * Makes buttons as generic controls. Button fills a ControlDefinition, and Control wraps it in a
 * ControlNode. On each resolve, ControlNode reads the pointer and focus state stored for its scope
 * path, builds a ButtonConfiguration, and resolves the style's body as its only child. It then
 * copies the definition's action, role and focus shape into the element's attributes. The bordered
 * styles draw their bezel with drawBezel, sized by ControlMetrics and coloured by BezelColors.
 */
#include "ViewKit/Views/Button.hpp"

#include <memory>
#include <vector>

#include "ViewKit/Views/Control.hpp"
#include "ViewKit/Views/Nodes.hpp"

namespace viewkit {
namespace {

class ControlNode final : public ViewNode {
public:
    explicit ControlNode(ControlDefinition definition) : definition(std::move(definition)) {
        // Button sets layoutIsStable false only for custom styles.
        settlePurity(this->definition.layoutIsStable);
    }

    std::unique_ptr<Element> resolve(Resolver& resolver, const Scope& scope) const override {
        auto element = ViewNode::resolve(resolver, scope);
        Resolver::ControlState state = resolver.controlState(scope.path);
        std::shared_ptr<const Environment> environment = scope.environment;
        const bool enabled = environment->enabled;
        // The scope's environment is const and shared, so the focus flag goes into a copy; the
        // copy is made only when focus is new, and otherwise the same pointer is passed on.
        if (state.focused && enabled && !environment->isFocused) {
            auto focused = std::make_shared<Environment>(*environment);
            focused->isFocused = true;
            environment = std::move(focused);
        }
        // Every state flag is masked by enabled, so a disabled button never shows as pressed,
        // hovered or focused. It is the default button when its shortcut equals the default
        // action.
        ButtonConfiguration configuration{definition.label,
                                          state.pressed && enabled,
                                          state.hovered && enabled,
                                          state.focused && enabled,
                                          enabled,
                                          scope.shortcut == KeyEquivalent::defaultAction(),
                                          *environment};
        // Without a body the label is shown as it is.
        View body = definition.body ? definition.body(configuration) : definition.label;
        element->children.push_back(
            resolver.resolve(body, Scope{environment, scope.path + "/body", {}, {}, scope.standby}));

        auto& attributes = element->attributes;
        attributes.control = ControlBehaviour{definition.action, definition.actsOnPress, definition.focusable,
                                              definition.keyHandler, definition.menu};
        attributes.shortcut = scope.shortcut;
        attributes.role = definition.role;
        attributes.traits = definition.traits;
        attributes.label = definition.accessibilityLabel;
        attributes.value = definition.accessibilityValue;
        attributes.focusShape = definition.focusShape;
        return element;
    }

    // Only the label is reported; the body is built anew on each resolve.
    std::vector<const ViewNode*> childNodes() const override { return {definition.label.node().get()}; }

private:
    ControlDefinition definition;
};

// Links take the tint unless the view chose a foreground of its own.
Style linkStyle(const Environment& environment) {
    if (!environment.enabled)
        return SemanticColor::tertiary;
    if (environment.foreground.isSemantic(SemanticColor::primary))
        return SemanticColor::accent;
    return environment.foreground;
}

View borderedBody(const ButtonConfiguration& configuration, bool prominent) {
    const Environment& environment = configuration.environment;
    ControlMetrics metrics = ControlMetrics::of(environment.controlSize);
    // A disabled default or prominent button loses its fill and draws as a plain bordered one.
    const bool filled = (prominent || configuration.isDefault) && configuration.isEnabled;
    const bool pressed = configuration.isPressed;
    Style text = filled ? Style(SemanticColor::textOnAccent) : Style(SemanticColor::primary);
    // The label keeps its ideal size, gets padding on both sides and at least the control height.
    // The bezel canvas behind it and the rounded content shape use the same corner radius.
    return configuration.label.font(Font::system(metrics.fontSize))
        .foregroundStyle(text)
        .fixedSize()
        .padding(EdgeInsets{0, metrics.horizontalPadding, 0, metrics.horizontalPadding})
        .frame(FrameLimits{.minHeight = metrics.height})
        .background(
            Canvas([metrics, pressed, filled](Painter& painter, Rect rect, const Environment& environment) {
                drawBezel(painter, rect, metrics.cornerRadius, environment, pressed, filled);
            }))
        .contentShape(RoundedRect(metrics.cornerRadius));
}

} // namespace

View Control(ControlDefinition definition) {
    return View(std::make_shared<ControlNode>(std::move(definition)));
}

ControlMetrics ControlMetrics::of(ControlSize size) {
    switch (size) {
    case ControlSize::mini:
        return {16, 9, 7, 4, {26, 15}};
    case ControlSize::small:
        return {19, 11, 9, 5, {32, 18}};
    case ControlSize::regular:
        return {22, 13, 12, 6, {38, 22}};
    case ControlSize::large:
        return {28, 13, 14, 7, {44, 26}};
    }
    return of(ControlSize::regular);
}

// Pressing lightens a dark face and darkens a light one.
Color BezelColors::face(const Environment& environment, bool pressed) {
    if (environment.dark)
        return Color::white(1, pressed ? 0.34 : 0.24);
    return pressed ? Color::white(0.9) : Color::white(1);
}

Color BezelColors::border(const Environment& environment) {
    return environment.dark ? Color::white(1, 0.06) : Color::white(0, 0.1);
}

void drawBezel(Painter& painter, Rect rect, double radius, const Environment& environment, bool pressed,
               bool prominent) {
    Path outline;
    outline.addRoundedRect(rect, radius);
    // A disabled bezel's face, shadow and border all go into one outer group, closed with 0.5.
    const bool dim = !environment.enabled;
    if (dim)
        painter.beginGroup();
    // A soft shadow just below the face, as the platform lifts its push buttons. Its group covers the
    // face and the shadow's reach, not the whole window.
    {
        // The clip lasts only for this block, so the border stroked after it is not clipped.
        auto faceOnly = painter.saved();
        painter.clipRect(rect.insetBy(-shadowMargin, -shadowMargin));
        painter.beginGroup();
        Color face =
            prominent ? environment.color(SemanticColor::accent) : BezelColors::face(environment, pressed);
        painter.fill(outline, face);
        // Darkens the tint of a pressed prominent face.
        if (prominent && pressed)
            painter.fill(outline, Color::white(0, 0.15));
        painter.endGroupWithShadow(Color::white(0, environment.dark ? 0.35 : 0.2), 1, {0, 0.5});
    }
    // Stroked after the shadow group, so the border casts no shadow.
    if (!prominent)
        painter.strokeInside(outline, BezelColors::border(environment), 0.5);
    if (dim)
        painter.endGroup(0.5);
}

View ButtonStyle::makeBody(const ButtonConfiguration& configuration) const {
    switch (kind) {
    case Kind::plain:
        // Plain and link styles show the press only by fading; link also makes its whole frame
        // hittable.
        return configuration.label.opacity(configuration.isPressed ? 0.7 : 1);
    case Kind::bordered:
        return borderedBody(configuration, false);
    case Kind::borderedProminent:
        return borderedBody(configuration, true);
    case Kind::link:
        return configuration.label.foregroundStyle(linkStyle(configuration.environment))
            .opacity(configuration.isPressed ? 0.6 : 1)
            .contentShape(Rectangle());
    case Kind::custom:
        // A custom style with an empty body shows the label.
        return body ? body(configuration) : configuration.label;
    }
    return configuration.label;
}

View Button(View label, std::function<void()> action, ButtonStyle style) {
    ControlDefinition definition;
    definition.label = std::move(label);
    definition.action = std::move(action);
    const bool link = style.styleKind() == ButtonStyle::Kind::link;
    // The link style gets the link role and trait; every other style is a button.
    definition.role = link ? AccessibilityRole::link : AccessibilityRole::button;
    definition.traits = link ? Traits{.link = true} : Traits{.button = true};
    definition.layoutIsStable = style.styleKind() != ButtonStyle::Kind::custom;
    // Bordered bodies carry their bezel as their content shape, which the focus ring follows.
    if (style.styleKind() == ButtonStyle::Kind::plain || link)
        definition.focusShape = InsetShape(RoundedRect(3), -1);
    // The style is captured by value, so the definition keeps it for later resolves.
    definition.body = [style](const ButtonConfiguration& configuration) {
        return style.makeBody(configuration);
    };
    return Control(std::move(definition));
}

View Button(std::string title, std::function<void()> action, ButtonStyle style) {
    return Button(Text(std::move(title)), std::move(action), std::move(style));
}

} // namespace viewkit
