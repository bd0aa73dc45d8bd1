/*
 * Renders controls through a HostingView at backing scale 2 and either checks pixels or saves an
 * image. The first test renders small views and compares one device pixel against an expected
 * colour, turning points into pixels by doubling. The second builds one panel per appearance: a
 * grid whose rows come from sheetRows, with each cell drawn by renderCell in one of five states
 * that real pointer and key events put the control into, followed by a grouped form. It then
 * paints the light and dark panels side by side and writes them as a PNG into a SheetFolder.
 */
#include <gtest/gtest.h>

#include "Tests/ViewKit/PixelTesting.hpp"
#include "Tests/ViewKit/SheetFolder.hpp"
#include "Tests/ViewKit/ViewTestSupport.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Views/Button.hpp"
#include "ViewKit/Views/Form.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Views/Picker.hpp"
#include "ViewKit/Views/Toggle.hpp"

namespace viewkit {
namespace {

using viewtest::pointerEvent;

// The same value is the light half of the dynamic tint in renderCell and renderPanel, so the
// single-view cases and the sheet share one accent.
const Color jade = Color::hex(0x07875E);

// Each render gets a fresh VirtualRunLoop and host, so nothing carries over from one case to the
// next. viewtest::environment(2, dark) sets backing scale 2, which makes every point two device
// pixels. The background is passed to HostingView::render as given; with nullopt none is supplied.
Image renderAt2x(std::function<View()> build, bool dark = false,
                 std::optional<Color> background = std::nullopt) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    HostingView host(loop, std::move(build), viewtest::environment(2, dark));
    return host.render(background);
}

// Each case is built in its own host. The test reads the single device pixel under the case's
// point and compares it with sameColor, using the case name as the failure message.
TEST(ControlsDrawing, ExactColoursAndHairlines) {
    struct Case {
        const char* name;
        std::function<View()> view;
        bool dark;
        Point at; // in points
        Color expected;
    };
    // The two divider cases share a 1-point frame, which is two device rows tall. y 0.25 doubles
    // to row 0, where the hairline is drawn; y 0.75 doubles to row 1, which is just below it and
    // must stay white.
    const Case cases[] = {
        // A divider is one device pixel of the separator colour: black at 0.1 over white.
        {"divider row",
         [] { return VStack(HorizontalAlignment::center, 0, {Divider()}).frame(40, 1); },
         false,
         {20, 0.25},
         Color::white(0.9)},
        {"under the divider",
         [] { return VStack(HorizontalAlignment::center, 0, {Divider()}).frame(40, 1); },
         false,
         {20, 0.75},
         Color::white(1)},
        {"window background, light",
         [] { return ShapeView(Rectangle(), SemanticColor::windowBackground).frame(10, 10); },
         false,
         {5, 5},
         Color::hex(0xECECEC)},
        {"window background, dark",
         [] { return ShapeView(Rectangle(), SemanticColor::windowBackground).frame(10, 10); },
         true,
         {5, 5},
         Color::hex(0x323232)},
        // The switch's track takes the tint when on; the knob sits at the trailing end.
        {"switch on, track",
         [] { return Toggle("s", true, {}, ToggleStyle::switchStyle(), ControlSize::mini).tint(jade); },
         false,
         {5, 7.5},
         jade},
        {"switch on, knob",
         [] { return Toggle("s", true, {}, ToggleStyle::switchStyle(), ControlSize::mini).tint(jade); },
         false,
         {18.5, 7.5},
         Color::white(1)},
        // The selected segment is filled with the tint.
        {"selected segment",
         [] {
             // The 120-point frame holds two segments. x 62 lies just past the middle, inside the
             // second segment, which is index 1 and the one selected.
             return SegmentedPicker("p", {"One", "Two"}, 1, {}).frame(120, std::nullopt).tint(jade);
         },
         false,
         {62, 3},
         jade},
        // Text on the accent: white on the light jade, black on the bright dark-appearance jade.
        {"text on accent, light",
         [] { return ShapeView(Rectangle(), SemanticColor::textOnAccent).frame(4, 4).tint(jade); },
         false,
         {2, 2},
         Color::white(1)},
        {"text on accent, dark",
         [] {
             return ShapeView(Rectangle(), SemanticColor::textOnAccent)
                 .frame(4, 4)
                 .tint(Color::hex(0x3DD087));
         },
         true,
         {2, 2},
         Color::white(0)},
        {"primary label, dark",
         [] { return ShapeView(Rectangle(), SemanticColor::primary).frame(4, 4); },
         true,
         {2, 2},
         Color::white(1, 0.85)},
    };
    // The first render flattens the view onto opaque white. For a colour that is not opaque, white
    // would already be mixed in, so such cases are rendered again with no background and the raw
    // pixel is compared. For example, "primary label, dark" expects white at alpha 0.85.
    for (const auto& c : cases) {
        Image image = renderAt2x(c.view, c.dark, Color::white(1));
        if (c.expected.alpha < 1) {
            image = renderAt2x(c.view, c.dark);
        }
        // Points are doubled and truncated: the knob point {18.5, 7.5} reads pixel (37, 15).
        EXPECT_TRUE(sameColor(image.pixel(int(c.at.x * 2), int(c.at.y * 2)), c.expected)) << c.name;
    }
}

// One control in one state: hovered, pressed or focused through real pointer and key events.
enum class State { normal, hover, pressed, focused, disabled };

// Renders one control in one state at scale 2 with the light/dark tint. The control is padded by 6
// so a focus ring or bezel has room. The event target is the centre of the first accessibility
// element that is neither a group nor static text, which skips labels and containers. If there is
// none, the target falls back to the centre of the host's frame, or to the origin when the frame
// is zero-width.
Image renderCell(const std::function<View(bool disabled)>& control, State state, bool dark) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    Environment environment = viewtest::environment(2, dark);
    environment.tint = Style::dynamic(Color::hex(0x07875E), Color::hex(0x3DD087));
    HostingView host(
        loop, [&] { return control(state == State::disabled).padding(6); }, environment);
    auto elements = host.accessibilityElements();
    Point target =
        host.frameSize().width > 0 ? Point{host.frameSize().width / 2, host.frameSize().height / 2} : Point{};
    for (const auto& element : elements)
        if (element.role != AccessibilityRole::group && element.role != AccessibilityRole::staticText) {
            target = element.frame.center();
            break;
        }
    switch (state) {
    case State::hover:
        // Hover is a single move onto the target, with no click.
        host.mouseEvent(pointerEvent(EventType::mouseMoved, target));
        break;
    case State::pressed:
        // The move comes first so the control is hovered, as under a real pointer, before the
        // down. No up follows, so the render catches the control while it is still held.
        host.mouseEvent(pointerEvent(EventType::mouseMoved, target));
        host.mouseEvent(pointerEvent(EventType::leftMouseDown, target));
        break;
    case State::focused:
        // With nothing focused, one Tab moves focus to the first focusable control;
        // KeyboardMovesFocusPressesAndFindsShortcuts shows this order.
        host.keyEvent(viewtest::keyEvent(KeyCode::tab, "\t"));
        break;
    case State::normal:
    case State::disabled:
        break;
    }
    return host.render();
}

