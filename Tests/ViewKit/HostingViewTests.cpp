/*
 * Drives a HostingView as a window would, with pointer and key events, accessibility presses,
 * frame and safe-area changes, window state and a shared VirtualRunLoop, and checks the results.
 * The tests cover which view a click reaches, how buttons look pressed and act, and keyboard focus
 * and shortcuts. They also cover which option of a ViewThatFits is listed, shown and backed by
 * platform objects, plus hover, appear and disappear by identity, and frame-by-frame animation.
 * The rest cover pickers and switches, how long platform objects live, and what a build that
 * throws leaves behind. Tests move virtual time with advance and run deferred rebuilds with
 * runUntilIdle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Tests/ViewKit/PixelTesting.hpp"
#include "Tests/ViewKit/ViewTestSupport.hpp"
#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Layers/Layer.hpp"
#include "ViewKit/Views/Animatable.hpp"
#include "ViewKit/Views/Button.hpp"
#include "ViewKit/Views/Element.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Views/Picker.hpp"
#include "ViewKit/Views/PlatformView.hpp"
#include "ViewKit/Views/Toggle.hpp"

namespace viewkit {
namespace {

using viewtest::down;
using viewtest::drag;
using viewtest::element;
using viewtest::keyEvent;
using viewtest::move;
using viewtest::pointerEvent;
using viewtest::up;

class HostingViewTest : public ::testing::Test {
protected:
    // Every host made by a test shares the fixture's loop, so advancing that loop drives timers
    // and rebuilds for each of them. scale defaults to 1, which makes points equal pixels.
    std::unique_ptr<HostingView> host(std::function<View()> build, double scale = 1) {
        return std::make_unique<HostingView>(loop, std::move(build), viewtest::environment(scale));
    }

    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
};

// A 100 × 100 square that logs its name on tap. It holds log by reference, so the vector must
// outlive the view, and it copies the name.
View tappable(Color color, std::string name, std::vector<std::string>& log) {
    return ShapeView(Rectangle(), color).frame(100, 100).onTapGesture([&log, name] { log.push_back(name); });
}

// Each case gets a fresh log and host and sends a down and up at the same point. The log lists the
// names of the tap handlers that fired, and an empty log means the click reached no handler.
TEST_F(HostingViewTest, ClicksGoToWhatHitTestingFinds) {
    struct Case {
        const char* name;
        std::function<View(std::vector<std::string>&)> view;
        Point click;
        std::vector<std::string> expected;
    };
    const Color grey = Color::white(0.5), blue = Color::hex(0x3366CC);
    const Case cases[] = {
        {"a circular content shape misses in the corner",
         [&](auto& log) {
             // Both squares are 100 × 100 and centred, so they cover each other exactly. The point
             // (5, 5) is about 63.6 points from the centre, outside the inscribed circle of radius
             // 50, so the click falls through to "under".
             return ZStack(Alignment::center, {tappable(grey, "under", log),
                                               tappable(blue, "circle", log).contentShape(Circle())});
         },
         {5, 5},
         {"under"}},
        {"a circular content shape takes the centre",
         [&](auto& log) {
             return ZStack(Alignment::center, {tappable(grey, "under", log),
                                               tappable(blue, "circle", log).contentShape(Circle())});
         },
         {50, 50},
         {"circle"}},
        {"hit testing off lets the click through",
         [&](auto& log) {
             return ZStack(Alignment::center, {tappable(grey, "under", log),
                                               tappable(blue, "over", log).allowsHitTesting(false)});
         },
         {50, 50},
         {"under"}},
        {"a disabled button takes the click and does nothing",
         [&](auto& log) {
             // The disabled button still wins the hit test over "under", so nothing fires.
             return ZStack(Alignment::center, {tappable(grey, "under", log),
                                               Button(
                                                   ShapeView(Rectangle(), blue).frame(100, 100),
                                                   [&log] { log.push_back("button"); }, ButtonStyle::plain())
                                                   .disabled(true)});
         },
         {50, 50},
         {}},
        {"the later sibling is on top",
         [&](auto& log) {
             // Spacing −50 places a at x 0–100 and b at x 50–150. The point x 75 lies in both,
             // which lets stacking order decide.
             return HStack(VerticalAlignment::center, -50.0,
                           {tappable(grey, "a", log), tappable(blue, "b", log)});
         },
         {75, 50},
         {"b"}},
        {"a higher z-index is on top",
         [&](auto& log) {
             return HStack(VerticalAlignment::center, -50.0,
                           {tappable(grey, "a", log).zIndex(1), tappable(blue, "b", log)});
         },
         {75, 50},
         {"a"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        auto view = host([&] { return c.view(log); });
        down(*view, c.click);
        up(*view, c.click);
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

// The recording style logs isPressed every time it builds the label, and pressedNow reads the
// latest value. The button occupies x 0–80; x 120 falls in the grey rect to its right.
TEST_F(HostingViewTest, ButtonsShowPressedWhileInsideAndActOnReleaseInside) {
    int actions = 0;
    std::vector<bool> pressedStates;
    ButtonStyle recording([&](const ButtonConfiguration& configuration) {
        pressedStates.push_back(configuration.isPressed);
        return configuration.label.frame(80, 30);
    });
    auto view = host([&] {
        return HStack(VerticalAlignment::center, 0.0,
                      {Button(
                           "Go", [&] { ++actions; }, recording),
                       ShapeView(Rectangle(), Color::white(0.9)).frame(80, 30)});
    });
    view->fittingSize();
    auto pressedNow = [&] { return pressedStates.back(); };

    down(*view, {40, 15});
    EXPECT_TRUE(pressedNow());
    // Dragging off the button drops the pressed look while the press continues. Dragging back at
    // (38, 14) restores it, and the release there fires the action exactly once.
    drag(*view, {120, 15});
    EXPECT_FALSE(pressedNow());
    drag(*view, {38, 14});
    EXPECT_TRUE(pressedNow());
    up(*view, {38, 14});
    EXPECT_FALSE(pressedNow());
    EXPECT_EQ(actions, 1);

    // Released outside: no action.
    down(*view, {40, 15});
    drag(*view, {120, 15});
    up(*view, {120, 15});
    EXPECT_EQ(actions, 1);
}

// press finds a control by accessibility label. It returns false for a disabled control or an
// unknown label. "Covered" returns true yet leaves count at 2: the press lands at the button's
// location, where the hidden overlay takes it.
TEST_F(HostingViewTest, PressingByLabelClicksThroughHitTesting) {
    int count = 0;
    auto view = host([&] {
        return VStack(HorizontalAlignment::center, 8,
                      {Text("Count " + std::to_string(count)), Button("Add one", [&] { ++count; }),
                       Button("Off", [&] { count = 100; }).disabled(true),
                       // Covered by a view that takes the pointer: a click on it lands on the cover.
                       Button("Covered", [&] {
                           count = 200;
                       }).overlay(ShapeView(Rectangle(), Color::white(1)).accessibilityHidden())});
    });
    EXPECT_TRUE(view->press("Add one"));
    EXPECT_EQ(count, 1);
    // The label reads "Count 1" after the first press, so a press also rebuilds the tree.
    EXPECT_EQ(element(*view, "Count 1").role, AccessibilityRole::staticText);
    EXPECT_TRUE(view->press("Add one"));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(view->press("Off"));
    EXPECT_FALSE(view->press("Nothing of that name"));
    EXPECT_TRUE(view->press("Covered"));
    EXPECT_EQ(count, 2);
    AccessibilityElement add = element(*view, "Add one");
    EXPECT_EQ(add.role, AccessibilityRole::button);
    EXPECT_TRUE(add.enabled);
    EXPECT_FALSE(element(*view, "Off").enabled);
    // An element taken from accessibilityElements can press its control directly, outside of
    // host.press.
    add.press();
    EXPECT_EQ(count, 3);
}

// Tab order runs One, Two, then Cancel, skipping Disabled, and Shift-Tab steps back. Space presses
// the focused button. Return, Escape and ⌘Q reach their shortcut buttons wherever focus is, and
// focus stays on Two throughout. A plain q does not match the command shortcut.
TEST_F(HostingViewTest, KeyboardMovesFocusPressesAndFindsShortcuts) {
    std::vector<std::string> log;
    // Makes a fresh action that appends the given name to log.
    auto act = [&log](std::string name) { return [&log, name] { log.push_back(name); }; };
    auto view = host(
        [&] {
            return VStack(
                       HorizontalAlignment::center, 10,
                       {Button("One", act("one")), Button("Two", act("two")),
                        Button("Disabled", act("disabled")).disabled(true),
                        HStack(
                            VerticalAlignment::center, 10.0,
                            {Button("Cancel", act("cancel")).keyboardShortcut(KeyEquivalent::cancelAction()),
                             Button("Done", act("done")).keyboardShortcut(KeyEquivalent::defaultAction())}),
                        Button("Quit", act("quit"), ButtonStyle::link())
                            .keyboardShortcut(KeyEquivalent::command("q"))})
                .padding(20);
        },
        2);
    EXPECT_EQ(view->focusedLabel(), std::nullopt);
    struct Step {
        Event key;
        std::optional<std::string> focus;
        std::vector<std::string> log;
    };
    const Step steps[] = {
        {keyEvent(KeyCode::tab, "\t"), "One", {}},
        {keyEvent(KeyCode::tab, "\t"), "Two", {}},
        // The disabled button is skipped.
        {keyEvent(KeyCode::tab, "\t"), "Cancel", {}},
        {keyEvent(KeyCode::tab, "\t", {.shift = true}), "Two", {}},
        {keyEvent(KeyCode::space, " "), "Two", {"two"}},
        {keyEvent(KeyCode::returnKey, "\r"), "Two", {"two", "done"}},
        {keyEvent(KeyCode::escape, "\x1b"), "Two", {"two", "done", "cancel"}},
        {keyEvent(KeyCode::q, "q", {.command = true}), "Two", {"two", "done", "cancel", "quit"}},
        // Plain q is not the shortcut.
        {keyEvent(KeyCode::q, "q"), "Two", {"two", "done", "cancel", "quit"}},
    };
    for (const auto& step : steps) {
        view->keyEvent(step.key);
        EXPECT_EQ(view->focusedLabel(), step.focus) << step.key.characters;
        EXPECT_EQ(log, step.log) << step.key.characters;
    }

    // The focused button wears the focus ring: the accent at half strength just outside its bezel.
    Image image = view->render(Color::white(1));
    Rect two = element(*view, "Two").frame;
    // Reads 1.5 points above the top of Two, doubled for scale 2. The expected colour is an accent
    // of components 0, 122/255 and 1 mixed half and half with white: (0 + 1) / 2 = 0.5, (122/255 +
    // 1) / 2, and (1 + 1) / 2 = 1. The tolerance is 6/255.
    Color ring = image.pixel(int((two.midX()) * 2), int((two.minY() - 1.5) * 2));
    EXPECT_TRUE(sameColor(ring, Color{0.5, (122 / 255.0 + 1) / 2, 1, 1}, 6 / 255.0));
    // Five points above the edge the ring has already ended, leaving pure white.
    Color away = image.pixel(int((two.midX()) * 2), int((two.minY() - 5) * 2));
    EXPECT_TRUE(sameColor(away, Color::white(1)));

    // A click ends keyboard focus.
    down(*view, {2, 2});
    up(*view, {2, 2});
    EXPECT_EQ(view->focusedLabel(), std::nullopt);
    Image after = view->render(Color::white(1));
    EXPECT_TRUE(sameColor(after.pixel(int((two.midX()) * 2), int((two.minY() - 1.5) * 2)), Color::white(1)));
}

// The options a view that fits passed over are not there: neither listed, nor focused, nor clicked.
TEST_F(HostingViewTest, OnlyTheOptionAViewThatFitsChoseIsListedFocusedAndClicked) {
    std::vector<std::string> log;
    auto act = [&log](std::string name) { return [&log, name] { log.push_back(name); }; };
    auto view = host([&] {
        // At width 100 the HStack of two buttons does not fit, so the single "Open" button is
        // taken. It is the only control listed and the only one that can be focused or clicked.
        return ViewThatFits(Axis::horizontal, {HStack(VerticalAlignment::center, 8.0,
                                                      {Button("Open System Settings", act("open")),
                                                       Button("Show Log", act("log"))}),
                                               Button("Open", act("short"))});
    });
    auto labels = [&] {
        std::vector<std::string> all;
        for (const auto& found : view->accessibilityElements())
            all.push_back(found.label);
        return all;
    };
    view->setFrameSize({100, 40});
    EXPECT_EQ(labels(), std::vector<std::string>{"Open"});
    // Both Tabs end on "Open" because the passed-over buttons are not in the focus order. The
    // Space and the click at the centre each press it, which logs "short" twice.
    view->keyEvent(keyEvent(KeyCode::tab, "\t"));
    view->keyEvent(keyEvent(KeyCode::tab, "\t"));
    EXPECT_EQ(view->focusedLabel(), "Open");
    view->keyEvent(keyEvent(KeyCode::space, " "));
    viewtest::click(*view, {50, 20});
    EXPECT_EQ(log, (std::vector<std::string>{"short", "short"}));

    view->setFrameSize({400, 40});
    EXPECT_EQ(labels(), (std::vector<std::string>{"Open System Settings", "Show Log"}));
    viewtest::click(*view, element(*view, "Show Log").frame.center());
    EXPECT_EQ(log, (std::vector<std::string>{"short", "short", "log"}));
}

// A view that fits measures the options it passes over and no more: their platform views have objects
// that only measure, out of the window, and nothing of them appears. The option it takes on a resize
// comes in as any new view does: the objects that measured it are put in the window and its appear
// actions run, while the option it leaves goes and new objects measure it.
TEST_F(HostingViewTest, OnlyTheOptionAViewThatFitsShowsMakesPlatformObjectsAndAppears) {
    // Logs its own destruction and each move into or out of a window, which makes object lifetimes
    // visible in the log.
    struct Probe : PlatformObject {
        std::string name;
        std::vector<std::string>* log = nullptr;
        ~Probe() override { log->push_back(name + " gone"); }
        void didMoveToWindow(Window* window) override {
            log->push_back(name + (window ? " in the window" : " out of the window"));
        }
    };
    std::vector<std::string> log;
    auto option = [&log](const std::string& name, double width) {
        // The factory logs "made" every time the host creates an object, whether that object is
        // for showing or only for measuring.
        View probe = PlatformView<Probe>([&log, name] {
            log.push_back(name + " made");
            auto object = std::make_shared<Probe>();
            object->name = name;
            object->log = &log;
            return object;
        });
        // The grey rect sets the option's width, 300 for wide or 100 for narrow. The probe adds a
        // platform view, and the appear and disappear actions log the option's name.
        return ZStack(Alignment::center, {ShapeView(Rectangle(), Color::white(0.5)).frame(width, 20), probe})
            .onAppear([&log, name] { log.push_back(name + " appears"); })
            .onDisappear([&log, name] { log.push_back(name + " disappears"); });
    };
    Desk desk;
    auto window = desk.server.makeWindow({100, 100, 400, 40}, StyleMask::borderless);
    auto view = host([&] {
        return ViewThatFits(Axis::horizontal, {option("wide", 300), option("narrow", 100)});
    });
    view->attached(window.get());
    view->setFrameSize({400, 40});
    // What happens to the probes and the options in a step.
    auto during = [&](const std::function<void()>& step) {
        log.clear();
        step();
        return log;
    };
    auto rebuild = [&] { view->rebuildNow(); };
    auto resize = [&](double width) { return [&view, width] { view->setFrameSize({width, 40}); }; };
    using Log = std::vector<std::string>;

    // The first build at width 400 makes an object for each option. wide fits, so its object
    // enters the window and it appears; narrow's object only measures. A second build with nothing
    // changed logs nothing.
    EXPECT_EQ(during(rebuild), (Log{"wide made", "narrow made", "wide in the window", "wide appears"}));
    EXPECT_EQ(during(rebuild), Log{});
    // At 150, wide no longer fits. narrow's measuring object enters the window, wide's object
    // leaves and is destroyed, and a new wide object is made to measure it.
    EXPECT_EQ(during(resize(150)), (Log{"wide made", "narrow in the window", "wide out of the window",
                                        "wide gone", "wide disappears", "narrow appears"}));
    EXPECT_EQ(during(rebuild), Log{});
    {
        // platformObjects lists only shown objects, so only narrow's is listed, in the window and
        // laid out with a non-empty frame.
        const auto objects = view->platformObjects();
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(static_cast<Probe&>(*objects.front()).name, "narrow");
        EXPECT_EQ(objects.front()->window(), window.get());
        EXPECT_FALSE(objects.front()->frame().isEmpty());
    }
    EXPECT_EQ(during(resize(400)), (Log{"wide in the window", "narrow made", "narrow out of the window",
                                        "narrow gone", "narrow disappears", "wide appears"}));
    // Space the window's own parts take from the content narrows it as a resize does.
    auto inset = [&view](double leading) {
        // The second inset component is the leading one. An inset of 250 leaves 150 of the 400
        // points, the same room as resize(150), which gives the same log.
        return [&view, leading] { view->setSafeAreaInsets({0, leading}); };
    };
    EXPECT_EQ(during(inset(250)), (Log{"wide made", "narrow in the window", "wide out of the window",
                                       "wide gone", "wide disappears", "narrow appears"}));
    EXPECT_EQ(during(inset(0)), (Log{"wide in the window", "narrow made", "narrow out of the window",
                                     "narrow gone", "narrow disappears", "wide appears"}));
}

// A platform view in an option takes the room its object asks for, also where the option is only
// measured: there an object made for measuring answers, with the build's data. An option whose platform
// view is wider than the room is passed over, and the one taken is drawn at its own width.
TEST_F(HostingViewTest, AViewThatFitsMeasuresThePlatformViewsOfItsOptionsByTheirObjects) {
    // Reports the width its update closure last set and a height of 20, so an option's measured
    // width comes from the build's data.
    struct Sized : PlatformObject {
        std::string name;
        double width = 0;
        Size sizeThatFits(const Proposal&) override { return {width, 20}; }
    };
    double wideWidth = 0;
    // The factory sets only the name. The second closure copies width into the object on every
    // build, for shown and measuring objects alike.
    auto sized = [](const std::string& name, double width) {
        return PlatformView<Sized>(
            [name] {
                auto object = std::make_shared<Sized>();
                object->name = name;
                return object;
            },
            [width](Sized& object) { object.width = width; });
    };
    // wideWidth is captured by reference, so changing it before rebuildNow changes what the wide
    // view reports.
    auto view = host([&] {
        return ViewThatFits(Axis::horizontal, {sized("wide", wideWidth), sized("narrow", 100)});
    });
    struct Step {
        const char* name;
        double room;
        double wideWidth;
        const char* shown;
        double width;
    };
    // In order: each step starts from the one before.
    const Step steps[] = {
        {"the first build, too narrow for the wide one", 150, 300, "narrow", 100},
        {"widened to hold it", 400, 300, "wide", 300},
        {"narrowed again", 150, 300, "narrow", 100},
        {"it shrinks to fit on a build", 150, 120, "wide", 120},
        {"it grows past the room on a build", 150, 200, "narrow", 100},
        {"none fits: the last", 50, 300, "narrow", 100},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        wideWidth = step.wideWidth;
        view->setFrameSize({step.room, 40});
        view->rebuildNow();
        const auto objects = view->platformObjects();
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(static_cast<Sized&>(*objects.front()).name, step.shown);
        // The shown object's frame takes the width the object asks for, not the width of the room.
        EXPECT_EQ(objects.front()->frame().width, step.width);
    }
}

// A pure view of a fixed size that counts how often it is measured.
class MeasuredNode final : public ViewNode {
public:
    // count is held by reference and must outlive the node. Every sizeThatFits call adds one to
    // it.
    MeasuredNode(Size size, int& count) : size(size), count(count) { settlePurity(); }
    Size sizeThatFits(Element&, const Proposal&) const override {
        // Incrementing through a reference member is allowed in a const method, because only the
        // referenced int changes.
        ++count;
        return size;
    }

private:
    Size size;
    int& count;
};

// Measuring costs a view that fits one object per platform view in the options it passes over, kept
// from build to build, out of the window and never laid out; an option it takes uses that object and a
// new one measures the option it leaves. An option without platform views, unchanged, is measured
// once however often the tree is built (the layout cache).
TEST_F(HostingViewTest, AViewThatFitsKeepsOneObjectPerPlatformViewWhateverTheBuilds) {
    struct Counted : PlatformObject {
        double width = 0;
        Size sizeThatFits(const Proposal&) override { return {width, 20}; }
    };
    // weak_ptrs record every object ever made without keeping any alive, so alive() counts the
    // ones the host still holds.
    std::vector<std::weak_ptr<Counted>> made;
    auto counted = [&made](double width) {
        return PlatformView<Counted>(
            [&made] {
                auto object = std::make_shared<Counted>();
                made.push_back(object);
                return object;
            },
            [width](Counted& object) { object.width = width; });
    };
    int measured = 0;
    const View plain(std::make_shared<MeasuredNode>(Size{100, 20}, measured));
    Desk desk;
    auto window = desk.server.makeWindow({100, 100, 400, 40}, StyleMask::borderless);
    // At room 150, counted(300) does not fit and plain (100 wide) does, so plain is shown and no
    // platform object is in the window. Both counted views still have a measuring object each,
    // which makes alive() 2.
    auto view = host([&] { return ViewThatFits(Axis::horizontal, {counted(300), plain, counted(60)}); });
    view->attached(window.get());
    view->setFrameSize({150, 40});
    view->rebuildNow();
    // The objects alive: those shown are in the window, the others only measure.
    auto alive = [&] {
        const auto shown = view->platformObjects();
        std::size_t count = 0;
        for (const auto& weak : made) {
            const auto object = weak.lock();
            if (!object)
                continue;
            ++count;
            if (std::find(shown.begin(), shown.end(), object) == shown.end()) {
                EXPECT_EQ(object->window(), nullptr);
                EXPECT_TRUE(object->frame().isEmpty());
            }
        }
        return count;
    };
    EXPECT_EQ(alive(), 2u);
    const std::size_t madeFirst = made.size();
    const int measuredFirst = measured;
    EXPECT_GT(measuredFirst, 0);
    // A hundred rebuilds with nothing changed make no new objects, leave two alive, and never
    // measure plain again, so the layout cache keeps its first measure.
    for (int build = 0; build < 100; ++build)
        view->rebuildNow();
    EXPECT_EQ(made.size(), madeFirst);
    EXPECT_EQ(alive(), 2u);
    EXPECT_EQ(measured, measuredFirst);

    for (int round = 0; round < 20; ++round) {
        // At 400 counted(300) is shown, and back at 150 it is passed over again. Each of the 20
        // round trips ends with the live count still 2.
        view->setFrameSize({400, 40});
        EXPECT_EQ(view->platformObjects().size(), 1u);
        EXPECT_EQ(alive(), 2u);
        view->setFrameSize({150, 40});
        EXPECT_EQ(view->platformObjects().size(), 0u);
        EXPECT_EQ(alive(), 2u);
    }
}

TEST_F(HostingViewTest, HoverLightsExactlyOneOfTwoAdjacentRows) {
    bool lit[2] = {false, false};
    // onHover reaches the host through self, which is null until the host exists. It is set before
    // the first event, and each hover change requests a rebuild so the fill updates.
    HostingView* self = nullptr;
    auto row = [&](int index) {
        // A lit row fills with primary at opacity 0.08, and an unlit row fills with clear.
        Style fill = lit[index] ? Style(SemanticColor::primary).opacity(0.08) : Style(Color::clear());
        return Text("Row " + std::to_string(index))
            .padding(EdgeInsets{0, 8, 0, 8})
            .frame(FrameLimits{.maxWidth = infinity, .minHeight = 24, .maxHeight = 24}, Alignment::leading)
            .background(ShapeView(RoundedRect(7), fill))
            .contentShape(Rectangle())
            .onHover([&lit, index, &self](bool on) {
                lit[index] = on;
                self->setNeedsRebuild();
            });
    };
    auto view = host(
        [&] {
            return VStack(HorizontalAlignment::leading, 0, {row(0), row(1)}).frame(200, std::nullopt);
        },
        2);
    self = view.get();
    // The pointer moves down x 150 in half-point steps over two 24-point rows. runUntilIdle
    // performs the requested rebuild. Below y 24 only row 0 may be lit, and from 24 on only row 1,
    // so the shared edge never lights both rows.
    for (double y = 1; y < 48; y += 0.5) {
        move(*view, {150, y});
        loop->runUntilIdle();
        int expected = y < 24 ? 0 : 1;
        EXPECT_TRUE(lit[expected]) << y;
        EXPECT_FALSE(lit[1 - expected]) << y;
    }
    // The lit row carries the hover fill: black at 0.85 × 0.08 over white; the other stays white.
    Image image = view->render(Color::white(1));
    EXPECT_TRUE(sameColor(image.pixel(2 * 150, 2 * 12), Color::white(1)));
    EXPECT_TRUE(sameColor(image.pixel(2 * 150, 2 * 36), Color::white(1 - 0.85 * 0.08)));
    // A mouseExited event clears every hover flag, even though the pointer did not move onto
    // another row.
    view->mouseEvent(pointerEvent(EventType::mouseExited, {150, 60}));
    EXPECT_FALSE(lit[0]);
    EXPECT_FALSE(lit[1]);
}

// The first Text takes its identity from id(name), so changing shown from "a" to "b" replaces it:
// a disappears and b appears. "static" keeps its place and identity and appears only once.
TEST_F(HostingViewTest, AppearAndDisappearFollowIdentity) {
    std::string shown = "a";
    std::vector<std::string> log;
    int builds = 0;
    auto view = host([&] {
        ++builds;
        std::string name = shown;
        return VStack(HorizontalAlignment::center, 0,
                      {Text(name)
                           .id(name)
                           .onAppear([&log, name] { log.push_back("appear " + name); })
                           .onDisappear([&log, name] { log.push_back("disappear " + name); }),
                       Text("static").onAppear([&log] { log.push_back("appear static"); })});
    });
    view->rebuildNow();
    EXPECT_EQ(log, (std::vector<std::string>{"appear a", "appear static"}));

    // Several requests make one build; the same identities appear nothing.
    log.clear();
    builds = 0;
    // Two requests before the loop runs are merged into a single build, and a build with the same
    // identities logs nothing.
    view->setNeedsRebuild();
    view->setNeedsRebuild();
    loop->runUntilIdle();
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(log.empty());

    shown = "b";
    view->setNeedsRebuild();
    loop->runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"disappear a", "appear b"}));
}

// The value goes from 0 to 100 by time 0.5 on a linear curve. It sets the inner frame's width
// inside a fixed 100-point leading frame. animating(endTime) tells the host to keep building
// frames until the animation ends.
TEST_F(HostingViewTest, AnimationsStepFrameByFrameAndTheFrameTimerStopsAfterwards) {
    const Animatable width{0, 100, 0, 0.5, TimingCurve::linear};
    std::vector<double> drawn;
    auto view = host([&] {
        double now = loop->now();
        double value = width.value(now);
        drawn.push_back(value);
        return ShapeView(Rectangle(), Color::hex(0x07875E))
            .frame(value, 10)
            .frame(100, 10, Alignment::leading)
            .animating(width.endTime());
    });
    view->rebuildNow();
    // Nothing moves on screen while the window is not visible: no timer.
    EXPECT_FALSE(view->isAnimating());
    // While the window is not visible the host runs no frame timer and has nothing scheduled.
    EXPECT_EQ(loop->pendingTimerCount(), 0u);

    view->windowStateChanged(WindowState{.visible = true, .key = true});
    EXPECT_TRUE(view->isAnimating());
    drawn.clear();
    // Each 1/60 s step runs one frame. Frames 1–30 build at t = frame/60, for example frame 15 at
    // 0.25 s. Thirty frames reach 0.5 s, where the value is 100. Frames 31–36 add no builds
    // because the timer has stopped.
    for (int frame = 1; frame <= 36; ++frame) {
        loop->advance(1.0 / 60);
        if (frame <= 30) {
            EXPECT_NEAR(drawn.back(), width.value(frame / 60.0), 1e-9) << frame;
        }
    }
    // One build a frame until the end, then none.
    EXPECT_EQ(drawn.size(), 30u);
    EXPECT_DOUBLE_EQ(drawn.back(), 100);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(loop->pendingTimerCount(), 0u);
}

TEST_F(HostingViewTest, ARemovedViewFadesOutOverItsTransition) {
    bool shown = true;
    auto view = host([&] {
        // The black 20 × 20 square sits centred in a clear 40 × 40 frame, so pixel (20, 20) at
        // scale 1 lies inside it.
        View square = shown ? ShapeView(Rectangle(), Color::white(0))
                                  .frame(20, 20)
                                  .transition(Transition::opacity().animation(TimingCurve::linear, 0.2))
                            : View();
        return ZStack(Alignment::center, {ShapeView(Rectangle(), Color::clear()).frame(40, 40), square});
    });
    // The window is made visible so that removing the square animates instead of taking effect at
    // once.
    view->windowStateChanged(WindowState{.visible = true});
    auto centre = [&] { return view->render(Color::white(1)).pixel(20, 20); };
    EXPECT_TRUE(sameColor(centre(), Color::white(0)));

    shown = false;
    view->rebuildNow();
    EXPECT_TRUE(view->isAnimating());
    // Halfway through the linear 0.2 s fade, black at 0.5 over white gives grey 0.5, within 4/255.
    // At 0.25 s the fade is over, the square is gone and the animation has stopped.
    loop->advance(0.1);
    EXPECT_TRUE(sameColor(centre(), Color::white(0.5), 4 / 255.0));
    loop->advance(0.15);
    EXPECT_TRUE(sameColor(centre(), Color::white(1)));
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(HostingViewTest, PickersAndSwitchesAnswerClicksKeysAndMenus) {
    int theme = 0, idle = 0;
    bool movement = false;
    auto view = host([&] {
        return VStack(HorizontalAlignment::leading, 10,
                      {MenuPicker("Theme", {"Auto", "Light", "Dark"}, theme, [&](int i) { theme = i; }),
                       SegmentedPicker("Start after", {"1 min", "2 min", "5 min"}, idle,
                                       [&](int i) { idle = i; }),
                       Toggle(
                           "Cursor movement", movement, [&](bool on) { movement = on; },
                           ToggleStyle::switchStyle(), ControlSize::mini)})
            .frame(240, std::nullopt)
            .padding(10);
    });
    // Without a window server the menu waits to be answered.
    EXPECT_TRUE(view->press("Theme"));
    ASSERT_TRUE(view->pendingMenu());
    EXPECT_EQ(view->pendingMenu()->items, (std::vector<std::string>{"Auto", "Light", "Dark"}));
    EXPECT_EQ(view->pendingMenu()->selected, 0);
    EXPECT_EQ(view->pendingMenu()->anchor, element(*view, "Theme").frame);
    EXPECT_FALSE(view->chooseMenuItem("Sepia"));
    EXPECT_TRUE(view->chooseMenuItem("Dark"));
    EXPECT_EQ(theme, 2);
    EXPECT_FALSE(view->pendingMenu());
    EXPECT_EQ(element(*view, "Theme").value, "Dark");
    EXPECT_EQ(element(*view, "Theme").role, AccessibilityRole::popUpButton);

    // With one, the request goes to it.
    std::optional<PopUpMenuRequest> shownMenu;
    // Once onPopUpMenu is set, the request is handed to it, and the request's choose(1) sets the
    // binding directly.
    view->onPopUpMenu = [&](PopUpMenuRequest request) { shownMenu = std::move(request); };
    EXPECT_TRUE(view->press("Theme"));
    ASSERT_TRUE(shownMenu);
    EXPECT_EQ(shownMenu->selected, 2);
    shownMenu->choose(1);
    EXPECT_EQ(theme, 1);

    // A segment is pressed by its own label. The group reports that label as its value, and the
    // pressed segment carries the selected trait.
    EXPECT_TRUE(view->press("5 min"));
    EXPECT_EQ(idle, 2);
    EXPECT_EQ(element(*view, "Start after").value, "5 min");
    EXPECT_TRUE(element(*view, "5 min").traits.selected);
    EXPECT_EQ(element(*view, "Start after").role, AccessibilityRole::radioGroup);

    EXPECT_TRUE(view->press("Cursor movement"));
    EXPECT_TRUE(movement);
    EXPECT_EQ(element(*view, "Cursor movement").value, "on");
    // The mini switch's accessibility frame is 26 × 15 points.
    EXPECT_EQ(element(*view, "Cursor movement").frame.size(), (Size{26, 15}));

    // The segmented control takes focus as a whole; the arrows move its selection; Space flips the
    // switch.
    view->keyEvent(keyEvent(KeyCode::tab, "\t"));
    view->keyEvent(keyEvent(KeyCode::tab, "\t"));
    EXPECT_EQ(view->focusedLabel(), "Start after");
    view->keyEvent(keyEvent(KeyCode::leftArrow, ""));
    EXPECT_EQ(idle, 1);
    view->keyEvent(keyEvent(KeyCode::tab, "\t"));
    view->keyEvent(keyEvent(KeyCode::space, " "));
    EXPECT_FALSE(movement);
}

TEST_F(HostingViewTest, PlatformObjectsLiveAsLongAsTheirIdentity) {
    // Counts its updates and records every layout frame. It reports a fixed 30 × 20 size and
    // exposes a single layer, and its destructor sets the gone flag.
    struct Probe : PlatformObject {
        int updates = 0;
        std::string text;
        std::vector<Rect> frames;
        bool* gone = nullptr;
        std::shared_ptr<Layer> layer = std::make_shared<Layer>();
        ~Probe() override { *gone = true; }
        void update(const Environment&) override { ++updates; }
        void layout(Rect frame) override { frames.push_back(frame); }
        Size sizeThatFits(const Proposal&) override { return {30, 20}; }
        std::vector<std::shared_ptr<Layer>> layers() const override { return {layer}; }
    };
    int made = 0;
    bool gone = false;
    bool shown = true;
    std::string text = "first";
    std::weak_ptr<Probe> probe;
    auto view = host([&] {
        // The factory runs only when an object has to be made. The update closure copies the
        // current text into the existing object on every build.
        View platform = PlatformView<Probe>(
            [&] {
                ++made;
                auto object = std::make_shared<Probe>();
                object->gone = &gone;
                probe = object;
                return object;
            },
            [&text](Probe& object) { object.text = text; });
        return VStack(HorizontalAlignment::leading, 0, {Text("above"), shown ? platform : View()});
    });
    // Two builds make the object only once and update it twice. The second text reaches the same
    // object.
    view->rebuildNow();
    text = "second";
    view->rebuildNow();
    ASSERT_FALSE(probe.expired());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(probe.lock()->updates, 2);
    EXPECT_EQ(probe.lock()->text, "second");
    ASSERT_FALSE(probe.lock()->frames.empty());
    Rect frame = probe.lock()->frames.back();
    EXPECT_EQ(frame.size(), (Size{30, 20}));
    std::vector<PlacedLayer> layers;
    // The probe's layer is collected at the frame the object was last laid out in.
    view->collectLayers(layers);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers.front().layer, probe.lock()->layer);
    EXPECT_EQ(layers.front().frame, frame);

    // Dropping the platform view from the tree destroys its object at the next build.
    shown = false;
    view->rebuildNow();
    EXPECT_TRUE(gone);
}

TEST_F(HostingViewTest, ARootThatThrowsOnceIsBuiltAgainAtTheNextBuild) {
    std::string label = "Start";
    bool fails = false;
    auto view = host([&] {
        // std::exchange clears fails before throwing, so only this one build fails.
        if (std::exchange(fails, false))
            throw std::runtime_error("the model could not be read");
        return viewtest::box(80, 20, label);
    });
    view->rebuildNow();
    fails = true;
    label = "Stop";
    // The build with "Stop" throws, yet the next rebuildNow builds again and shows "Stop" exactly
    // once.
    EXPECT_THROW(view->rebuildNow(), std::runtime_error);
    // The next build is one, not a request left waiting for the build that threw.
    view->rebuildNow();
    EXPECT_EQ(viewtest::framesByLabel(*view).count("Stop"), 1u);
}

// A build that throws, in the root function, in a view's resolution or in its layout, leaves the host
// as it was: an object it brought into the window leaves it, and the tree shown stays, so the next
// build is a rebuild whose leaving view disappears and fades out.
TEST_F(HostingViewTest, ABuildThatThrowsLeavesTheTreeShownForTheNextBuild) {
    // Logs moves into and out of the window. When fails is set, sizeThatFits clears the flag and
    // throws once, which is how the layout case fails.
    struct Probe : PlatformObject {
        std::vector<std::string>* log = nullptr;
        bool* fails = nullptr;
        void didMoveToWindow(Window* window) override {
            log->push_back(window ? "in the window" : "out of the window");
        }
        Size sizeThatFits(const Proposal&) override {
            if (fails && std::exchange(*fails, false))
                throw std::runtime_error("the platform view could not measure");
            return {10, 10};
        }
    };
    enum class Where { root, resolution, layout };
    using Log = std::vector<std::string>;
    struct Case {
        const char* name;
        Where where;
        Log whenThrown;
    };
    // The root throws before making anything, which leaves an empty log. In the other two cases
    // the probe is made, enters the window, and leaves it again when the build is abandoned.
    const Case cases[] = {
        {"the root function", Where::root, {}},
        {"a view's resolution", Where::resolution, {"in the window", "out of the window"}},
        {"a view's layout", Where::layout, {"in the window", "out of the window"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto window = desk.server.makeWindow({100, 100, 200, 100}, StyleMask::borderless);
        Log log;
        bool shown = true;
        bool failing = false;
        auto view = host([&] {
            if (c.where == Where::root && std::exchange(failing, false))
                throw std::runtime_error("the model could not be read");
            std::vector<View> views{Text("static")};
            if (shown)
                views.push_back(Text("leaving")
                                    .transition(Transition::opacity().animation(TimingCurve::linear, 0.2))
                                    .onDisappear([&log] { log.push_back("disappear leaving"); }));
            // The failing build brings a platform view into the window before it throws.
            if (failing) {
                views.push_back(PlatformView<Probe>([&] {
                    auto object = std::make_shared<Probe>();
                    object->log = &log;
                    // Only in the layout case does the probe get a pointer to failing, so its
                    // first measure throws and clears the flag.
                    object->fails = c.where == Where::layout ? &failing : nullptr;
                    return object;
                }));
                if (c.where == Where::resolution)
                    views.push_back(EnvironmentReader([&failing](const Environment&) -> View {
                        failing = false;
                        throw std::runtime_error("the view could not be read");
                    }));
            }
            return VStack(HorizontalAlignment::center, 0, std::move(views));
        });
        view->attached(window.get());
        // The window is made visible so the leaving Text fades out instead of vanishing, which
        // isAnimating can then show.
        view->windowStateChanged(WindowState{.visible = true});

        failing = true;
        EXPECT_THROW(view->rebuildNow(), std::runtime_error);
        EXPECT_EQ(log, c.whenThrown);

        log.clear();
        // The failed build left the earlier tree in place, so this rebuild sees "leaving" go: it
        // logs the disappear and starts the fade.
        shown = false;
        view->rebuildNow();
        EXPECT_EQ(log, Log{"disappear leaving"});
        EXPECT_TRUE(view->isAnimating()); // it fades out

        // What is shown stays as it was laid out.
        const auto shownFrames = viewtest::framesByLabel(*view);
        // A throw now leaves the shown frames exactly as the last good build laid them out.
        failing = true;
        EXPECT_THROW(view->rebuildNow(), std::runtime_error);
        EXPECT_EQ(viewtest::framesByLabel(*view), shownFrames);
    }
}

TEST_F(HostingViewTest, TheWindowsAppearanceReachesTheViews) {
    auto view = host([] {
        return EnvironmentReader([](const Environment& environment) {
            return Text(std::string(environment.dark ? "Dark" : "Light") + " at " +
                        std::to_string(int(environment.backingScale)) + "x");
        });
    });
    // The default environment from viewtest::environment(1) is light at scale 1.
    // windowStateChanged passes the window's dark flag and backing scale to the views, and the
    // reader's label shows both.
    EXPECT_EQ(view->accessibilityElements().at(0).label, "Light at 1x");
    view->windowStateChanged(WindowState{.visible = true, .dark = true, .backingScale = 2});
    EXPECT_EQ(view->accessibilityElements().at(0).label, "Dark at 2x");
}

TEST(TimingCurve, FollowsItsBezierCurve) {
    struct Case {
        TimingCurve curve;
        double fraction;
        double expected;
    };
    // Fractions outside 0–1 clamp: easeIn at −1 gives 0 and at 2 gives 1. The control-point curve
    // {0.25, 0.1, 0.25, 1} at 0.5 must give 0.8024… within 1e-6.
    const Case cases[] = {
        {TimingCurve::linear, 0.3, 0.3},
        {TimingCurve::easeInOut, 0.5, 0.5},
        // The web's "ease" curve, whose value halfway is well known.
        {{0.25, 0.1, 0.25, 1}, 0.5, 0.8024033877399112},
        {TimingCurve::easeOut, 0, 0},
        {TimingCurve::easeOut, 1, 1},
        {TimingCurve::easeIn, -1, 0},
        {TimingCurve::easeIn, 2, 1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.curve.value(c.fraction), c.expected, 1e-6) << c.fraction;
    // Ease-out is ahead of linear all the way, ease-in behind.
    for (double t = 0.05; t < 1; t += 0.05) {
        EXPECT_GT(TimingCurve::easeOut.value(t), t);
        EXPECT_LT(TimingCurve::easeIn.value(t), t);
    }
}

} // namespace
} // namespace viewkit
