/*
 * Exercises the window server of a simulated desktop end to end through a test fixture that makes
 * windows with fake content, a run loop and a simulated Mac world of displays, input, clock and
 * workspace notifications. Tests check front-to-back order by level, click and key routing, which
 * windows may take the keyboard and activate the application, occlusion and ordered-out notices
 * delivered on a later loop turn, backing scale, local event monitors, accessible targets clicked
 * by label, title-bar buttons, appearance options and content-driven sizing. Most tests build a
 * fresh desk per case so no window, monitor or observer state leaks between cases. The last tests
 * check that exceptions thrown by handlers reach the caller and leave later events delivered as
 * usual.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Views/Button.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Views/Picker.hpp"
#include "ViewKit/Windows/Menu.hpp"

namespace viewkit {
namespace {

// Copies the server's ordered windows into raw pointers so a whole front-to-back order can be
// compared with a single vector equality.
std::vector<Window*> frontToBack(const WindowServer& server) {
    std::vector<Window*> list;
    for (const auto& window : server.orderedWindows())
        list.push_back(window.get());
    return list;
}

// Delegate that records, for each close it hears of, whether the window was still visible at that
// moment; tests share one instance across windows and read the order of closes from the vector.
class Closing : public WindowDelegate {
public:
    void windowWillClose(Window& window) override { closedWhileVisible.push_back(window.isVisible()); }
    // One entry per close, in the order the closes happened; stays empty when nothing was closed.
    std::vector<bool> closedWhileVisible;
};

// The desk's window rects are content rects: a standard window gains a 28-point title bar above
// them, so back spans x 100…400 and y 100…328 with content up to y 300, and front spans x 120…420
// and y 120…348.
TEST(WindowServer, OrdersWindowsByLevelThenByOrderAndRoutesClicksToTheFrontMost) {
    Desk desk;
    auto back = desk.window({100, 100, 300, 200}, standard);
    auto floating = desk.window({150, 150, 300, 200}, StyleMask::borderless);
    floating->setLevel(WindowLevel::floating);
    auto front = desk.window({120, 120, 300, 200}, standard);
    auto menuLevel = desk.window({800, 100, 100, 100}, StyleMask::borderless);
    menuLevel->setLevel(WindowLevel::popUpMenu);
    auto modal = desk.window({900, 100, 100, 100}, standard);
    // Five windows at four levels; the pop-up menu level sorts above the modal panel, which sorts
    // above floating, and the two normal windows keep their order, front made later and so in
    // front.
    modal->setLevel(WindowLevel::modalPanel);
    // A higher level wins over a later order.
    EXPECT_EQ(frontToBack(desk.server),
              (std::vector<Window*>{menuLevel.get(), modal.get(), floating.get(), front.get(), back.get()}));

    // Where all three overlap the floating window takes the click; ignoring the pointer it lets it through
    // to the front-most normal window, in whose content the point lies 10 points in from the top-left.
    desk.server.click({160, 310});
    // The floating window spans x 150…450 and y 150…350, so the point (160, 310) lies in it, in
    // front's content and in back's title bar; the floating one is front-most there.
    EXPECT_EQ(Desk::content(floating).clicks(),
              (std::vector{EventType::leftMouseDown, EventType::leftMouseUp}));
    floating->setIgnoresMouseEvents(true);
    // Front's content top is at y 320, so (130, 310) maps to (130 − 120, 320 − 310) = (10, 10) in
    // its content.
    desk.server.click({130, 310});
    ASSERT_EQ(Desk::content(front).clicks().size(), 2u);
    EXPECT_EQ(Desk::content(front).mouseEvents.back().locationInWindow, (Point{10, 10}));
    EXPECT_EQ(Desk::content(front).mouseEvents.back().window, front.get());
    EXPECT_TRUE(Desk::content(back).clicks().empty());
    // Clicking a window's content makes it key, since front is titled and can become key.
    EXPECT_TRUE(front->isKey());

    // A click on the title bar is the window's, not its content's; the back window comes forward and
    // takes the keyboard when clicked where only it lies.
    desk.server.click({300, 330});
    EXPECT_EQ(Desk::content(front).clicks().size(), 2u);
    EXPECT_TRUE(front->isVisible());
    // Only back spans x 100…120, so (105, 105) reaches it; afterwards it sorts fourth, behind the
    // three higher-level windows, and ahead of front.
    desk.server.click({105, 105});
    EXPECT_EQ(Desk::content(back).clicks().size(), 2u);
    EXPECT_TRUE(back->isKey());
    // Index 3 is the first normal-level slot, behind menuLevel, modal and floating.
    EXPECT_EQ(frontToBack(desk.server)[3], back.get());

    // The close button: the delegate hears of it while the window is still shown, then it goes.
    auto closing = std::make_shared<Closing>();
    back->delegate = closing;
    Rect frame = back->frame();
    // The close button sits at {x + 12, maxY − 20, 12, 12}; for back, x 100 and maxY 328 give a
    // centre of (118, 314), which is x + 18 and maxY − 14.
    desk.server.click({frame.x + 18, frame.maxY() - 14});
    EXPECT_EQ(closing->closedWhileVisible, (std::vector<bool>{true}));
    EXPECT_FALSE(back->isVisible());
    // A closed window leaves the ordered list, so four of the five remain.
    EXPECT_EQ(frontToBack(desk.server).size(), 4u);
    // The keyboard passes to the front-most window that can take it.
    EXPECT_TRUE(modal->isKey());
}

// Window subclass that overrides the key check to always say yes, letting a borderless window take
// the keyboard without a setCanBecomeKey call.
class AlwaysKey : public Window {
public:
    using Window::Window;
    bool canBecomeKey() const override { return true; }
};

// Each case sets whether a window may take the keyboard through its style, an explicit
// setCanBecomeKey or an overriding subclass, then checks both makeKeyAndOrderFront and a click
// agree.
TEST(WindowServer, OnlyWindowsThatCanBecomeKeyTakeTheKeyboard) {
    struct Case {
        const char* name;
        StyleMask style;
        // Unset means the window's own default decides; set means setCanBecomeKey is called with
        // the value.
        std::optional<bool> allowed;
        bool subclass;
        bool key;
    };
    const Case cases[] = {
        {"titled", standard, std::nullopt, false, true},
        {"borderless", StyleMask::borderless, std::nullopt, false, false},
        {"borderless, allowed", StyleMask::borderless, true, false, true},
        {"borderless subclass that can", StyleMask::borderless, std::nullopt, true, true},
        {"titled, refused", standard, false, false, false},
        {"borderless non-activating panel", StyleMask::nonactivatingPanel, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto other = desk.window({600, 100, 200, 200}, standard);
        // Another window holds the key first so a refused window can be seen to leave it there.
        other->makeKey();
        std::shared_ptr<Window> window =
            c.subclass ? std::make_shared<AlwaysKey>(desk.server, Rect{100, 100, 200, 200}, c.style)
                       : desk.server.makeWindow({100, 100, 200, 200}, c.style);
        window->setContentView(std::make_shared<FakeContent>());
        if (c.allowed)
            window->setCanBecomeKey(*c.allowed);
        window->makeKeyAndOrderFront();
        EXPECT_EQ(window->isKey(), c.key);
        // Exactly one of the two is key: the subject when it may be, otherwise the other keeps it.
        EXPECT_EQ(other->isKey(), !c.key);
        // The key is handed back to the other window so the click below is tested on its own.
        other->makeKey();
        // (150, 150) lies in the subject's 100…300 square, away from the other window at x 600.
        desk.server.click({150, 150});
        EXPECT_EQ(window->isKey(), c.key);
        EXPECT_FALSE(Desk::content(window).states.empty());
        // The content's recorded states must end with the same key flag, so the content is told of
        // every key change.
        EXPECT_EQ(Desk::content(window).states.back().key, c.key);
    }
}

TEST(WindowServer, NonActivatingPanelsTakeTheKeyboardWithoutActivatingTheApplication) {
    Desk desk;
    // Titled but non-activating: it can take the keyboard, yet making it key leaves the
    // application inactive.
    auto panel = desk.window({100, 100, 200, 200}, StyleMask::titled | StyleMask::nonactivatingPanel);
    auto window = desk.window({500, 100, 200, 200}, standard);
    EXPECT_FALSE(desk.server.isActive());
    desk.server.click({150, 150});
    EXPECT_TRUE(panel->isKey());
    EXPECT_FALSE(desk.server.isActive());
    desk.server.click({550, 150});
    EXPECT_TRUE(window->isKey());
    // A click in an ordinary window both makes it key and activates the application.
    EXPECT_TRUE(desk.server.isActive());
    // A click on the desktop belongs to another application.
    desk.server.click({1000, 500});
    EXPECT_FALSE(desk.server.isActive());
}

TEST(WindowServer, AWindowIsVisibleWhileOrderedInOnAnAwakeScreenAndNotWhollyCovered) {
    struct Case {
        const char* name;
        std::function<void(Desk&, Window&)> arrange;
        bool visible;
    };
    // A borderless subject, so its frame is exactly x 200…500 and y 200…400 with no title bar.
    const Rect subjectRect{200, 200, 300, 200};
    const Case cases[] = {
        {"alone", [](Desk&, Window&) {}, true},
        {"covered by an opaque window",
         [](Desk& d, Window&) {
             d.window({150, 150, 400, 300}, StyleMask::borderless);
         },
         false},
        // Two windows that only together cover it.
        {"covered by two windows together",
         [](Desk& d, Window&) {
             // The first spans x 190…350 and the second x 340…510, both y 190…420; neither alone
             // covers 200…500, but together they do.
             d.window({190, 190, 160, 230}, StyleMask::borderless);
             d.window({340, 190, 170, 230}, StyleMask::borderless);
         },
         false},
        {"partly covered",
         [](Desk& d, Window&) {
             // Reaches only x 450, leaving the subject's strip x 450…500 uncovered.
             d.window({150, 150, 300, 300}, StyleMask::borderless);
         },
         true},
        {"covered by a translucent window",
         [](Desk& d, Window&) {
             // A non-opaque window does not hide what is under it, even when it covers all of it.
             d.window({150, 150, 400, 300}, StyleMask::borderless)->setOpaque(false);
         },
         true},
        {"covered by a fading window",
         [](Desk& d, Window&) {
             // An alpha below 1 counts as see-through for occlusion.
             d.window({150, 150, 400, 300}, StyleMask::borderless)->setAlphaValue(0.5);
         },
         true},
        {"covering window behind it",
         [](Desk& d, Window& subject) {
             d.window({150, 150, 400, 300}, StyleMask::borderless);
             // Bringing the subject forward puts the covering window behind it.
             subject.orderFront();
         },
         true},
        {"covered by a higher level though ordered earlier",
         [](Desk& d, Window& subject) {
             d.window({150, 150, 400, 300}, StyleMask::borderless)->setLevel(WindowLevel::floating);
             // orderFront only reorders within a level, so the floating cover stays above the
             // normal-level subject.
             subject.orderFront();
         },
         false},
        {"off every screen",
         [](Desk&, Window& subject) {
             subject.setFrameOrigin({-10000, -10000});
         },
         false},
        {"partly off the screen",
         [](Desk&, Window& subject) {
             // The laptop screen is 1440 points wide, so x 1300…1600 keeps 140 points on screen,
             // enough to count as visible.
             subject.setFrameOrigin({1300, 100});
         },
         true},
        {"on a sleeping display",
         [](Desk& d, Window&) {
             d.world.displays->setAsleep(macsim::SimEngineWorld::builtinDisplay, true);
             // Putting the display to sleep alone changes nothing here; screensChanged tells the
             // server to look again.
             d.server.screensChanged();
         },
         false},
        {"ordered out", [](Desk&, Window& subject) { subject.orderOut(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto subject = desk.window(subjectRect, StyleMask::borderless);
        // Occlusion is worked out on a later turn, so the loop must run before the first check and
        // again after arranging.
        desk.loop->runUntilIdle();
        ASSERT_TRUE(subject->occlusionVisible());
        c.arrange(desk, *subject);
        desk.loop->runUntilIdle();
        EXPECT_EQ(subject->occlusionVisible(), c.visible);
        // The content's last recorded state must agree with the window's own flag.
        EXPECT_EQ(Desk::content(subject).states.back().visible, c.visible);
    }
}

TEST(WindowServer, TellsOnALaterTurnWhenAWindowWasOrderedOutAndWhetherItWasTheLast) {
    Desk desk;
    std::vector<bool> told;
    // The callback gets true only when no window remains visible after the one ordered out.
    desk.server.onWindowOrderedOut = [&told](bool last) { told.push_back(last); };
    auto first = desk.window({100, 100, 200, 100});
    auto second = desk.window({400, 100, 200, 100});
    desk.loop->runUntilIdle();
    first->orderOut();
    desk.loop->runUntilIdle();
    // Nothing is told until the loop turns, then once with false because second still shows.
    EXPECT_EQ(told, (std::vector<bool>{false})); // the other one still shows
    second->close();
    // Closing also counts as ordering out, but the notice still waits for the loop.
    EXPECT_EQ(told.size(), 1u);
    desk.loop->runUntilIdle();
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
    // Ordering out a window that is already out yields no notice; the size check after the next
    // turn confirms it.
    second->orderOut(); // already out: nothing changes
    first->orderFront();
    desk.loop->runUntilIdle();
    EXPECT_EQ(told.size(), 2u);
    first->orderOut();
    desk.loop->runUntilIdle();
    // first was the only visible window, so its ordering out is the last and reports true.
    EXPECT_EQ(told, (std::vector<bool>{false, true, true}));
}

TEST(WindowServer, OcclusionObserversHearChangesOnlyOnALaterTurn) {
    Desk desk;
    // Made straight on the server and not yet ordered in, so the observer has nothing to report
    // until orderFront.
    auto subject = desk.server.makeWindow({200, 200, 300, 200}, standard);
    std::vector<bool> heard;
    auto token = subject->addOcclusionObserver([&](bool visible) { heard.push_back(visible); });
    subject->orderFront();
    EXPECT_TRUE(heard.empty());
    desk.loop->runUntilIdle();
    EXPECT_EQ(heard, (std::vector<bool>{true}));

    // The cover spans x 100…700 and y 100…500, over all of the subject's frame, x 200…500 and y
    // 200…428 with its title bar.
    auto cover = desk.window({100, 100, 600, 400}, StyleMask::borderless);
    desk.loop->runUntilIdle();
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    // Gone and back within one turn, or moved while still covering: nothing to tell.
    cover->orderOut();
    cover->orderFront();
    // Moved to x 110…710 and y 110…510, it still covers the subject, so the result of the turn
    // equals the last reported value and nothing is heard.
    cover->setFrameOrigin({110, 110});
    desk.loop->runUntilIdle();
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));

    cover->orderOut();
    desk.loop->runUntilIdle();
    // The workspace's sleep and wake notices are enough for the server to look again.
    desk.world.displays->setAsleep(macsim::SimEngineWorld::builtinDisplay, true);
    // Only the workspace notification is posted here, no screensChanged call, yet the server
    // re-checks; the five values are visible, covered, visible after the cover leaves, hidden on
    // sleep and visible on wake.
    desk.world.workspaceNotifications->post(WindowServer::screensDidSleepNotification);
    desk.loop->runUntilIdle();
    desk.world.displays->setAsleep(macsim::SimEngineWorld::builtinDisplay, false);
    desk.world.workspaceNotifications->post(WindowServer::screensDidWakeNotification);
    desk.loop->runUntilIdle();
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false, true}));

    // Once removed, the observer hears nothing, though the window's occlusion flag still changes.
    subject->removeOcclusionObserver(token);
    subject->orderOut();
    desk.loop->runUntilIdle();
    EXPECT_EQ(heard.size(), 5u);
    EXPECT_FALSE(subject->occlusionVisible());
}

TEST(WindowServer, BackingScaleIsTheScaleOfTheScreenAWindowOverlapsMost) {
    Desk desk;
    // An external display of 1 pixel per point to the right of the laptop's.
    desk.world.displays->addDisplay({2, {1440, 0, 1920, 1080}, false, false, 1}, 25, 0);
    struct Case {
        const char* name;
        Rect frame;
        double scale;
    };
    const Case cases[] = {
        {"on the laptop", {100, 100, 400, 300}, 2},
        {"on the external display", {1600, 100, 400, 300}, 1},
        {"mostly on the laptop", {1300, 100, 200, 300}, 2},
        {"mostly on the external display", {1400, 100, 200, 300}, 1},
        {"off every screen: the main screen's", {-10000, -10000, 100, 100}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = desk.window(c.frame, StyleMask::borderless);
        EXPECT_EQ(window->backingScaleFactor(), c.scale);
        // Rendering uses the backing scale, so a 400-point-wide window at scale 2 yields 800
        // pixels.
        Image picture = window->render();
        EXPECT_EQ(picture.pixelWidth(), static_cast<int>(c.frame.width * c.scale));
        EXPECT_EQ(Desk::content(window).states.back().backingScale, c.scale);
        // All cases share one desk; ordering each window out keeps the previous ones from
        // lingering on screen.
        window->orderOut();
    }
}

TEST(WindowServer, LocalMonitorsSeeTheApplicationsEventsFirstAndMaySwallowThem) {
    Desk desk;
    auto window = desk.window({100, 100, 300, 200}, standard);
    // A status item's button lives in the server's status bar, not in a window of the test's own.
    auto item = desk.server.statusBar().statusItem();
    int actions = 0;
    item->button()->action = [&] { ++actions; };

    std::vector<std::pair<EventType, Window*>> seen;
    bool currentMatches = true;
    // This watcher records only left presses and key downs, with the window each was aimed at, and
    // checks the server's current event is the one being shown to it.
    auto watcher = desk.server.addLocalMonitor(
        EventMask::of(EventType::leftMouseDown) | EventMask::of(EventType::keyDown), [&](const Event& event) {
            seen.emplace_back(event.type, event.window);
            currentMatches = currentMatches && desk.server.currentEvent() &&
                             desk.server.currentEvent()->type == event.type;
            // Passes the event on unchanged.
            return std::optional<Event>(event);
        });
    bool swallow = false;
    // Added second and matching everything: it either swallows the event by returning nullopt or
    // passes on a copy with the option modifier set.
    desk.server.addLocalMonitor(EventMask::any(), [&](const Event& event) -> std::optional<Event> {
        if (swallow)
            return std::nullopt;
        Event changed = event;
        changed.modifiers.option = true;
        return changed;
    });

    desk.server.click({150, 150});
    // Only the press matches the watcher's mask, so the release goes unrecorded; the event names
    // the window at the point.
    EXPECT_EQ(seen, (std::vector<std::pair<EventType, Window*>>{{EventType::leftMouseDown, window.get()}}));
    ASSERT_EQ(Desk::content(window).clicks().size(), 2u);
    // The content gets the copy changed by the second monitor, so a monitor's returned event
    // replaces the original.
    EXPECT_TRUE(Desk::content(window).mouseEvents.back().modifiers.option);
    EXPECT_TRUE(currentMatches);
    // The current event is cleared once delivery ends.
    EXPECT_FALSE(desk.server.currentEvent());

    desk.server.keyDown(KeyCode::tab, "\t");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back().first, EventType::keyDown);
    // A tab key down reaches the key window's content once it passes both monitors.
    EXPECT_EQ(Desk::content(window).keyEvents.size(), 1u);

    // The status item is the application's too; the desktop is not.
    desk.server.click(item->button()->frame().center());
    EXPECT_EQ(seen.size(), 3u);
    // A press on the status item is the application's own, so monitors see it, but it carries no
    // window.
    EXPECT_EQ(seen.back().second, nullptr);
    EXPECT_EQ(actions, 1);
    desk.server.click({1000, 500});
    // A click on the desktop belongs to another application, so the local monitors never see it.
    EXPECT_EQ(seen.size(), 3u);

    swallow = true;
    desk.server.click({150, 150});
    desk.server.keyDown(KeyCode::space, " ");
    desk.server.click(item->button()->frame().center());
    // All three events still reach the watcher, added first, while the second monitor swallows
    // them, so neither the window nor the status item's action sees them.
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(Desk::content(window).clicks().size(), 2u);
    EXPECT_EQ(Desk::content(window).keyEvents.size(), 1u);
    EXPECT_EQ(actions, 1);

    desk.server.removeMonitor(watcher);
    desk.server.click({150, 150});
    // Once removed, the watcher records nothing; the second monitor still swallows the click.
    EXPECT_EQ(seen.size(), 6u);
}

TEST(WindowServer, AccessibleTargetsListWhatIsOnScreenFrontToBackAndClickByLabel) {
    Desk desk;
    auto back = desk.window({100, 100, 300, 200}, standard);
    auto& content = Desk::content(back);
    // Element rects are in content coordinates with y downwards; the fields after the label are
    // left empty and the boolean marks each element enabled or not.
    content.elements = {
        {AccessibilityRole::button, {}, "Start", "", "", "", {10, 10, 80, 24}, true, nullptr},
        {AccessibilityRole::button, {}, "Stop", "", "", "", {100, 10, 80, 24}, false, nullptr},
        {AccessibilityRole::button, {}, "Covered", "", "", "", {200, 150, 80, 24}, true, nullptr},
    };
    // Borderless spanning x 280…480 and y 50…200, it has no title-bar buttons and covers the
    // "Covered" element, which lands on screen at x 300…380 and y 126…150.
    auto front = desk.window({280, 50, 200, 150}, StyleMask::borderless);
    Desk::content(front).elements = {
        {AccessibilityRole::staticText, {}, "Front", "", "", "", {0, 0, 50, 20}, true, nullptr}};
    auto labelled = desk.server.statusBar().statusItem();
    // The accessibility label is what gets listed for this item; the other item has only a
    // tooltip, which is listed in its place.
    labelled->button()->setAccessibilityLabel("Quorvel — Active");
    labelled->button()->setToolTip("Quorvel — Active");
    auto tipped = desk.server.statusBar().statusItem();
    tipped->button()->setToolTip("Other");
    int labelledClicks = 0;
    labelled->button()->action = [&] { ++labelledClicks; };

    std::vector<std::string> labels;
    for (const auto& target : desk.server.accessibleTargets())
        labels.push_back(target.label);
    // Order: status items first, then the front window's elements, then the back window's elements
    // and finally its three title-bar buttons.
    EXPECT_EQ(labels, (std::vector<std::string>{"Quorvel — Active", "Other", "Front", "Start", "Stop",
                                                "Covered", Window::closeButtonLabel,
                                                Window::miniaturizeButtonLabel, Window::zoomButtonLabel}));
    // Frames are on screen: the content's top-left corner is at (100, 300).
    EXPECT_EQ(desk.server.accessibleTargets()[3].frame, (Rect{110, 266, 80, 24}));

    // Disabled, covered by the window in front, or not there at all: nothing is clicked.
    EXPECT_FALSE(desk.server.clickTarget("Stop"));
    EXPECT_FALSE(desk.server.clickTarget("Covered"));
    EXPECT_FALSE(desk.server.clickTarget("Nothing of the kind"));
    EXPECT_TRUE(content.clicks().empty());
    EXPECT_TRUE(desk.server.clickTarget("Start"));
    ASSERT_EQ(content.clicks().size(), 2u);
    // The press lands at the element's centre, (10 + 80/2, 10 + 24/2) = (50, 22) in the content.
    EXPECT_EQ(content.mouseEvents.back().locationInWindow, (Point{50, 22}));
    // Status items can be clicked by label too, which runs the button's action.
    EXPECT_TRUE(desk.server.clickTarget("Quorvel — Active"));
    EXPECT_EQ(labelledClicks, 1);

    // An open menu's items come first, and only they can be clicked while it is open.
    auto menu = std::make_shared<Menu>();
    int chosen = 0;
    menu->addItem({"Pause", [&] { ++chosen; }});
    // The menu opens in a window of the server at the given point.
    menu->popUp(desk.server, {600, 600});
    EXPECT_EQ(desk.server.accessibleTargets().front().label, "Pause");
    EXPECT_EQ(desk.server.accessibleTargets().front().role, AccessibilityRole::menuItem);
    // While the menu is open, even an enabled, uncovered target outside it cannot be clicked.
    EXPECT_FALSE(desk.server.clickTarget("Start"));
    EXPECT_TRUE(desk.server.clickTarget("Pause"));
    EXPECT_EQ(chosen, 1);
    // Choosing an item runs its action and closes the menu.
    EXPECT_FALSE(menu->isOpen());
}

TEST(WindowServer, ATitledWindowsCloseButtonIsAButtonThatClickingByLabelPresses) {
    Desk desk;
    auto back = desk.window({100, 100, 300, 200}, standard);
    // Titled but not closable, so its close button is listed dimmed.
    auto fixed = desk.window({100, 500, 300, 200}, StyleMask::titled);
    auto hidden = desk.window({600, 500, 300, 200}, standard);
    // A hidden button is left out of the targets entirely.
    hidden->setButtonHidden(WindowButton::close, true);
    auto front = desk.window({600, 100, 300, 200}, standard);
    // A borderless window has no title bar and contributes no close button.
    desk.window({1000, 500, 200, 200}, StyleMask::borderless);
    auto closing = std::make_shared<Closing>();
    // Both windows share one delegate so the order of the two closes shows in one vector.
    back->delegate = closing;
    front->delegate = closing;

    std::vector<std::pair<Window*, AccessibleTarget>> buttons;
    for (const auto& target : desk.server.accessibleTargets()) {
        if (target.label == Window::closeButtonLabel)
            buttons.emplace_back(target.window, target);
    }
    // Front to back; a window without the closable style shows it dimmed, a hidden one is not there.
    ASSERT_EQ(buttons.size(), 3u);
    // front was made last so it lists first; hidden's button is skipped, and fixed comes before
    // back.
    EXPECT_EQ(buttons[0].first, front.get());
    EXPECT_EQ(buttons[1].first, fixed.get());
    EXPECT_EQ(buttons[2].first, back.get());
    EXPECT_EQ(buttons[0].second.role, AccessibilityRole::button);
    EXPECT_TRUE(buttons[0].second.enabled);
    EXPECT_FALSE(buttons[1].second.enabled);
    // In the title bar, 12 points in from the left and 8 down from the top: where it is drawn.
    EXPECT_EQ(buttons[2].second.frame, (Rect{112, 308, 12, 12}));

    // Pressed by label: the front window's, through the same close as a click on it.
    EXPECT_TRUE(desk.server.clickTarget(Window::closeButtonLabel));
    EXPECT_FALSE(front->isVisible());
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(closing->closedWhileVisible, (std::vector<bool>{true}));
    // With front closed, the next enabled match is back's, as fixed's is disabled and passed over.
    EXPECT_TRUE(desk.server.clickTarget(Window::closeButtonLabel));
    EXPECT_FALSE(back->isVisible());
    EXPECT_EQ(closing->closedWhileVisible, (std::vector<bool>{true, true}));
    // The dimmed one is all that is left, and it cannot be pressed.
    EXPECT_FALSE(desk.server.clickTarget(Window::closeButtonLabel));
    EXPECT_TRUE(fixed->isVisible());
}

TEST(WindowServer, EachTitleBarButtonWorksOnlyWhereTheStyleHasItsFlag) {
    // The title-bar buttons in their drawn order, left to right, paired by index with their labels
    // below.
    const WindowButton all[] = {WindowButton::close, WindowButton::miniaturize, WindowButton::zoom};
    const char* labels[] = {Window::closeButtonLabel, Window::miniaturizeButtonLabel,
                            Window::zoomButtonLabel};
    struct Case {
        const char* name;
        StyleMask style;
        // Whether the close, minimise and zoom buttons work.
        bool works[3];
    };
    const Case cases[] = {
        {"titled alone", StyleMask::titled, {false, false, false}},
        {"closable", StyleMask::titled | StyleMask::closable, {true, false, false}},
        {"closable and miniaturizable, not resizable", standard, {true, true, false}},
        {"resizable too", standard | StyleMask::resizable, {true, true, true}},
        {"not closable",
         StyleMask::titled | StyleMask::miniaturizable | StyleMask::resizable,
         {false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto window = desk.window({100, 100, 300, 200}, c.style);
        // The window is made key for each case; no check here depends on it.
        window->makeKey();
        auto closing = std::make_shared<Closing>();
        window->delegate = closing;

        // All three are listed, dimmed where they do nothing; only those that work can be clicked.
        std::vector<AccessibleTarget> listed;
        // Only button roles are kept, which in a window with no content elements leaves just the
        // three title-bar buttons.
        for (const auto& target : desk.server.accessibleTargets())
            if (target.role == AccessibilityRole::button)
                listed.push_back(target);
        std::vector<std::string> clickable;
        // clickableTargets lists only what a label click could press, so a dimmed button is left
        // out.
        for (const auto& target : desk.server.clickableTargets())
            clickable.push_back(target.label);
        std::vector<std::string> working;
        ASSERT_EQ(listed.size(), 3u);
        for (int index = 0; index < 3; ++index) {
            SCOPED_TRACE(labels[index]);
            EXPECT_EQ(window->isButtonEnabled(all[index]), c.works[index]);
            EXPECT_EQ(listed[index].label, labels[index]);
            EXPECT_EQ(listed[index].enabled, c.works[index]);
            // In the title bar, 20 points apart: where each is drawn.
            EXPECT_EQ(listed[index].frame, (Rect{112 + 20.0 * index, 308, 12, 12}));
            if (c.works[index])
                working.push_back(labels[index]);
        }
        EXPECT_EQ(clickable, working);

        // A click on one that does nothing leaves the window as it was.
        for (int index = 0; index < 3; ++index) {
            if (c.works[index])
                continue;
            // Pressing a dimmed button by pointer is tried too, not just by label.
            desk.server.click(listed[index].frame.center());
            EXPECT_TRUE(window->isVisible());
            EXPECT_FALSE(window->isMiniaturized());
            // The frame must stay at 300 wide and 228 high, the 200-point content plus the
            // 28-point title bar, so a dead zoom did not resize it.
            EXPECT_EQ(window->frame(), (Rect{100, 100, 300, 228}));
        }
        EXPECT_TRUE(closing->closedWhileVisible.empty());
    }
}

TEST(WindowServer, MinimiseTakesAWindowOffTheScreenUntilItIsShownAgainAndZoomFillsTheScreen) {
    Desk desk;
    auto back = desk.window({700, 100, 300, 200}, standard);
    // Resizable is added so that all three buttons, zoom included, work.
    auto window = desk.window({100, 100, 300, 200}, standard | StyleMask::resizable);
    // Made key so that minimising it is seen to hand the keyboard to back.
    window->makeKey();
    std::vector<bool> heard;
    window->addOcclusionObserver([&](bool visible) { heard.push_back(visible); });
    desk.loop->runUntilIdle();
    // The observer's first report, after one turn, is that the window is visible.
    EXPECT_EQ(heard, (std::vector<bool>{true}));
    const Rect frame = window->frame();
    // Title-bar button centres: index 0 is close at x + 18, and each next one is 20 points further
    // right, all at maxY − 14.
    auto buttonCentre = [&](int index) { return Point{frame.x + 18 + 20.0 * index, frame.maxY() - 14}; };

    // The minimise button, as the pointer presses it: the window leaves the screen and is seen no
    // more; the keyboard goes to the window behind; nothing of it is listed.
    desk.server.click(buttonCentre(1));
    EXPECT_TRUE(window->isMiniaturized());
    EXPECT_FALSE(window->isVisible());
    // Occlusion visibility drops at once, while the observer hears of it only after the next turn.
    EXPECT_FALSE(window->occlusionVisible());
    EXPECT_TRUE(back->isKey());
    desk.loop->runUntilIdle();
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    // A minimised window contributes no targets, its title-bar buttons included.
    for (const auto& target : desk.server.accessibleTargets())
        EXPECT_NE(target.window, window.get());

    // Shown again, it comes back as it was, in front and key.
    window->makeKeyAndOrderFront();
    EXPECT_FALSE(window->isMiniaturized());
    EXPECT_TRUE(window->isKey());
    // Restoring keeps the frame it had before minimising.
    EXPECT_EQ(window->frame(), frame);
    desk.loop->runUntilIdle();
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true}));
    // By its label, as VoiceOver presses it.
    EXPECT_TRUE(desk.server.clickTarget(Window::miniaturizeButtonLabel));
    EXPECT_TRUE(window->isMiniaturized());
    // Restores the window so the zoom button below is on screen to be clicked.
    window->makeKeyAndOrderFront();

    // Zoom: the screen's visible frame (below the menu bar, above the Dock), then back.
    desk.server.click(buttonCentre(2));
    // The visible frame starts above a 70-point area at the bottom and stops below a 25-point bar
    // at the top of a 900-point screen: 900 − 25 − 70 = 805 high.
    EXPECT_EQ(window->frame(), (Rect{0, 70, 1440, 805}));
    // The content gets the frame minus the 28-point title bar, 805 − 28 = 777.
    EXPECT_EQ(Desk::content(window).frameSize, (Size{1440, 777}));
    // Zooming again returns the window to the frame saved before the first zoom.
    EXPECT_TRUE(desk.server.clickTarget(Window::zoomButtonLabel));
    EXPECT_EQ(window->frame(), frame);
}

TEST(WindowServer, CommandWClosesTheKeyWindowOnlyWhereItsCloseButtonWouldAndEscapeLeavesItOpen) {
    struct Case {
        const char* name;
        StyleMask style;
        // Title-bar buttons hidden before the keys are sent.
        std::vector<WindowButton> hiddenButtons;
        bool closes;
    };
    const Case cases[] = {
        {"titled and closable", standard, {}, true},
        {"close button alone, content under the title bar",
         standard | StyleMask::fullSizeContentView,
         {WindowButton::miniaturize, WindowButton::zoom},
         true},
        {"titled, not closable", StyleMask::titled, {}, false},
        {"no buttons at all",
         StyleMask::titled | StyleMask::fullSizeContentView,
         {WindowButton::close, WindowButton::miniaturize, WindowButton::zoom},
         false},
        {"closable with its close button hidden", standard, {WindowButton::close}, false},
        {"borderless that takes the keyboard", StyleMask::closable, {}, false},
    };
    const Modifiers command{.command = true};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto window = desk.window({100, 100, 300, 200}, c.style);
        for (WindowButton button : c.hiddenButtons)
            window->setButtonHidden(button, true);
        // Every case may take the keyboard, including the borderless one, so only the close
        // button's rules decide.
        window->setCanBecomeKey(true);
        window->makeKey();
        auto closing = std::make_shared<Closing>();
        window->delegate = closing;
        // The content declines keys, so each reaches the window after the content has seen it.
        Desk::content(window).takesKeys = false;

        // Escape cancels nothing in a window whose content has no cancel button; nor do keys near command-W.
        desk.server.keyDown(KeyCode::escape, "\x1b");
        // Shift or option added to command, or no command at all, is not command-W.
        desk.server.keyDown(KeyCode::w, "W", {.shift = true, .command = true});
        desk.server.keyDown(KeyCode::w, "w", {.option = true, .command = true});
        desk.server.keyDown(KeyCode::w, "w");
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(closing->closedWhileVisible.empty());

        desk.server.keyDown(KeyCode::w, "w", command);
        EXPECT_EQ(window->isVisible(), !c.closes);
        // Where it closes, the delegate hears while the window is still visible.
        EXPECT_EQ(closing->closedWhileVisible, c.closes ? std::vector<bool>{true} : std::vector<bool>{});
        // The content heard every key first.
        EXPECT_EQ(Desk::content(window).keyEvents.size(), 5u);
    }

    // Content that takes command-W itself keeps it from the window.
    Desk desk;
    auto window = desk.window({100, 100, 300, 200}, standard);
    window->makeKey();
    desk.server.keyDown(KeyCode::w, "w", command);
    EXPECT_TRUE(window->isVisible());
    // The content got the key and the window stayed open.
    EXPECT_EQ(Desk::content(window).keyEvents.size(), 1u);
}

TEST(WindowServer, AppearanceAndAccessibilityOptionsReachWindowsButtonsAndTheWorkspace) {
    Desk desk;
    auto window = desk.window({100, 100, 300, 200}, standard);
    auto item = desk.server.statusBar().statusItem();
    std::vector<Appearance> heard;
    // The observer hears a change of the button's effective appearance; setting the same value
    // twice must yield one notice.
    item->button()->addAppearanceObserver([&](Appearance appearance) { heard.push_back(appearance); });
    int notices = 0;
    desk.world.workspaceNotifications->addObserver(
        WindowServer::accessibilityDisplayOptionsDidChangeNotification, std::nullopt,
        [&](const macsim::SimNotification&) { ++notices; });
    // Reads the dark flag from the last state the window's content recorded.
    auto dark = [&] { return Desk::content(window).states.back().dark; };

    EXPECT_FALSE(dark());
    desk.server.setSystemAppearance(Appearance::dark);
    desk.server.setSystemAppearance(Appearance::dark);
    EXPECT_TRUE(dark());
    EXPECT_EQ(heard, (std::vector{Appearance::dark}));
    EXPECT_EQ(item->button()->effectiveAppearance(), Appearance::dark);

    // The application's own appearance: windows follow it, the menu bar keeps the system's.
    EXPECT_TRUE(desk.server.setApplicationAppearance(std::optional<std::string>("NSAppearanceNameAqua")));
    EXPECT_FALSE(dark());
    EXPECT_EQ(item->button()->effectiveAppearance(), Appearance::dark);
    // An unknown name is refused and leaves the application appearance as it was, light.
    EXPECT_FALSE(desk.server.setApplicationAppearance(std::optional<std::string>("Sepia")));
    EXPECT_EQ(desk.server.applicationAppearance(), Appearance::light);
    EXPECT_TRUE(desk.server.setApplicationAppearance(std::optional<std::string>("DarkAqua")));
    EXPECT_TRUE(dark());
    // A window's own appearance overrides the application's.
    window->setAppearance(Appearance::light);
    EXPECT_FALSE(dark());
    // Clearing the application appearance succeeds and returns to following the system, still
    // dark.
    EXPECT_TRUE(desk.server.setApplicationAppearance(std::optional<std::string>()));
    EXPECT_EQ(desk.server.effectiveApplicationAppearance(), Appearance::dark);

    desk.server.setAccessibilityDisplayOptions({true, false});
    desk.server.setAccessibilityDisplayOptions({true, false});
    // Setting the same options twice posts only once.
    EXPECT_EQ(notices, 1);
    desk.server.setAccessibilityDisplayOptions({true, true});
    // A changed option posts again.
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(Desk::content(window).states.back().reduceMotion);
    EXPECT_TRUE(Desk::content(window).states.back().increasedContrast);
    EXPECT_TRUE(desk.server.reduceMotion());
}

TEST(WindowServer, AWindowFollowingItsContentTakesItsFittingSizeKeepingItsTopLeftCorner) {
    Desk desk;
    auto window = desk.server.makeWindow({0, 0, 10, 10}, standard);
    // The content reports a fitting size of 400×300, which the window adopts for its content rect.
    auto content = std::make_shared<FakeContent>(Color::hex(0x3366CC), Size{400, 300});
    window->setContentView(content);
    window->setContentSizeFollowsContent(true);
    // The frame adds the 28-point title bar to the 300-point content height.
    EXPECT_EQ(window->frame().size(), (Size{400, 328}));
    EXPECT_EQ(content->frameSize, (Size{400, 300}));
    // Centred on the visible frame (900 - 25 - 70 points high from y = 70), a little above the middle.
    window->center();
    // Horizontally centred on the 1440-point-wide visible frame: (1440 − 400) / 2 = 520.
    EXPECT_EQ(window->frame().x, 520);
    // The remaining height is 805 − 328 = 477, and 60 % of it above y 70 gives 70 + 286.2, rounded
    // to 356.
    EXPECT_EQ(window->frame().y, std::round(70 + (805 - 328) * 0.6));

    double top = window->frame().maxY();
    // The content now reports a smaller fitting size and says its size changed.
    content->fitting = {360, 200};
    content->onSizeChanged();
    EXPECT_EQ(window->contentRect().size(), (Size{360, 200}));
    // The window shrinks downwards from a fixed top edge, so maxY is unchanged.
    EXPECT_EQ(window->frame().maxY(), top);
    EXPECT_EQ(content->frameSize, (Size{360, 200}));

    // A full-size content view fills the frame, title bar included.
    auto full = desk.server.makeWindow({0, 0, 10, 10}, standard | StyleMask::fullSizeContentView);
    full->setContentView(std::make_shared<FakeContent>(Color::hex(0x3366CC), Size{300, 200}));
    full->setContentSizeFollowsContent(true);
    // With content under the title bar, the frame equals the content size, 300×200, with no 28
    // points added.
    EXPECT_EQ(full->frame().size(), (Size{300, 200}));
}

TEST(WindowServer, HostsAViewTreeWhoseControlsThePointerReachesThroughTheServer) {
    // The test stops if no text system can be made, since the hosted controls need one to lay out
    // text.
    auto text = TextSystem::make(QUORVEL_FONTS_CONF);
    ASSERT_TRUE(text);
    Desk desk(text);
    int starts = 0;
    // The picker's selection is an index into its options, starting at "2 minutes".
    int minutes = 1;
    Environment environment;
    environment.textSystem = text;
    // The hosting view builds its tree from the closure, which captures the counters by reference
    // so their values are read after each action.
    auto host = std::make_shared<HostingView>(
        desk.loop,
        [&] {
            return VStack(HorizontalAlignment::center, 8,
                          {Button("Start", [&] { ++starts; }),
                           MenuPicker("Idle time", {"1 minute", "2 minutes", "5 minutes"}, minutes,
                                      [&](int chosen) { minutes = chosen; })})
                .padding(20);
        },
        environment);
    auto window = desk.server.makeWindow({0, 0, 10, 10}, standard);
    window->setContentView(host);
    window->setContentSizeFollowsContent(true);
    window->center();
    window->makeKeyAndOrderFront();
    // One loop turn lets the hosted tree lay out before its size is compared.
    desk.loop->runUntilIdle();
    EXPECT_EQ(window->contentRect().size(), host->fittingSize());
    // The centred window lies on the laptop screen, whose scale is 2.
    EXPECT_EQ(window->backingScaleFactor(), 2);

    EXPECT_TRUE(desk.server.clickTarget("Start"));
    desk.loop->runUntilIdle();
    // Clicking the button by label runs its action once the loop turns.
    EXPECT_EQ(starts, 1);

    // The picker’s menu opens in a window of the server; its items are targets like any other.
    EXPECT_TRUE(desk.server.clickTarget("Idle time"));
    desk.loop->runUntilIdle();
    ASSERT_TRUE(desk.server.openMenu());
    EXPECT_TRUE(desk.server.clickTarget("5 minutes"));
    desk.loop->runUntilIdle();
    // "5 minutes" is the third option, so the picker reports index 2.
    EXPECT_EQ(minutes, 2);
    // Choosing an item closes the menu.
    EXPECT_FALSE(desk.server.openMenu());
}

/// The kinds of the pointer events a window's content heard.
std::vector<EventType> kinds(const std::shared_ptr<Window>& window) {
    // Reads the content's recorded pointer events in the order they arrived.
    std::vector<EventType> list;
    for (const Event& event : Desk::content(window).mouseEvents)
        list.push_back(event.type);
    return list;
}

// The window below spans x 100…300 and, in the Mac's global coordinates (y downwards), y 300…400.
TEST(WindowServer, WhatTheMacsInputDeliversReachesTheWindowsAtTheCursor) {
    Desk desk;
    auto& input = *desk.world.input;
    // The content rect spans server y 500…600; on a 900-point screen with y downwards that is Mac
    // y 300…400.
    auto window = desk.window({100, 500, 200, 100}, standard);
    window->makeKey();
    auto& content = Desk::content(window);

    input.ownerMoveTo({150, 350});
    // The server flips y: 900 − 350 = 550.
    EXPECT_EQ(desk.server.mouseLocation(), (Point{150, 550}));
    ASSERT_EQ(kinds(window), (std::vector{EventType::mouseMoved}));
    // In the content, (150 − 100, 600 − 550) = (50, 50).
    EXPECT_EQ(content.mouseEvents.back().locationInWindow, (Point{50, 50}));

    // The right button with Control held, then a move posted by an application (the engine's own).
    input.ownerButton(macsim::MouseButton::right, true, macsim::eventFlagMaskControl);
    input.ownerButton(macsim::MouseButton::right, false, macsim::eventFlagMaskControl);
    // A move created and posted at the HID tap, as another application would, rather than moved by
    // the owner.
    auto move = input.createMouseEvent(std::nullopt, macsim::EventType::mouseMoved, {120, 310},
                                       macsim::MouseButton::left);
    input.post(macsim::EventTapLocation::hidEventTap, *move);
    EXPECT_EQ(kinds(window), (std::vector{EventType::mouseMoved, EventType::rightMouseDown,
                                          EventType::rightMouseUp, EventType::mouseMoved}));
    // The Control flag on the right press becomes the control modifier.
    EXPECT_TRUE(content.mouseEvents[1].modifiers.control);
    // Mac (120, 310) is server (120, 590), which is (20, 10) in the content.
    EXPECT_EQ(content.mouseEvents.back().locationInWindow, (Point{20, 10}));

    // What a tap swallows never arrives; a drag whose press the window never saw is a move to it.
    const macsim::MachPort tap = swallowLeftClicks(input);
    input.ownerButton(macsim::MouseButton::left, true);
    input.ownerDrag(macsim::MouseButton::left, 5, 5);
    input.ownerButton(macsim::MouseButton::left, false);
    // Five events: the three earlier, the posted move and the drag.
    EXPECT_EQ(content.mouseEvents.size(), 5u);
    EXPECT_EQ(content.mouseEvents.back().type, EventType::mouseMoved);
    // The drag starts from the cursor at Mac (120, 310), where the posted move left it; 5 points
    // on gives (125, 315), or (25, 15) in the content.
    EXPECT_EQ(content.mouseEvents.back().locationInWindow, (Point{25, 15}));
    input.machPortInvalidate(tap);

    // Keys go to the key window with their flags and characters; a modifier key alone only changes the
    // flags, and releases reach no window here.
    input.ownerKey(56, true, macsim::eventFlagMaskShift);
    input.ownerKey(0, true, macsim::eventFlagMaskShift | macsim::eventFlagMaskCommand, "A");
    input.ownerKey(0, false, macsim::eventFlagMaskShift | macsim::eventFlagMaskCommand, "A");
    input.ownerKey(56, false);
    // Only the key down of code 0 arrives; both releases are dropped.
    ASSERT_EQ(content.keyEvents.size(), 1u);
    EXPECT_EQ(content.keyEvents[0].keyCode, KeyCode::a);
    EXPECT_EQ(content.keyEvents[0].characters, "A");
    EXPECT_EQ(content.keyEvents[0].modifiers, (Modifiers{.shift = true, .command = true}));
    // The screen location is the cursor's, Mac (125, 315), flipped to 900 − 315 = 585.
    EXPECT_EQ(content.keyEvents[0].screenLocation, (Point{125, 585}));
}

TEST(WindowServer, HoverIsWorkedOutFromTheCursorAsWindowsComeAndGo) {
    Desk desk;
    auto& input = *desk.world.input;
    auto below = desk.window({100, 500, 200, 100}, StyleMask::borderless);
    // Hover is worked out on a later turn, so each change is followed by a loop run.
    auto settle = [&] { desk.loop->runUntilIdle(); };
    input.ownerMoveTo({150, 350});
    // The window is borderless, so Mac (150, 350) lands in it at (50, 50) as in the previous test.
    ASSERT_EQ(kinds(below), (std::vector{EventType::mouseMoved}));

    // Gone from under the pointer, it hears the pointer leave, so nothing in it stays lit.
    below->orderOut();
    settle();
    // Ordering out under the pointer makes the window hear the pointer exit.
    EXPECT_EQ(kinds(below), (std::vector{EventType::mouseMoved, EventType::mouseExited}));
    // Back where the pointer no longer is, it hears nothing; back under the pointer, it hears where.
    input.ownerMoveTo({1000, 700});
    // The cursor is now outside the window's rect, so its return sends nothing.
    below->orderFront();
    settle();
    EXPECT_EQ(Desk::content(below).mouseEvents.size(), 2u);
    below->orderOut();
    // The move happens while the window is out, so it hears nothing until it returns under the
    // cursor.
    input.ownerMoveTo({150, 350});
    below->orderFront();
    settle();
    EXPECT_EQ(kinds(below),
              (std::vector{EventType::mouseMoved, EventType::mouseExited, EventType::mouseMoved}));
    EXPECT_EQ(Desk::content(below).mouseEvents.back().locationInWindow, (Point{50, 50}));

    // A window coming in front under the pointer takes the hover from the one below.
    auto above = desk.window({120, 480, 100, 100}, StyleMask::borderless);
    settle();
    // The window below hears an exit, its fourth event.
    EXPECT_EQ(kinds(below).back(), EventType::mouseExited);
    EXPECT_EQ(kinds(above), (std::vector{EventType::mouseMoved}));
    // Nothing changed under the pointer: no window hears of a later check.
    above->setAlphaValue(0.9);
    settle();
    EXPECT_EQ(kinds(above).size(), 1u);
    EXPECT_EQ(kinds(below).size(), 4u);
}

// The server's own entry points take events as the Mac has delivered them: none moves the cursor, resets
// the idle readings or passes the Mac's input, though each is routed to the window at its point.
TEST(WindowServer, ItsOwnEntryPointsRouteEventsAndMoveNothingOfTheMac) {
    struct Case {
        const char* what;
        // Hands one event, or a pair, straight to the server.
        std::function<void(Desk&)> hand;
        // The events the content should hear: a click counts 3, one more than the bare press and
        // release.
        std::size_t heard;
    };
    // Server coordinates inside the window's content, which spans x 100…300 and y 500…600.
    const Point inside{150, 550};
    const std::vector<Case> cases{
        {"a move", [&](Desk& d) { d.server.mouseMoved(inside); }, 1},
        {"a press and a release",
         [&](Desk& d) {
             d.server.mouseDown(inside);
             d.server.mouseUp(inside);
         },
         2},
        {"a click", [&](Desk& d) { d.server.click(inside); }, 3},
        {"a click by label", [](Desk& d) { EXPECT_TRUE(d.server.clickTarget("Start")); }, 3},
        {"a key", [](Desk& d) { d.server.keyDown(KeyCode::a, "a"); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk desk;
        auto& input = *desk.world.input;
        auto window = desk.window({100, 500, 200, 100}, standard);
        window->makeKey();
        Desk::content(window).elements = {
            {AccessibilityRole::button, {}, "Start", "", "", "", {0, 0, 100, 100}, true, nullptr}};
        const macsim::SimPoint cursor = desk.world.displays->cursorLocation();
        // Advancing the clock 60 seconds lets the idle reading show whether any entry point reset
        // it.
        desk.world.clock->advance(60);

        c.hand(desk);
        EXPECT_EQ(Desk::content(window).mouseEvents.size() + Desk::content(window).keyEvents.size(), c.heard);
        // The cursor has not moved.
        EXPECT_EQ(desk.world.displays->cursorLocation(), cursor);
        EXPECT_DOUBLE_EQ(input.secondsSinceLastEventType(macsim::EventSourceStateID::hidSystemState,
                                                         macsim::anyInputEventType),
                         60);
        // Nothing went through the simulated Mac input.
        EXPECT_EQ(input.deliveryCount(), 0u);
    }
}

TEST(WindowServer, ClickingByLabelReadsTheLabelAsAPersonDoes) {
    Desk desk;
    auto window = desk.window({100, 100, 300, 200}, standard);
    auto& content = Desk::content(window);
    content.elements = {
        {AccessibilityRole::button, {}, "10:47\u202FAM", "", "", "", {10, 10, 120, 24}, true, nullptr},
        {AccessibilityRole::button, {}, "10:47 AM", "", "", "", {10, 50, 120, 24}, true, nullptr},
        {AccessibilityRole::button, {}, "Caf\u00E9", "", "", "", {150, 10, 80, 24}, true, nullptr},
    };
    auto pressedAt = [&]() -> std::optional<Point> {
        if (content.mouseEvents.empty())
            return std::nullopt;
        return content.mouseEvents.back().locationInWindow;
    };
    // Any kind of space for any other, a letter however it is composed.
    EXPECT_TRUE(desk.server.clickTarget("10:47\u00A0AM"));
    // That element's centre is (10 + 60, 10 + 12) = (70, 22).
    EXPECT_EQ(pressedAt(), (Point{70, 22}));
    // e followed by a combining acute matches the precomposed é; centre (150 + 40, 10 + 12).
    EXPECT_TRUE(desk.server.clickTarget("Cafe\u0301"));
    EXPECT_EQ(pressedAt(), (Point{190, 22}));
    // A label as typed wins over one further front that only reads the same.
    EXPECT_TRUE(desk.server.clickTarget("10:47 AM"));
    EXPECT_EQ(pressedAt(), (Point{70, 62}));
    // A label that is only a prefix of a target does not match.
    EXPECT_FALSE(desk.server.clickTarget("10:47"));
}

// A distinct exception type so the tests catch only the failures they cause.
struct Failure : std::runtime_error {
    Failure() : std::runtime_error("handler failed") {}
};

/// Fake content whose handler throws at the first event of one kind it hears.
class ThrowingContent : public FakeContent {
public:
    // Throws before the fake content records the event, so the throwing event is never recorded.
    bool mouseEvent(const Event& event) override {
        throwOnce(event.type);
        return FakeContent::mouseEvent(event);
    }
    bool keyEvent(const Event& event) override {
        throwOnce(event.type);
        return FakeContent::keyEvent(event);
    }

    // The kind to fail on; unset means never throw.
    std::optional<EventType> throwOn;

private:
    // Clears the kind before throwing, so only the first matching event fails.
    void throwOnce(EventType type) {
        if (throwOn == type) {
            throwOn.reset();
            throw Failure();
        }
    }
};

// A handler that throws passes its exception to whoever handed the event in, and leaves nothing held:
// the next events, from the Mac's input or handed in, reach the windows as ever.
TEST(WindowServer, AHandlerThatThrowsOnceLeavesTheNextEventsDelivered) {
    struct ThrowDesk : Desk {
        ThrowDesk() {
            // The first window gets the throwing content and the keyboard; the second, made
            // through the desk, has plain fake content.
            first = server.makeWindow({100, 500, 200, 100}, standard);
            first->setContentView(content);
            first->makeKeyAndOrderFront();
            second = window({500, 500, 200, 100}, standard);
        }
        std::shared_ptr<ThrowingContent> content = std::make_shared<ThrowingContent>();
        std::shared_ptr<Window> first, second;
        // A point in each window's content, x 100…300 and x 500…700 at y 550.
        const Point inFirst{200, 550}, inSecond{600, 550};
    };
    struct Case {
        const char* what;
        // The kind the first window's content throws on; unset where something other than the
        // content throws.
        std::optional<EventType> throwOn;
        /// What throws.
        std::function<void(ThrowDesk&)> act;
    };
    const std::vector<Case> cases{
        {"the owner's move", EventType::mouseMoved, [](ThrowDesk& d) { d.owner().moveTo(d.inFirst); }},
        {"the owner's press", EventType::leftMouseDown,
         [](ThrowDesk& d) {
             // The hand lets the button go whatever the press did.
             try {
                 // Should the press throw, the button is released before rethrowing so no press
                 // stays held for the next steps.
                 d.owner().press(d.inFirst);
             } catch (const Failure&) {
                 d.owner().release(d.inFirst);
                 throw;
             }
         }},
        {"the owner's release", EventType::leftMouseUp, [](ThrowDesk& d) { d.owner().click(d.inFirst); }},
        {"the owner's key", EventType::keyDown, [](ThrowDesk& d) { d.owner().key(KeyCode::a, "a"); }},
        {"a release handed to the server", EventType::leftMouseUp,
         [](ThrowDesk& d) { d.server.click(d.inFirst); }},
        {"a menu item's action, chosen by the owner", std::nullopt,
         [](ThrowDesk& d) {
             auto item = d.server.statusBar().statusItem();
             auto menu = std::make_shared<Menu>();
             menu->addItem({"Fail", [] { throw Failure(); }});
             item->setMenu(menu);
             // Opens the item's menu with a click on its button.
             d.owner().click(item->button()->frame().center());
             ASSERT_TRUE(menu->isOpen());
             const Rect frame = menu->menuWindow()->frame();
             // Row rects count from the menu's top, so the first row's centre is maxY minus the
             // row's midY.
             d.owner().click({frame.midX(), frame.maxY() - menu->rowRect(0).midY()});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowDesk desk;
        desk.content->throwOn = c.throwOn;
        EXPECT_THROW(c.act(desk), Failure);
        // The content threw exactly once and cleared its kind.
        EXPECT_FALSE(desk.content->throwOn);

        // The owner goes to the other window, clicks it and types there.
        auto owner = desk.owner();
        owner.moveTo(desk.inSecond);
        owner.click(desk.inSecond);
        owner.key(KeyCode::q, "q");
        // No menu is left open, the menu case included.
        EXPECT_FALSE(desk.server.openMenu());
        EXPECT_EQ(kinds(desk.second),
                  (std::vector{EventType::mouseMoved, EventType::leftMouseDown, EventType::leftMouseUp}));
        std::string typed;
        for (const Event& key : Desk::content(desk.second).keyEvents)
            typed += key.characters;
        EXPECT_EQ(typed, "q");
    }
}

TEST(WindowServer, AWindowFollowsItsContentAgainAfterMeasuringItThrewOnce) {
    class FailingOnce : public FakeContent {
    public:
        using FakeContent::FakeContent;
        Size fittingSize() override {
            // std::exchange clears the flag as it reads it, so only the first call throws.
            if (std::exchange(fails, false))
                throw Failure();
            return FakeContent::fittingSize();
        }
        bool fails = true;
    };
    Desk desk;
    auto window = desk.server.makeWindow({0, 0, 10, 10}, standard);
    auto content = std::make_shared<FailingOnce>(Color::hex(0x3366CC), Size{400, 300});
    window->setContentView(content);
    // The failed measurement reaches the caller.
    EXPECT_THROW(window->setContentSizeFollowsContent(true), Failure);
    content->fitting = {360, 200};
    content->onSizeChanged();
    // Following was still turned on by the call that threw, so the next size change resizes the
    // window.
    EXPECT_EQ(window->contentRect().size(), (Size{360, 200}));
}

} // namespace
} // namespace viewkit
