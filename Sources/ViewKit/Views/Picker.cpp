/*
 * Builds two pickers from a list of labels: a row of segments and a pop-up button. SegmentedPicker
 * makes one Control per label through segment, each painting its own state with drawSegment over a
 * shared track, then wraps the row in attributes so it acts as one focusable radio group steered
 * by the arrow keys. MenuPicker makes a single Control whose menu carries the labels, the
 * selection and the callback, and whose body shows the selected label beside a chevron box drawn
 * by drawChevronBox. Both only report a choice through `set`; `selected` is captured when the view
 * is built, so the new selection appears once the caller builds the view again with it.
 */
#include "ViewKit/Views/Picker.hpp"

#include <algorithm>

#include "ViewKit/Views/Control.hpp"
#include "ViewKit/Views/Nodes.hpp"

namespace viewkit {
namespace {

// Black in a light appearance and white in a dark one, at the given alpha, so each faint fill
// below reads on either background; alpha 0.08 gives a black at 8% in light.
Color segmentInk(const Environment& environment, double alpha) {
    return Color::white(environment.dark ? 1 : 0, alpha);
}

// The state a segment is painted in, copied by value into its canvas so the drawing does not
// depend on the configuration outliving it.
struct SegmentLook {
    bool selected = false;
    bool pressed = false;
    bool hovered = false;
    /// A hairline at the leading edge, between two segments that are not selected.
    bool separator = false;
    // Replaced by the control size's corner radius when segment builds the look.
    double radius = 6;
};

// A selected segment returns after its fill, so it never gets a hover tint or a separator.
void drawSegment(Painter& painter, Rect rect, const Environment& environment, SegmentLook look) {
    Path shape;
    shape.addRoundedRect(rect, look.radius);
    if (look.selected) {
        // A disabled selected segment loses the accent and shows only a faint ink.
        Color fill =
            environment.enabled ? environment.color(SemanticColor::accent) : segmentInk(environment, 0.16);
        painter.fill(shape, fill);
        // Pressing darkens the accent with a 12% black layer rather than changing the fill colour.
        if (look.pressed)
            painter.fill(shape, Color::white(0, 0.12));
        return;
    }
    if (look.pressed)
        painter.fill(shape, segmentInk(environment, 0.08));
    else if (look.hovered)
        painter.fill(shape, segmentInk(environment, 0.035));
    // The hairline is one device pixel wide and inset from both ends: at scale 2 it is 0.5 points;
    // a 22-point segment gets an inset of 5 and a 12-point line, a 16-point one an inset of 4 and
    // an 8-point line.
    if (look.separator) {
        double pixel = 1 / painter.scale();
        double inset = std::min(5.0, rect.height / 4);
        painter.fillRect({rect.x, rect.y + inset, pixel, rect.height - 2 * inset},
                         segmentInk(environment, 0.12));
    }
}

// The corner radius and chevron sizes scale with the height: a 16-point box has radius 4 and unit
// 1, so each chevron is 5 wide, its tip 3.9 from the centre, with 2.8 between the two.
void drawChevronBox(Painter& painter, Rect rect, const Environment& environment) {
    Path box;
    box.addRoundedRect(rect, rect.height / 4);
    painter.fill(box, environment.enabled ? environment.color(SemanticColor::accent)
                                          : segmentInk(environment, 0.2));
    const double unit = rect.height / 16;
    const Point center = rect.center();
    Path chevrons;
    chevrons.moveTo({center.x - 2.5 * unit, center.y - 1.4 * unit});
    chevrons.lineTo({center.x, center.y - 3.9 * unit});
    chevrons.lineTo({center.x + 2.5 * unit, center.y - 1.4 * unit});
    chevrons.moveTo({center.x - 2.5 * unit, center.y + 1.4 * unit});
    chevrons.lineTo({center.x, center.y + 3.9 * unit});
    chevrons.lineTo({center.x + 2.5 * unit, center.y + 1.4 * unit});
    // A disabled box has a faint ink fill, so the chevrons fall back to a near-opaque white.
    Color mark = environment.enabled ? environment.color(SemanticColor::textOnAccent) : Color::white(1, 0.9);
    painter.stroke(chevrons, mark, StrokeStyle{1.5 * unit, LineCap::round, LineJoin::round});
}

// Clicking the segment that is already selected calls nothing. A segment shows a separator only
// when neither it nor its left neighbour is selected: with selected 1 of four, segment 3 alone has
// one, since 0 is the first, 1 is selected and 2 sits next to it.
View segment(const std::string& label, int index, int selected, std::function<void(int)> set) {
    ControlDefinition definition;
    definition.label = Text(label);
    definition.action = [set, index, selected] {
        if (set && index != selected)
            set(index);
    };
    definition.role = AccessibilityRole::radioButton;
    definition.traits = Traits{.button = true, .selected = index == selected};
    definition.accessibilityLabel = label;
    // Segments stay out of the focus loop; the whole group takes focus in SegmentedPicker.
    definition.focusable = false;
    definition.body = [index, selected](const ButtonConfiguration& configuration) {
        ControlMetrics metrics = ControlMetrics::of(configuration.environment.controlSize);
        SegmentLook look{index == selected, configuration.isPressed, configuration.isHovered,
                         index > 0 && index != selected && index - 1 != selected, metrics.cornerRadius};
        Style text = look.selected && configuration.isEnabled ? Style(SemanticColor::textOnAccent)
                                                              : Style(SemanticColor::primary);
        // fixedSize keeps the label on one line, the infinite maximum width lets segments share
        // the offered width, and the rectangular content shape makes the whole segment clickable,
        // not only the glyphs.
        return configuration.label.font(Font::system(metrics.fontSize))
            .foregroundStyle(text)
            .fixedSize()
            .padding(EdgeInsets{0, metrics.horizontalPadding - 2, 0, metrics.horizontalPadding - 2})
            .frame(FrameLimits{.maxWidth = infinity, .minHeight = metrics.height})
            .background(Canvas([look](Painter& painter, Rect rect, const Environment& environment) {
                drawSegment(painter, rect, environment, look);
            }))
            .contentShape(Rectangle());
    };
    return Control(std::move(definition));
}

} // namespace

// A `selected` outside the labels leaves every segment unselected and reports an empty
// accessibility value.
View SegmentedPicker(std::string title, std::vector<std::string> labels, int selected,
                     std::function<void(int)> set) {
    const int count = int(labels.size());
    std::vector<View> segments;
    for (int i = 0; i < count; ++i)
        segments.push_back(segment(labels[std::size_t(i)], i, selected, set));
    // No spacing between segments, so their rounded fills and hairlines sit edge to edge on a
    // single rounded track behind the row.
    View track = HStack(VerticalAlignment::center, 0.0, std::move(segments))
                     .background(Canvas([](Painter& painter, Rect rect, const Environment& environment) {
                         Path track;
                         track.addRoundedRect(rect, ControlMetrics::of(environment.controlSize).cornerRadius);
                         painter.fill(track, segmentInk(environment, environment.dark ? 0.1 : 0.06));
                     }));
    std::string value = selected >= 0 && selected < count ? labels[std::size_t(selected)] : std::string();
    return withAttributes(track, [title, value, selected, count, set](ElementAttributes& attributes) {
        ControlBehaviour behaviour;
        // The control takes focus as a whole; the arrow keys move the selection.
        behaviour.keyHandler = [selected, count, set](const Event& event) {
            int step = event.keyCode == KeyCode::leftArrow    ? -1
                       : event.keyCode == KeyCode::rightArrow ? 1
                                                              : 0;
            if (step == 0)
                return false;
            int next = selected + step;
            if (next >= 0 && next < count && set)
                set(next);
            return true;
        };
        attributes.control = behaviour;
        attributes.role = AccessibilityRole::radioGroup;
        attributes.label = title;
        attributes.value = value;
        // The segments' own radio-button elements stay reachable as children of the group.
        attributes.children = AccessibilityChildren::contain;
        attributes.focusShape = [](Rect rect) {
            Path path;
            // The focus ring's corner follows the control's height: 6 for heights of 22 or more, 5
            // below.
            path.addRoundedRect(rect, rect.height >= 22 ? 6 : 5);
            return path;
        };
    });
}

// A `selected` outside the labels shows an empty title and value.
View MenuPicker(std::string title, std::vector<std::string> labels, int selected,
                std::function<void(int)> set) {
    const int count = int(labels.size());
    std::string current = selected >= 0 && selected < count ? labels[std::size_t(selected)] : std::string();
    ControlDefinition definition;
    definition.label = Text(current);
    definition.role = AccessibilityRole::popUpButton;
    definition.accessibilityLabel = title;
    definition.accessibilityValue = current;
    // The menu opens as the pointer goes down rather than on release.
    definition.actsOnPress = true;
    // The title sits this far in from the bezel's leading edge; the menu puts its item's title there.
    auto titleInset = [](ControlSize size) { return ControlMetrics::of(size).horizontalPadding - 4; };
    // The menu gets the same inset as the title so it can line its chosen item's title up with the
    // button's.
    definition.menu = MenuDefinition{labels, selected, set, titleInset};
    definition.body = [labels, selected, titleInset](const ButtonConfiguration& configuration) {
        ControlMetrics metrics = ControlMetrics::of(configuration.environment.controlSize);
        // Every label is laid out, the chosen one shown, so the button is as wide as the widest.
        std::vector<View> titles;
        // Every title is laid out in a leading-aligned stack and all but the selected one are made
        // transparent, so the width does not change with the selection.
        for (std::size_t i = 0; i < labels.size(); ++i)
            titles.push_back(Text(labels[i]).opacity(int(i) == selected ? 1 : 0));
        const double inset = 3;
        // The chevron box is square and 3 points inside the bezel top and bottom: a 22-point
        // control gives a 16-point box.
        const double box = metrics.height - 2 * inset;
        const bool pressed = configuration.isPressed;
        // The trailing padding of 3 keeps the box as far from the bezel's trailing edge as from
        // its top and bottom.
        return HStack(VerticalAlignment::center, 0.0,
                      {ZStack(Alignment::leading, std::move(titles))
                           .font(Font::system(metrics.fontSize))
                           .foregroundStyle(SemanticColor::primary)
                           .fixedSize()
                           .padding(EdgeInsets{0, titleInset(configuration.environment.controlSize), 0, 6}),
                       Canvas([](Painter& painter, Rect rect, const Environment& environment) {
                           drawChevronBox(painter, rect, environment);
                       }).frame(box, box)})
            .padding(EdgeInsets{0, 0, 0, inset})
            .frame(FrameLimits{.minHeight = metrics.height})
            .background(
                Canvas([metrics, pressed](Painter& painter, Rect rect, const Environment& environment) {
                    drawBezel(painter, rect, metrics.cornerRadius, environment, pressed, false);
                }))
            .contentShape(RoundedRect(metrics.cornerRadius));
    };
    return Control(std::move(definition));
}

} // namespace viewkit