// One row of the sheet. control builds the view with the disabled flag that renderCell passes for
// the Disabled column. When pointerStates is false, renderPanel leaves the Hover and Pressed cells
// blank.
struct SheetRow {
    std::string name;
    std::function<View(bool disabled)> control;
    /// Pointer states the control has no look for are left empty.
    bool pointerStates = true;
};

// noop is a generic lambda, so the same value serves as a callback taking a bool (toggles) or an
// int (pickers). The lambdas capture it by copy. Only the Divider row ignores the disabled flag
// and turns pointerStates off.
std::vector<SheetRow> sheetRows() {
    auto noop = [](auto) {};
    return {
        {"Switch, mini, off",
         [=](bool off) {
             return Toggle("Switch", false, noop, ToggleStyle::switchStyle(), ControlSize::mini)
                 .disabled(off);
         }},
        {"Switch, mini, on",
         [=](bool off) {
             return Toggle("Switch", true, noop, ToggleStyle::switchStyle(), ControlSize::mini).disabled(off);
         }},
        {"Switch, regular, on",
         [=](bool off) {
             return Toggle("Switch", true, noop, ToggleStyle::switchStyle(), ControlSize::regular)
                 .disabled(off);
         }},
        {"Segmented, first",
         [=](bool off) {
             // The three "Segmented" rows differ only in the selected index, 0, 1 and 2, at a
             // fixed width of 176, so each segment is shown selected once.
             return SegmentedPicker("Idle", {"1 min", "2 min", "5 min"}, 0, noop)
                 .frame(176, std::nullopt)
                 .disabled(off);
         }},
        {"Segmented, second",
         [=](bool off) {
             return SegmentedPicker("Idle", {"1 min", "2 min", "5 min"}, 1, noop)
                 .frame(176, std::nullopt)
                 .disabled(off);
         }},
        {"Segmented, third",
         [=](bool off) {
             return SegmentedPicker("Idle", {"1 min", "2 min", "5 min"}, 2, noop)
                 .frame(176, std::nullopt)
                 .disabled(off);
         }},
        {"Segmented, stretched",
         [=](bool off) {
             return SegmentedPicker("Exit", {"Click", "Move the mouse"}, 1, noop)
                 .frame(210, std::nullopt)
                 .disabled(off);
         }},
        {"Menu picker",
         [=](bool off) {
             // The menu picker has no fixed width, so it takes its own size inside the 230-point
             // column.
             return MenuPicker("Theme", {"Auto", "Light", "Dark"}, 0, noop).disabled(off);
         }},
        {"Push button", [](bool off) { return Button("Check for Updates…", [] {}).disabled(off); }},
        {"Push button, small",
         [](bool off) { return Button("Remove", [] {}).controlSize(ControlSize::small).disabled(off); }},
        {"Default button",
         [](bool off) {
             return Button("Open System Settings", [] {})
                 .keyboardShortcut(KeyEquivalent::defaultAction())
                 .disabled(off);
         }},
        {"Link button",
         [](bool off) {
             return Button(
                        "Open Login Items", [] {}, ButtonStyle::link())
                 .font(Font::style(TextStyle::subheadline))
                 .disabled(off);
         }},
        {"Divider",
         [](bool) {
             return VStack(HorizontalAlignment::center, 6, {Text("Above"), Divider(), Text("Below")})
                 .frame(120, std::nullopt);
         },
         false},
    };
}

