/*
 * Builds a toggle as a switch drawn on a canvas inside a generic control, then hands the label,
 * value, setter and switch to a style that arranges them. switchControl fills a ControlDefinition
 * whose action asks for the other value and whose body sizes a Canvas from the control metrics;
 * drawSwitch paints the track and knob from the environment on each draw. The toggle keeps no
 * state: isOn is captured when the view is built, so a click only calls set, and the switch moves
 * once the caller rebuilds the view with the new value.
 */
#include "ViewKit/Views/Toggle.hpp"

#include "ViewKit/Views/Control.hpp"

namespace viewkit {
namespace {

void drawSwitch(Painter& painter, Rect rect, const Environment& environment, bool on, bool pressed) {
    const bool dim = !environment.enabled;
    // When disabled, the whole switch is drawn into one group and composited at half opacity at
    // the end, so the knob over the track dims as one picture.
    if (dim)
        painter.beginGroup();
    Path track;
    track.addCapsule(rect);
    const bool dark = environment.dark;
    if (on) {
        painter.fill(track, environment.color(SemanticColor::accent));
        if (pressed)
            painter.fill(track, Color::white(0, 0.1));
    } else {
        // The off track is black on light and white on dark, darker when pressed: alpha 0.09 to
        // 0.14 light, 0.15 to 0.22 dark.
        painter.fill(track,
                     Color::white(dark ? 1 : 0, pressed ? (dark ? 0.22 : 0.14) : (dark ? 0.15 : 0.09)));
        painter.strokeInside(track, Color::white(dark ? 1 : 0, dark ? 0.04 : 0.05), 0.5);
    }
    // The knob: a white disc with a soft shadow, at the end the switch points to.
    const double inset = rect.height >= 20 ? 1.5 : 1;
    // For a 22-point track the inset is 1.5 and the knob 19 across; for a 16-point one, inset 1
    // and 14 across.
    const double diameter = rect.height - 2 * inset;
    // On a track at x 0, 38 wide and 22 high, the knob sits at 38 - 1.5 - 19 = 17.5 when on, and
    // at 1.5 when off.
    const double x = on ? rect.maxX() - inset - diameter : rect.x + inset;
    Rect knobRect{x, rect.y + inset, diameter, diameter};
    Path knob;
    knob.addEllipse(knobRect);
    {
        // The shadow's group covers the knob and the shadow's reach, not the whole window.
        auto knobOnly = painter.saved();
        painter.clipRect(knobRect.insetBy(-shadowMargin, -shadowMargin));
        // Only the knob's fill is in the shadowed group, so the shadow follows the disc and not
        // the track.
        painter.beginGroup();
        painter.fill(knob, Color::white(pressed ? 0.94 : 1));
        painter.endGroupWithShadow(Color::white(0, 0.3), 1, {0, 0.5});
    }
    painter.strokeInside(knob, Color::white(0, 0.06), 0.5);
    if (dim)
        painter.endGroup(0.5);
}

View switchControl(View label, bool isOn, std::function<void(bool)> set, std::optional<ControlSize> size) {
    ControlDefinition definition;
    // The label's text is read before the label is moved into the definition on the next line.
    definition.accessibilityLabel = textContent(label);
    definition.label = std::move(label);
    // The action always asks for the opposite of the value captured at build time; with no setter
    // the click does nothing.
    definition.action = [set, isOn] {
        if (set)
            set(!isOn);
    };
    definition.role = AccessibilityRole::toggle;
    definition.traits = Traits{.toggle = true};
    definition.accessibilityValue = isOn ? "on" : "off";
    definition.focusShape = Capsule();
    definition.body = [isOn, size](const ButtonConfiguration& configuration) {
        // An explicit size wins; otherwise the environment's control size picks the track size.
        Size track = ControlMetrics::of(size.value_or(configuration.environment.controlSize)).switchSize;
        const bool pressed = configuration.isPressed;
        return Canvas([isOn, pressed](Painter& painter, Rect rect, const Environment& environment) {
                   drawSwitch(painter, rect, environment, isOn, pressed);
               })
            .frame(track.width, track.height)
            .contentShape(Capsule());
    };
    return Control(std::move(definition));
}

} // namespace

ToggleStyle ToggleStyle::switchStyle() {
    return ToggleStyle([](const ToggleConfiguration& configuration) { return configuration.switchView; });
}

ToggleStyle ToggleStyle::switchRow() {
    return ToggleStyle([](const ToggleConfiguration& configuration) {
        return HStack(VerticalAlignment::center, std::nullopt,
                      {configuration.label, Spacer(12), configuration.switchView});
    });
}

View ToggleStyle::makeBody(const ToggleConfiguration& configuration) const {
    // A style with no body shows the switch alone.
    return body ? body(configuration) : configuration.switchView;
}

View Toggle(View label, bool isOn, std::function<void(bool)> set, ToggleStyle style,
            std::optional<ControlSize> size) {
    // The switch is built from copies of the label and setter before they are moved into the
    // configuration.
    View switchView = switchControl(label, isOn, set, size);
    return style.makeBody({std::move(label), isOn, std::move(set), std::move(switchView)});
}

View Toggle(std::string title, bool isOn, std::function<void(bool)> set, ToggleStyle style,
            std::optional<ControlSize> size) {
    return Toggle(Text(std::move(title)), isOn, std::move(set), std::move(style), size);
}

} // namespace viewkit
