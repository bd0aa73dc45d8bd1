/*
 * Checks the app's shared controls by hosting each one in a HostingView on a virtual run loop,
 * rendering it over a light grey, and reading back pixels, hover flags, accessibility elements and
 * action counts. The SharedControls fixture builds and lays out a host for each view. over and
 * pixelAt turn expected translucent colours and point positions into what the rendered image
 * holds. The picker test runs through an AppModelWorld so each choice can be followed into the
 * model, the saved settings and the lid queue. The last test asserts nothing and writes a light
 * and dark sheet of every control to an image file.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "Quorvel/UI/CalloutView.hpp"
#include "Quorvel/UI/CloseButton.hpp"
#include "Quorvel/UI/LidBatteryPicker.hpp"
#include "Quorvel/UI/LidHoursPicker.hpp"
#include "Quorvel/UI/MenuRowButton.hpp"
#include "Quorvel/UI/NoticeView.hpp"
#include "Quorvel/UI/ProminentButtonStyle.hpp"
#include "Quorvel/UI/Theme.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"
#include "Tests/ViewKit/PixelTesting.hpp"
#include "Tests/ViewKit/ViewTestSupport.hpp"
#include "ViewKit/Views/Button.hpp"

namespace {

using namespace quorvel;
using namespace viewkit;
using viewtest::click;
using viewtest::down;
using viewtest::element;
using viewtest::keyEvent;
using viewtest::move;
using viewtest::pointerEvent;
using viewtest::up;

// Background that every render in this file draws over; expected translucent colours are blended
// against it with over so the comparisons match the rendered pixels.
const Color lightBackground = Color::hex(0xECECEC);

/// `color` at `alpha` over an opaque background.
Color over(Color color, double alpha, Color background) {
    // Per-channel source-over blend. For example, a channel of 1.0 at alpha 0.4 over 0xEC (about
    // 0.9255) gives 0.4 + 0.5553 = 0.9553. The result is given alpha 1 because the background is
    // opaque.
    auto mix = [alpha](double top, double bottom) { return top * alpha + bottom * (1 - alpha); };
    return {mix(color.red, background.red), mix(color.green, background.green),
            mix(color.blue, background.blue), 1};
}

// Converts layout points to device pixels by the image's scale, truncating, so at scale 2 the
// point (12, 12) reads pixel (24, 24).
Color pixelAt(const Image& image, Point point) {
    return image.pixel(int(point.x * image.scale()), int(point.y * image.scale()));
}

class SharedControls : public ::testing::Test {
protected:
    // Rebuilds at once so that layout, hit-testing and accessibility elements exist before the
    // test sends any event or asks for a fitting size.
    std::unique_ptr<HostingView> host(std::function<View()> root, bool dark = false) {
        auto made = std::make_unique<HostingView>(loop, std::move(root), uitest::environment(dark, 2));
        made->rebuildNow();
        return made;
    }

    // One virtual run loop per test, shared by every host the test makes.
    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
};

TEST_F(SharedControls, ProminentButtonFillsItsCapsuleByStateAndKeepsItsLabelAtFullStrength) {
    const Color jade = Theme::jade.light;
    const Color white = Color::white(1);
    struct Case {
        const char* name;
        bool pressed;
        bool disabled;
        Color fill;
        /// The brightest pixel of the label: the text on its fill.
        Color text;
    };
    // Pressing fades only the fill, to 0.85 over the background, and leaves the label pure white.
    // Disabling fades both fill and label to 0.4.
    const std::vector<Case> cases{
        {"resting", false, false, jade, white},
        {"pressed: the fill at 0.85, the text as it was", true, false, over(jade, 0.85, lightBackground),
         white},
        {"disabled: everything at 0.4", false, true, over(jade, 0.4, lightBackground),
         over(white, 0.4, lightBackground)},
    };
    for (const auto& c : cases) {
        int actions = 0;
        auto view = host([&] {
            return Button(
                       "Continue", [&] { ++actions; }, ProminentButtonStyle())
                .disabled(c.disabled)
                .padding(4);
        });
        // The fitting size includes the 4-point padding, so the capsule starts 4 points in from
        // each edge.
        Size size = view->fittingSize();
        const Point middle{size.width / 2, size.height / 2};
        // The pointer is moved in first and then held down through the render, so the image shows
        // the pressed look.
        if (c.pressed) {
            move(*view, middle);
            down(*view, middle);
        }
        Image image = view->render(lightBackground);
        // In the leading padding, halfway down: the capsule's fill and nothing else.
        EXPECT_TRUE(sameColor(pixelAt(image, {4 + 8, middle.y}), c.fill)) << c.name;
        // Starts from transparent black so that any pixel with a larger channel sum replaces it.
        // The scan skips 16 points at each side (the 4-point padding plus the 12-point label
        // inset) and covers every row, so only the label's area is searched.
        Color brightest = Color::white(0);
        for (int x = int(image.scale() * 16); x < int(image.scale() * (size.width - 16)); ++x)
            for (int y = 0; y < image.pixelHeight(); ++y)
                if (Color p = image.pixel(x, y);
                    p.red + p.green + p.blue > brightest.red + brightest.green + brightest.blue)
                    brightest = p;
        // The 3/255 tolerance allows for antialiasing in the glyphs' brightest pixel.
        EXPECT_TRUE(sameColor(brightest, c.text, 3 / 255.0)) << c.name;
        // The release ends the pressed case's held press. The following click adds the one action
        // every enabled case gets, so the totals are 1 resting, 2 pressed and 0 disabled.
        up(*view, middle);
        click(*view, middle);
        // A press held for the picture ends in an action of its own.
        EXPECT_EQ(actions, c.disabled ? 0 : c.pressed ? 2 : 1) << c.name;
    }
}

TEST_F(SharedControls, ProminentButtonIsAtLeast24HighAndTakesClicksInItsCapsuleOnly) {
    int actions = 0;
    auto view = host([&] {
        return Button(
                   "X", [&] { ++actions; }, ProminentButtonStyle())
            .fixedSize();
    });
    // With fixedSize the button takes its ideal size, and the one-letter label shows that the
    // height never falls below 24.
    Size size = view->fittingSize();
    EXPECT_EQ(size.height, 24);
    // The label's own width plus 12 points on each side.
    auto label = host([] { return Text("X").fixedSize(); });
    // The width is the label's plus 24, which is 12 points of inset per side. The lower bound
    // keeps even a one-letter capsule no narrower than it is tall.
    EXPECT_EQ(size.width, label->fittingSize().width + 24);
    EXPECT_GE(size.width, 24);

    struct Case {
        const char* name;
        Point point;
        int actions;
    };
    // (3, 12) sits on the midline inside the round end, while (1, 1) lies in the corner that a
    // radius-12 end leaves uncovered, so hits follow the capsule shape and not its bounding
    // rectangle.
    const std::vector<Case> cases{
        {"the leading padding, halfway down", {3, 12}, 1},
        {"the top-leading corner, outside the round end", {1, 1}, 0},
        {"the centre", {size.width / 2, 12}, 1},
    };
    for (const auto& c : cases) {
        // Reset for each case because every click goes to the same counter captured by the
        // button's closure.
        actions = 0;
        click(*view, c.point);
        EXPECT_EQ(actions, c.actions) << c.name;
    }
}

TEST_F(SharedControls, MenuRowsLightOneAtATimeAndActOnTheirWholeRectangle) {
    std::vector<std::string> log;
    auto settingsHover = std::make_shared<HoverState>();
    auto quitHover = std::make_shared<HoverState>();
    auto view = host([&] {
        // Two rows stacked with no spacing in a 200-point frame. Only the first row has a keyboard
        // shortcut, and each row has its own HoverState so the lighting of each row can be read
        // separately.
        return VStack(HorizontalAlignment::center, 0,
                      {MenuRowButton{"Settings\u2026", "\u2318,", [&] { log.push_back("settings"); },
                                     settingsHover}
                           .body()
                           .keyboardShortcut(KeyEquivalent::command(",")),
                       MenuRowButton{"Quit Quorvel", "", [&] { log.push_back("quit"); }, quitHover}.body()})
            .frame(200, std::nullopt);
    });
    // The empty hint keeps the row's height.
    EXPECT_EQ(view->fittingSize(), (Size{200, 48}));
    // Each row is 24 high, so the second spans y 24 to 48. The step points at y 12, 30 and 60
    // therefore fall in the first row, in the second row and below both.
    EXPECT_EQ(element(*view, "Settings\u2026").frame, (Rect{0, 0, 200, 24}));

    struct Step {
        const char* name;
        Point pointer;
        bool settingsLit, quitLit;
    };
    const std::vector<Step> steps{
        {"over the first row's spacer", {100, 12}, true, false},
        {"straight into the second row", {100, 30}, false, true},
        {"out of both", {100, 60}, false, false},
    };
    // The pointer goes straight from one row into the next, so one row lighting must coincide with
    // the other going dark.
    for (const auto& step : steps) {
        move(*view, step.pointer);
        EXPECT_EQ(settingsHover->on, step.settingsLit) << step.name;
        EXPECT_EQ(quitHover->on, step.quitLit) << step.name;
    }

    // The fill under the pointer is the primary colour at 0.08, in the row's leading padding.
    move(*view, {100, 30});
    Image image = view->render(lightBackground);
    // Only the hovered second row is tinted: black at 0.85 × 0.08 = 0.068 over 0.9255 gives about
    // 0.8626 per channel. The first row, no longer hovered, shows plain background.
    EXPECT_TRUE(sameColor(pixelAt(image, {4, 36}), over(Color::white(0), 0.85 * 0.08, lightBackground)));
    EXPECT_TRUE(sameColor(pixelAt(image, {4, 12}), lightBackground));

    // Three triggers reach the actions: a click in the first row's spacer, the Command-comma key
    // event, and a click near the second row's bottom-leading corner. Together they show that the
    // whole row rectangle takes clicks and that the shortcut reaches the first row.
    click(*view, {150, 12}); // the spacer between title and hint
    view->keyEvent(keyEvent(KeyCode::comma, ",", Modifiers{.command = true}));
    click(*view, {2, 46});
    EXPECT_EQ(log, (std::vector<std::string>{"settings", "settings", "quit"}));
}

TEST_F(SharedControls, CloseButtonSpeaksAndShowsItsLabelAndLightsUnderThePointer) {
    int closes = 0;
    auto hover = std::make_shared<HoverState>();
    auto view = host([&] { return CloseButton{"Dismiss the notice", [&] { ++closes; }, hover}.body(); });
    EXPECT_EQ(view->fittingSize(), (Size{24, 24}));
    // The element is found by its label, and its help carries the same text, so one string serves
    // as both the spoken name and the tooltip.
    AccessibilityElement close = element(*view, "Dismiss the notice");
    EXPECT_EQ(close.role, AccessibilityRole::button);
    EXPECT_EQ(close.help, "Dismiss the notice");

    Image resting = view->render(lightBackground);
    move(*view, {12, 12});
    EXPECT_TRUE(hover->on);
    Image lit = view->render(lightBackground);
    // Near the leading edge the resting button shows plain background and the hovered one shows
    // the same 0.068 black tint as a lit menu row.
    EXPECT_TRUE(sameColor(pixelAt(resting, {2, 12}), lightBackground));
    EXPECT_TRUE(sameColor(pixelAt(lit, {2, 12}), over(Color::white(0), 0.85 * 0.08, lightBackground)));
    // The glyph in the secondary text colour at its centre.
    EXPECT_TRUE(
        sameColor(pixelAt(resting, {12, 12}), over(Color::white(0), 0.62, lightBackground), 4 / 255.0));

    // Triggers the button through its accessibility label instead of the pointer. The result
    // reports whether a matching element was found.
    EXPECT_TRUE(view->press("Dismiss the notice"));
    EXPECT_EQ(closes, 1);
    // A point outside the 24-point square clears the hover flag.
    move(*view, {40, 40});
    EXPECT_FALSE(hover->on);
}

TEST(LidPickers, OptionTextsAndChoicesReachTheModel) {
    // Zero reads as Never, one is singular and larger values are plural. Battery floors are shown
    // as percentages.
    EXPECT_EQ(LidHoursPicker::optionText(0), "Never");
    EXPECT_EQ(LidHoursPicker::optionText(1), "1 hour");
    EXPECT_EQ(LidHoursPicker::optionText(8), "8 hours");
    EXPECT_EQ(LidBatteryPicker::optionText(10), "10%");

    // Settings are written before the model is made, so the hours picker starts from a saved value
    // of 2.
    fixtures::AppModelWorld world;
    AppSettings saved;
    saved.lidTimerHours = 2;
    world.writeSettings(saved);
    auto model = world.make();
    HostingView view(
        world.loop,
        [&] {
            return VStack(HorizontalAlignment::leading, 8,
                          {LidHoursPicker{model}.body(), LidBatteryPicker{model}.body()});
        },
        uitest::environment());
    view.rebuildNow();

    // Presses a pop-up button by its title and returns whatever menu that press left pending;
    // chooseMenuItem then picks from that menu.
    auto menuFor = [&](const std::string& title) {
        EXPECT_TRUE(view.press(title)) << title;
        return view.pendingMenu();
    };
    auto hours = menuFor("Ends after");
    ASSERT_TRUE(hours);
    EXPECT_EQ(hours->items, (std::vector<std::string>{"Never", "1 hour", "2 hours", "4 hours", "8 hours"}));
    // selected is an index: "2 hours" is the third item, at index 2.
    EXPECT_EQ(hours->selected, 2);
    EXPECT_TRUE(view.chooseMenuItem("Never"));
    EXPECT_EQ(model->settings->lidTimerHours, 0);
    // The choice reaches both the model and the saved settings.
    EXPECT_EQ(world.savedSettings()["lidTimerHours"], 0);
    EXPECT_EQ(menuFor("Ends after")->selected, 0);
    EXPECT_TRUE(view.chooseMenuItem("1 hour"));
    EXPECT_EQ(model->settings->lidTimerHours, 1);

    auto battery = menuFor("Sleep at battery");
    ASSERT_TRUE(battery);
    EXPECT_EQ(battery->items, (std::vector<std::string>{"10%", "20%", "50%"}));
    // The battery floor was never written, so it is the settings default, shown as "20%" at index
    // 1.
    EXPECT_EQ(battery->selected, 1);
    EXPECT_TRUE(view.chooseMenuItem("50%"));
    EXPECT_EQ(model->settings->lidBatteryFloor, 50);
    // Runs the work the 50% choice queued, so the baseline taken below already includes its save
    // and its lid-queue entry.
    world.settle();

    // The floor already set: nothing saved, but lid mode hears it again.
    auto before = world.savedSettings();
    // Choosing the current floor again must save nothing but must still queue exactly one more
    // lid-mode entry.
    std::size_t queued = world.lidQueue->pendingCount();
    menuFor("Sleep at battery");
    EXPECT_TRUE(view.chooseMenuItem("50%"));
    EXPECT_EQ(world.savedSettings(), before);
    EXPECT_EQ(world.lidQueue->pendingCount(), queued + 1);
    // The titles name the pop-up buttons for accessibility; each shows its value.
    std::vector<std::pair<std::string, std::string>> named;
    // Collects pop-up buttons in accessibility order as title and value pairs: "1 hour" after the
    // second hours choice, and "50%" after the battery choice.
    for (const auto& element : view.accessibilityElements())
        if (element.role == AccessibilityRole::popUpButton)
            named.emplace_back(element.label, element.value);
    EXPECT_EQ(named, (std::vector<std::pair<std::string, std::string>>{{"Ends after", "1 hour"},
                                                                       {"Sleep at battery", "50%"}}));
}

// The shared controls in their states, light and dark, at the popover's width.
TEST(SharedControlsSheet, EveryControlInBothAppearances) {
    fixtures::AppModelWorld world;
    auto model = world.make();
    // Hover flags are pinned on and off directly, so lit and unlit looks render without any
    // pointer events.
    auto lit = std::make_shared<HoverState>();
    lit->on = true;
    auto unlit = std::make_shared<HoverState>();
    using Action = Presentation::Action;
    const std::string accessText = "Quorvel needs \u201cAccessibility\u201d to move the cursor.";
    auto sheet = [&] {
        std::vector<View> rows{
            HStack(VerticalAlignment::center, 8.0,
                   {Button(
                        "Continue", [] {}, ProminentButtonStyle()),
                    Button(
                        "Continue", [] {}, ProminentButtonStyle())
                        .disabled(true),
                    Button(
                        "X", [] {}, ProminentButtonStyle()),
                    CloseButton{"Close", [] {}, unlit}.body(), CloseButton{"Close", [] {}, lit}.body()}),
            VStack(HorizontalAlignment::center, 0,
                   {MenuRowButton{"Settings\u2026", "\u2318,", [] {}, lit}.body(),
                    MenuRowButton{"Quit Quorvel", "\u2318Q", [] {}, unlit}.body()}),
            NoticeView{"Couldn\u2019t open the page. Visit quorvel.example in your browser.",
                       "Dismiss the notice",
                       [] {},
                       unlit,
                       {}}
                .body(),
            CalloutView{{true, "Couldn\u2019t keep your Mac awake",
                         "Something went wrong. Restart Quorvel, or see the log for details.",
                         Action::openSettings},
                        false,
                        {},
                        {},
                        {}}
                .body(),
            CalloutView{{false, "Movement couldn\u2019t be confirmed", accessText, Action::openSettings},
                        false,
                        {},
                        {},
                        {}}
                .body(),
            CalloutView{{false, "Movement couldn\u2019t be confirmed",
                         "macOS didn\u2019t register the movement. Another app may be blocking input.",
                         Action::checkAgain},
                        true,
                        {},
                        {},
                        {}}
                .body(),
            HStack(VerticalAlignment::center, 8.0,
                   {LidHoursPicker{model}.body(), LidBatteryPicker{model}.body()}),
        };
        // Rows are 296 points wide inside 12 points of padding on each side.
        return VStack(HorizontalAlignment::leading, 12, std::move(rows)).frame(296, std::nullopt).padding(12);
    };
    // The same sheet closure is rendered in both appearances and written out side by side for
    // viewing; no pixel is asserted.
    auto light = uitest::render(world.loop, sheet, false);
    auto dark = uitest::render(world.loop, sheet, true);
    uitest::writeSheet(uitest::sideBySide({light, dark}), "shared-controls.png");
}

} // namespace