// Stacks a title over a secondary subheadline note, leading-aligned and 1 point apart; sampleForm
// uses it as a row label.
View twoLine(const std::string& title, const std::string& note) {
    return VStack(
        HorizontalAlignment::leading, 1,
        {Text(title),
         Text(note).font(Font::style(TextStyle::subheadline)).foregroundStyle(SemanticColor::secondary)});
}

// The first section has no header (nullopt) and the second has one. The rows mix LabeledContent
// with a picker or buttons and switchRow toggles, so the grouped form shows each kind of row.
View sampleForm() {
    auto noop = [](auto) {};
    return Form({
        FormSection{
            std::nullopt,
            {LabeledContent(
                 twoLine("Turn off after", "Counts from when you turn it on."),
                 MenuPicker("Turn off after", {"Never", "2 hours", "4 hours", "8 hours"}, 0, noop)),
             Toggle(twoLine("Keep screen on while locked",
                            "When off, the screen turns off at the lock screen; the Mac stays awake."),
                    true, noop, ToggleStyle::switchRow(), ControlSize::mini)}},
        FormSection{
            "With lid closed",
            {LabeledContent(Text("Ends after"),
                            MenuPicker("Ends after", {"Never", "1 hour", "2 hours"}, 1, noop)),
             Toggle("Dim screen with lid closed", false, noop, ToggleStyle::switchRow(), ControlSize::mini),
             LabeledContent(Text("Lid mode permission"),
                            HStack(VerticalAlignment::center, 10.0,
                                   {Text("Installed").foregroundStyle(SemanticColor::secondary),
                                    Button("Remove", [] {})}))}},
    });
}

// Builds one appearance's panel. A header row holds an empty 150-point label cell and then the
// five state titles. Each sheet row holds its label and five 230-point cells, and is 44 points
// tall. Below the grid sit a headline and the sample form, tinted 460 points wide. The whole panel
// is padded by 24 and rendered at 2x on the window-background colours that
// ExactColoursAndHairlines checks.
Image renderPanel(bool dark) {
    const std::vector<std::pair<std::string, State>> columns = {{"Normal", State::normal},
                                                                {"Hover", State::hover},
                                                                {"Pressed", State::pressed},
                                                                {"Focused", State::focused},
                                                                {"Disabled", State::disabled}};
    const double labelWidth = 150, columnWidth = 230;
    std::vector<View> lines;
    std::vector<View> header{Text("").frame(labelWidth, std::nullopt)};
    for (const auto& [title, state] : columns)
        header.push_back(
            Text(title).foregroundStyle(SemanticColor::secondary).frame(columnWidth, std::nullopt));
    lines.push_back(HStack(VerticalAlignment::center, 0.0, std::move(header)));
    for (const auto& row : sheetRows()) {
        std::vector<View> cells{Text(row.name).frame(labelWidth, std::nullopt, Alignment::leading)};
        for (const auto& [title, state] : columns) {
            bool pointer = state == State::hover || state == State::pressed;
            // A blank cell of the column width keeps later columns in line where the row has no
            // pointer look.
            if (pointer && !row.pointerStates) {
                cells.push_back(View().frame(columnWidth, std::nullopt));
                continue;
            }
            // Every cell is rendered by renderCell in its own host and run loop, so hover, press
            // or focus in one cell cannot reach another. The result is shown as an image.
            cells.push_back(ImageView(renderCell(row.control, state, dark)).frame(columnWidth, std::nullopt));
        }
        lines.push_back(HStack(VerticalAlignment::center, 0.0, std::move(cells)).frame(std::nullopt, 44));
    }
    View grid = VStack(HorizontalAlignment::leading, 0, std::move(lines));
    View panel = VStack(HorizontalAlignment::leading, 16,
                        {Text(dark ? "Dark" : "Light").font(Font::style(TextStyle::headline)), grid,
                         Text("Grouped form").font(Font::style(TextStyle::headline)),
                         sampleForm()
                             .frame(460, std::nullopt)
                             .tint(Style::dynamic(Color::hex(0x07875E), Color::hex(0x3DD087)))})
                     .padding(24);
    // The build lambda holds the finished panel by copy and returns it on each build.
    return renderAt2x([panel] { return panel; }, dark, dark ? Color::hex(0x323232) : Color::hex(0xECECEC));
}

// Renders both panels and places light at x 0 and dark to its right in one scale-2 image. The
// sheet is as tall as the taller panel, and the dark fill shows under the shorter one.
TEST(ControlsSheet, EveryControlInEveryStateLightAndDark) {
    Image light = renderPanel(false);
    Image dark = renderPanel(true);
    ASSERT_TRUE(light.isValid());
    ASSERT_TRUE(dark.isValid());
    Size size{light.size().width + dark.size().width, std::max(light.size().height, dark.size().height)};
    Image sheet = Image::make(size, 2);
    {
        // The painter lives only inside this block, which ends before writePNG reads the image.
        Painter painter(sheet);
        painter.fillRect(Rect({0, 0}, size), Color::hex(0x323232));
        painter.drawImage(light, Rect({0, 0}, light.size()));
        painter.drawImage(dark, Rect({light.size().width, 0}, dark.size()));
    }
    SheetFolder folder;
    // An empty optional from writePNG is the passing result.
    EXPECT_EQ(sheet.writePNG(folder.path / "controls-sheet.png"), std::nullopt);
}

} // namespace
} // namespace viewkit
