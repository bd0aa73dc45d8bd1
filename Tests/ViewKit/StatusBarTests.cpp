/*
 * Drives the status bar, its menus and its popovers through the simulated window server that Desk
 * provides, and checks their geometry, highlighting, event routing and keyboard handling. Each
 * test builds a fresh Desk, asks the server's status bar for items, and sends pointer and key
 * events through the server, so every interaction passes through one dispatch path. MenuDesk sets
 * up a six-row menu whose actions and close handler write to one log, and tests tell item actions,
 * the button's action and closes apart by the log's order. Popover tests attach FakeContent views
 * and a counting delegate. Pop-up menu tests open menus either through a content view's
 * onPopUpMenu request or through Menu::popUp directly.
 */
#include <gtest/gtest.h>

#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Views/Button.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Views/Picker.hpp"
#include "ViewKit/Windows/Menu.hpp"
#include "ViewKit/Windows/Popover.hpp"

namespace viewkit {
namespace {

TEST(StatusBar, SquareItemsLineUpFromTheClockLeftwards) {
    Desk desk;
    auto first = desk.server.statusBar().statusItem();
    auto second = desk.server.statusBar().statusItem();
    // Without a text system the clock is taken as 110 points wide: the items end 12 + 110 + 8 points
    // from the right edge, each as wide as the 25-point menu bar is high, at the top of the screen.
    EXPECT_EQ(first->button()->frame(), (Rect{1285, 875, 25, 25}));
    // Each new item goes one button width further left: 1285 - 25 = 1260. Together with the
    // comment above, this puts the right edge at 1285 + 25 + 8 + 110 + 12 = 1440.
    EXPECT_EQ(second->button()->frame(), (Rect{1260, 875, 25, 25}));
    EXPECT_EQ(first->button()->bounds(), (Rect{0, 0, 25, 25}));
    // The button's local y grows downward. A strip 20 points down and 5 high is its bottom edge,
    // so it lands at the frame's own bottom, y 875, not at 875 + 20.
    EXPECT_EQ(first->button()->convertRectToScreen({0, 20, 25, 5}), (Rect{1285, 875, 25, 5}));

    // Removing an item detaches its button, so the caller's pointer to it becomes null. The
    // remaining item moves right into the freed slot next to the clock.
    desk.server.statusBar().removeStatusItem(first);
    EXPECT_EQ(first->button(), nullptr);
    EXPECT_EQ(second->button()->frame(), (Rect{1285, 875, 25, 25}));
    EXPECT_EQ(desk.server.statusBar().items().size(), 1u);
}

TEST(StatusBar, TheButtonActsWhenThePointerIsReleasedOverIt) {
    const EventMask leftUp = EventMask::of(EventType::leftMouseUp);
    const EventMask bothUp = leftUp | EventMask::of(EventType::rightMouseUp);
    // One row per case: which release events the button reacts to, the pointer button and
    // modifiers held, whether the pointer is released off the button, and the event types the
    // action should see.
    struct Case {
        const char* name;
        EventMask mask;
        MouseButton button;
        Modifiers modifiers;
        bool releaseElsewhere;
        std::vector<EventType> actions;
    };
    // A left-only mask ignores a right click entirely. Control with the left button still reports
    // leftMouseUp, and the control flag reaches the action only through the current event.
    const Case cases[] = {
        {"left click", leftUp, MouseButton::left, {}, false, {EventType::leftMouseUp}},
        {"right click to a left-only button", leftUp, MouseButton::right, {}, false, {}},
        {"right click", bothUp, MouseButton::right, {}, false, {EventType::rightMouseUp}},
        {"control click", bothUp, MouseButton::left, {.control = true}, false, {EventType::leftMouseUp}},
        {"released elsewhere", bothUp, MouseButton::left, {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto item = desk.server.statusBar().statusItem();
        StatusBarButton& button = *item->button();
        button.sendActionOn(c.mask);
        std::vector<EventType> actions;
        bool controlSeen = false;
        // The action learns about the triggering event only through currentEvent. ASSERT_TRUE
        // inside the lambda returns from the lambda alone, not from the test.
        button.action = [&] {
            const auto& event = desk.server.currentEvent();
            ASSERT_TRUE(event.has_value());
            actions.push_back(event->type);
            controlSeen = event->modifiers.control;
        };
        Point center = button.frame().center();
        desk.server.mouseDown(center, c.button, c.modifiers);
        // A press only highlights the button. The action waits for the release.
        EXPECT_TRUE(actions.empty());
        EXPECT_TRUE(button.isHighlighted());
        // Releasing at {700, 400}, away from the button, sends no action but still clears the
        // highlight.
        desk.server.mouseUp(c.releaseElsewhere ? Point{700, 400} : center, c.button, c.modifiers);
        EXPECT_EQ(actions, c.actions);
        // controlSeen is written only when the action runs, so it must be false in every case
        // whose action list is empty.
        EXPECT_EQ(controlSeen, c.modifiers.control && !c.actions.empty());
        EXPECT_FALSE(button.isHighlighted());
    }
}

TEST(StatusBar, PerformClickSendsTheActionAsALeftClick) {
    Desk desk;
    auto item = desk.server.statusBar().statusItem();
    std::optional<EventType> seen;
    // performClick synthesizes a current event for the duration of the action. The event is a
    // left-button release regardless of the button's action mask.
    item->button()->action = [&] { seen = desk.server.currentEvent()->type; };
    item->button()->performClick();
    EXPECT_EQ(seen, EventType::leftMouseUp);
    // The synthesized event is gone once performClick returns.
    EXPECT_FALSE(desk.server.currentEvent());
}

TEST(Menu, KeyEquivalentsShowTheirModifiersInThePlatformsOrder) {
    struct Case {
        std::string key;
        Modifiers modifiers;
        std::string text;
    };
    // In the expected strings, control comes before option, option before shift, and command comes
    // last. The key is shown in upper case. An empty key gives empty text whatever the modifiers.
    const Case cases[] = {
        {"m", {.shift = true, .option = true}, "⌥⇧M"},
        {"m", {.control = true, .option = true}, "⌃⌥M"},
        {"m", {.control = true, .option = true, .command = true}, "⌃⌥⌘M"},
        {"q", {.command = true}, "⌘Q"},
        {"", {.command = true}, ""},
    };
    for (const Case& c : cases) {
        MenuItem item{"Item"};
        item.keyEquivalent = c.key;
        item.keyEquivalentModifiers = c.modifiers;
        EXPECT_EQ(item.keyEquivalentText(), c.text) << c.key;
    }
}

// Row indices used below: 0 is Pause, which has a key equivalent; 1 is the second enabled item; 2
// is a separator; 3 has no action; 4 is a separator; 5 is Quit.
struct MenuDesk : Desk {
    MenuDesk() {
        menu = std::make_shared<Menu>();
        MenuItem pause{"Pause", [this] { log.push_back("Pause"); }, "m"};
        pause.keyEquivalentModifiers = {.shift = true, .option = true};
        menu->addItem(pause);
        menu->addItem({"Open Quorvel", [this] { log.push_back("Open Quorvel"); }});
        menu->addItem(MenuItem::separator());
        // Added without an action, this row behaves as disabled in the tests: clicks and arrow
        // keys pass over it.
        menu->addItem({"Check for Updates…"});
        menu->addItem(MenuItem::separator());
        menu->addItem({"Quit Quorvel", [this] { log.push_back("Quit Quorvel"); }, "q"});
        // Every close appends "closed", so the log shows whether an item's action ran before or
        // after the menu closed.
        menu->onClose = [this] { log.push_back("closed"); };
        item = server.statusBar().statusItem();
        // With a menu attached, clicking the button opens the menu instead of sending the button's
        // action.
        item->setMenu(menu);
        item->button()->action = [this] { log.push_back("action"); };
        // The qualification reaches Desk's window-making method, which the member named window
        // hides. The window sits behind the menu so tests can check that no click leaks into it.
        window = this->Desk::window({100, 100, 400, 300}, standard);
    }
    /// The centre of a row on screen.
    Point row(std::size_t index) const {
        Rect frame = menu->menuWindow()->frame();
        Rect rect = menu->rowRect(index);
        // rowRect is measured top-down inside the menu window, so the screen y is the frame's top
        // minus the row's middle. In a menu of plain 22-point rows under 5 points of padding, row
        // i has its middle at 5 + 22 * i + 11. Row 1 would be at 38.
        return {frame.x + rect.midX(), frame.maxY() - rect.midY()};
    }

    std::shared_ptr<Menu> menu;
    std::shared_ptr<StatusItem> item;
    std::shared_ptr<Window> window;
    std::vector<std::string> log;
};

TEST(Menu, OpensUnderItsStatusItemAndRunsTheChosenItemThenCloses) {
    MenuDesk desk;
    Rect button = desk.item->button()->frame();
    desk.server.click(button.center());
    ASSERT_TRUE(desk.menu->isOpen());
    EXPECT_EQ(desk.server.openMenu(), desk.menu);
    EXPECT_TRUE(desk.log.empty());
    auto menuWindow = desk.menu->menuWindow();
    EXPECT_EQ(menuWindow->level(), WindowLevel::popUpMenu);
    // Hanging from the menu bar, its left edge at the button's unless that would take it off the screen.
    EXPECT_EQ(menuWindow->frame().maxY(), 875);
    // The right-hand limit keeps 4 points from the screen's right edge at 1440.
    EXPECT_EQ(menuWindow->frame().x, std::min(button.x, 1440 - 4 - menuWindow->frame().width));
    // The menu is wider than 1440 - 4 - 1285 = 151 points, so the clamp pulls it left of the
    // button.
    EXPECT_LT(menuWindow->frame().x, button.x);
    // Five points of padding, four rows of 22 points and two separators of 11.
    EXPECT_EQ(menuWindow->frame().height, 5 + 4 * 22 + 2 * 11 + 5);
    // The button stays highlighted for as long as its menu is open.
    EXPECT_TRUE(desk.item->button()->isHighlighted());

    // The row under the pointer is highlighted; separators and disabled rows are not.
    desk.server.mouseMoved(desk.row(1));
    EXPECT_EQ(desk.menu->highlightedIndex(), 1u);
    desk.server.mouseMoved(desk.row(2));
    // Moving onto the separator at row 2 clears the highlight rather than keeping the previous
    // one.
    EXPECT_EQ(desk.menu->highlightedIndex(), std::nullopt);
    // Row 3 is disabled: clicking it neither closes the menu nor logs anything.
    desk.server.click(desk.row(3));
    EXPECT_TRUE(desk.menu->isOpen());
    EXPECT_TRUE(desk.log.empty());

    desk.server.click(desk.row(0));
    // The item's action runs before onClose fires.
    EXPECT_EQ(desk.log, (std::vector<std::string>{"Pause", "closed"}));
    EXPECT_FALSE(desk.menu->isOpen());
    EXPECT_FALSE(desk.server.openMenu());
    EXPECT_FALSE(desk.item->button()->isHighlighted());

    // Pressed on the button, dragged to an item and released there: that item is chosen.
    desk.server.mouseDown(button.center());
    // No release happens on the button itself. The press opens the menu and tracking carries on
    // into it.
    desk.server.mouseMoved(desk.row(1));
    desk.server.mouseUp(desk.row(1));
    EXPECT_EQ(desk.log, (std::vector<std::string>{"Pause", "closed", "Open Quorvel", "closed"}));
}

TEST(Menu, OneOpenedByTheButtonsReleaseChoosesAtTheNextClick) {
    // A status item whose action lends it the menu for one click, as menu-bar applications do on a
    // right-button release.
    MenuDesk desk;
    // With no menu attached, the button falls back to sending its action, which here fires only on
    // a right-button release.
    desk.item->setMenu(nullptr);
    desk.item->button()->sendActionOn(EventMask::of(EventType::rightMouseUp));
    // The action attaches the menu, opens it with performClick, and detaches it again. The menu
    // stays open after it is detached.
    desk.item->button()->action = [&desk] {
        desk.item->setMenu(desk.menu);
        desk.item->button()->performClick();
        desk.item->setMenu(nullptr);
    };
    desk.server.click(desk.item->button()->frame().center(), MouseButton::right);
    ASSERT_TRUE(desk.menu->isOpen());
    // The separate click on row 1 chooses that row, and the button's action does not run again.
    desk.server.click(desk.row(1));
    EXPECT_EQ(desk.log, (std::vector<std::string>{"Open Quorvel", "closed"}));
}

TEST(Menu, ClosesOnAClickOutsideOrEscapeAndTakesKeyEquivalents) {
    MenuDesk desk;
    Point button = desk.item->button()->frame().center();

    // The click outside closes the menu and goes nowhere else.
    desk.server.click(button);
    // {200, 200} lies inside the window at {100, 100, 400, 300}, yet the window's content records
    // nothing. The outside click is consumed by closing the menu.
    desk.server.click({200, 200});
    EXPECT_FALSE(desk.menu->isOpen());
    EXPECT_TRUE(Desk::content(desk.window).clicks().empty());
    EXPECT_EQ(desk.log, (std::vector<std::string>{"closed"}));

    desk.server.click(button);
    desk.server.keyDown(KeyCode::escape, "\x1b");
    EXPECT_FALSE(desk.menu->isOpen());
    // A second "closed" and nothing else: Escape closes the menu without choosing anything.
    EXPECT_EQ(desk.log.size(), 2u);

    // Opened from code; the arrow keys skip the separators and the disabled row.
    desk.item->button()->performClick();
    // Opened without the pointer, the menu starts with no row highlighted.
    ASSERT_TRUE(desk.menu->isOpen());
    desk.server.keyDown(KeyCode::downArrow, "");
    desk.server.keyDown(KeyCode::downArrow, "");
    desk.server.keyDown(KeyCode::downArrow, "");
    // The first Down reaches row 0 and the second reaches row 1. The third skips rows 2, 3 and 4
    // to land on 5.
    EXPECT_EQ(desk.menu->highlightedIndex(), 5u);
    // The key equivalent runs Pause even though Quit is highlighted, then closes the menu.
    desk.server.keyDown(KeyCode::forCharacter('m').value(), "m", {.shift = true, .option = true});
    EXPECT_EQ(desk.log, (std::vector<std::string>{"closed", "closed", "Pause", "closed"}));

    // Without its menu the item sends its action again.
    desk.item->setMenu(nullptr);
    desk.server.click(button);
    EXPECT_EQ(desk.log.back(), "action");
}

class PopoverWatcher : public PopoverDelegate {
public:
    // Counts closes so tests can check the delegate hears each close exactly once.
    void popoverDidClose(Popover&) override { ++closes; }
    int closes = 0;
};

TEST(Popover, HangsBelowItsButtonAndATransientOneClosesOnAClickElsewhere) {
    Desk desk;
    auto window = desk.window({100, 100, 400, 300}, standard);
    auto item = desk.server.statusBar().statusItem();
    StatusBarButton& button = *item->button();
    auto popover = std::make_shared<Popover>(desk.server);
    // A transient popover closes on a click outside it.
    popover->setBehavior(Popover::Behavior::transient);
    auto content = std::make_shared<FakeContent>(Color::hex(0xF6F6F6), Size{200, 240});
    popover->setContentView(content);
    auto watcher = std::make_shared<PopoverWatcher>();
    popover->delegate = watcher;
    int toggles = 0;
    // The toggle is driven by the popover's own shown state, so every click on the button flips
    // it.
    button.action = [&] {
        ++toggles;
        if (popover->isShown())
            popover->close();
        else
            popover->show(button.bounds(), button, RectEdge::minY);
    };

    desk.server.click(button.frame().center());
    ASSERT_TRUE(popover->isShown());
    // Showing the popover makes its window key, which draws the keyboard away from the standard
    // window.
    EXPECT_TRUE(popover->window()->isKey());
    EXPECT_TRUE(button.isHighlighted());
    EXPECT_EQ(popover->contentSize(), (Size{200, 240}));
    Rect frame = popover->window()->frame();
    // The arrow's tip touches the menu bar's bottom edge under the button's centre.
    EXPECT_EQ(frame.maxY(), 875);
    // The frame is the content plus the arrow, and the arrow sits on top.
    EXPECT_EQ(frame.height, 240 + Popover::arrowHeight);
    EXPECT_EQ(frame.midX(), button.frame().midX());
    // The content fills the frame's lower part at the frame's origin, leaving the arrow strip
    // above it.
    EXPECT_EQ(popover->window()->contentRect(), (Rect{frame.x, frame.y, 200, 240}));

    // Inside it: the content's click, the popover stays.
    desk.server.click({frame.x + 20, frame.y + 20});
    // The content's location is measured top-down: 20 points above the bottom of 240-point content
    // gives y 220.
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(content->mouseEvents.back().locationInWindow, (Point{20, 220}));

    // Elsewhere: it closes, its delegate hears it once, and the click reaches the window.
    desk.server.click({150, 150});
    // Unlike the menu's outside click, this click is not swallowed: the window's content records
    // it below.
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(button.isHighlighted());
    EXPECT_EQ(watcher->closes, 1);
    EXPECT_EQ(Desk::content(window).clicks().size(), 2u);
    // Closing hands the keyboard back to the window it was taken from.
    EXPECT_TRUE(window->isKey());

    // A click on its own button is the button's: the action toggles it closed.
    desk.server.click(button.frame().center());
    // The click on the button does not count as outside, so it does not close the popover first
    // and then reopen it.
    ASSERT_TRUE(popover->isShown());
    desk.server.click(button.frame().center());
    EXPECT_FALSE(popover->isShown());
    // Three toggles: open, open again, then close. The two closes are the outside click and this
    // toggle.
    EXPECT_EQ(toggles, 3);
    EXPECT_EQ(watcher->closes, 2);

    // The body follows the content's size and stays hanging from the same point.
    desk.server.click(button.frame().center());
    content->fitting = {180, 200};
    // onSizeChanged makes the popover read the new fitting size and reshape its window. The top
    // and centre stay fixed and only the body shrinks.
    content->onSizeChanged();
    EXPECT_EQ(popover->window()->frame().maxY(), 875);
    EXPECT_EQ(popover->window()->frame().midX(), button.frame().midX());
    EXPECT_EQ(popover->contentSize(), (Size{180, 200}));

    // An application-defined popover stays through clicks elsewhere.
    popover->setBehavior(Popover::Behavior::applicationDefined);
    // After the behaviour changes on a shown popover, the new rule applies at once.
    desk.server.click({150, 150});
    EXPECT_TRUE(popover->isShown());
}

TEST(Popover, EscapeClosesATransientOneUnlessWhatHasTheKeyboardInItTakesTheKey) {
    struct Case {
        const char* name;
        Popover::Behavior behavior;
        bool contentTakesKeys;
        Modifiers modifiers;
        bool closes;
    };
    const Case cases[] = {
        {"transient", Popover::Behavior::transient, false, {}, true},
        {"application-defined", Popover::Behavior::applicationDefined, false, {}, false},
        {"a view in it takes Escape", Popover::Behavior::transient, true, {}, false},
        {"command-Escape is no cancel", Popover::Behavior::transient, false, {.command = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto window = desk.window({100, 100, 400, 300}, standard);
        // The window is key before the popover opens, so the test can check whether the key comes
        // back to it.
        window->makeKey();
        auto popover = std::make_shared<Popover>(desk.server);
        popover->setBehavior(c.behavior);
        auto content = std::make_shared<FakeContent>(Color::hex(0xF6F6F6), Size{200, 240});
        content->takesKeys = c.contentTakesKeys;
        popover->setContentView(content);
        auto watcher = std::make_shared<PopoverWatcher>();
        popover->delegate = watcher;
        // Shown with only a screen rectangle, the popover has no anchoring view or button to
        // highlight.
        popover->show(Rect{700, 875, 20, 25});

        desk.server.keyDown(KeyCode::escape, "\x1b", c.modifiers);
        // In every case the content receives the Escape first. Closing happens only when the
        // content does not take it.
        EXPECT_EQ(content->keyEvents.size(), 1u);
        EXPECT_EQ(popover->isShown(), !c.closes);
        EXPECT_EQ(watcher->closes, c.closes ? 1 : 0);
        // Closed, it leaves the keyboard to the window behind; the key went to nothing else.
        EXPECT_EQ(window->isKey(), c.closes);
        // Escape is never passed on to the window behind the popover.
        EXPECT_TRUE(Desk::content(window).keyEvents.empty());
    }
}

TEST(Popover, EscapeClosesAnOpenMenuOrPressesACancelButtonInAPopoverBeforeThePopover) {
    // A real text system is needed here because the hosted controls lay out text and must be found
    // by their labels.
    auto text = TextSystem::make(QUORVEL_FONTS_CONF);
    ASSERT_TRUE(text);
    Desk desk(text);
    int cancels = 0;
    int minutes = 0;
    // The builder captures this flag by reference, so a rebuild can drop the cancel button.
    bool cancelButton = true;
    Environment environment;
    environment.textSystem = text;
    auto host = std::make_shared<HostingView>(
        desk.loop,
        [&] {
            std::vector<View> rows{MenuPicker("Idle time", {"1 minute", "2 minutes"}, minutes,
                                              [&](int chosen) { minutes = chosen; })};
            if (cancelButton)
                rows.push_back(
                    Button("Cancel", [&] { ++cancels; }).keyboardShortcut(KeyEquivalent::cancelAction()));
            return VStack(HorizontalAlignment::center, 8, std::move(rows)).padding(20);
        },
        environment);
    auto popover = std::make_shared<Popover>(desk.server);
    popover->setBehavior(Popover::Behavior::transient);
    popover->setContentView(host);
    popover->show(Rect{700, 875, 20, 25});
    // The loop is drained so the hosting view has built and laid out its body before any events
    // arrive.
    desk.loop->runUntilIdle();
    // Each Escape is followed by a drained loop, so deferred closes and actions have run before
    // the checks.
    auto escape = [&] {
        desk.server.keyDown(KeyCode::escape, "\x1b");
        desk.loop->runUntilIdle();
    };

    // The picker's menu, open over the popover, takes Escape and closes alone.
    ASSERT_TRUE(desk.server.clickTarget("Idle time"));
    // Clicking the picker opens its menu over the popover. The server reports it as the open menu.
    desk.loop->runUntilIdle();
    ASSERT_TRUE(desk.server.openMenu());
    escape();
    // The menu takes the first Escape, and the popover and its cancel button are untouched.
    EXPECT_FALSE(desk.server.openMenu());
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(cancels, 0);

    // The button bound to Escape is pressed instead of the popover closing.
    escape();
    // The second Escape reaches the button bound to the cancel shortcut, which counts as handling
    // it.
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(popover->isShown());

    // Without such a button the popover closes.
    cancelButton = false;
    // rebuildNow re-runs the builder at once, without the cancel button.
    host->rebuildNow();
    escape();
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(cancels, 1);
}

TEST(Popover, StaysOnTheScreenNearItsRightEdge) {
    Desk desk;
    auto popover = std::make_shared<Popover>(desk.server);
    popover->setContentView(std::make_shared<FakeContent>(Color::hex(0xF6F6F6), Size{320, 240}));
    // The anchor's right edge is at 1420 + 20 = 1440, so a 320-point popover centred under it
    // would leave the screen.
    popover->show(Rect{1420, 875, 20, 25});
    // Popovers keep 6 points from the right edge, where menus keep 4.
    EXPECT_EQ(popover->window()->frame().maxX(), 1440 - 6);
    popover->close();
    EXPECT_FALSE(popover->isShown());
}

TEST(Menu, APopUpRequestOfAContentViewOpensAMenuOverItsControl) {
    Desk desk;
    auto window = desk.window({100, 100, 400, 300}, standard);
    std::vector<int> chosen;
    PopUpMenuRequest request{
        {"1 min", "2 min", "5 min"}, 1, {20, 40, 120, 22}, [&](int index) { chosen.push_back(index); }, 8};
    Desk::content(window).onPopUpMenu(request);
    auto menu = desk.server.openMenu();
    ASSERT_TRUE(menu);
    // Only the selected item is checked, and it starts highlighted.
    EXPECT_TRUE(menu->items()[1].checked);
    EXPECT_FALSE(menu->items()[0].checked);
    EXPECT_EQ(menu->highlightedIndex(), 1u);
    // The chosen row lies over the control, its title where the control shows its own.
    Rect control = window->convertRectToScreen(request.anchor);
    // The menu is placed in screen terms, so the anchor is converted first.
    Rect frame = menu->menuWindow()->frame();
    Rect row = menu->rowRect(1);
    // The selected row's middle lands exactly on the control's middle.
    EXPECT_EQ(frame.maxY() - row.midY(), control.midY());
    // The row titles start where the control's title starts.
    EXPECT_EQ(frame.x + Menu::titleInset, control.x + request.titleInset);
    EXPECT_GE(frame.maxX(), control.maxX());
    // Choosing a row passes its index to the callback and closes the menu.
    desk.server.click({frame.x + row.midX(), frame.maxY() - menu->rowRect(2).midY()});
    EXPECT_EQ(chosen, (std::vector<int>{2}));
    EXPECT_FALSE(menu->isOpen());
}

TEST(Menu, APopUpMenuWithNothingChosenOpensWithNothingHighlightedItsFirstRowOverTheControl) {
    struct Case {
        const char* name;
        int selected;
        std::optional<std::size_t> highlighted;
        std::size_t rowOverControl;
        // Chosen by Return, then by Down and Return when the menu is still open.
        std::vector<int> chosen;
    };
    // Both -1 and 3 lie outside the three items. Either way nothing is checked or highlighted, and
    // row 0 is placed over the control.
    const Case cases[] = {
        {"nothing chosen", -1, std::nullopt, 0, {0}},
        // A value the menu does not list, as when the items changed under it.
        {"past the items", 3, std::nullopt, 0, {0}},
        {"the last item", 2, 2, 2, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto window = desk.window({100, 100, 400, 300}, standard);
        std::vector<int> chosen;
        PopUpMenuRequest request{{"Never", "1 hour", "2 hours"},
                                 c.selected,
                                 {20, 40, 120, 22},
                                 [&](int index) { chosen.push_back(index); },
                                 8};
        Desk::content(window).onPopUpMenu(request);
        auto menu = desk.server.openMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->highlightedIndex(), c.highlighted);
        for (std::size_t index = 0; index < menu->items().size(); ++index)
            EXPECT_EQ(menu->items()[index].checked, int(index) == c.selected) << index;
        Rect control = window->convertRectToScreen(request.anchor);
        Rect frame = menu->menuWindow()->frame();
        EXPECT_EQ(frame.maxY() - menu->rowRect(c.rowOverControl).midY(), control.midY());
        EXPECT_EQ(frame.x + Menu::titleInset, control.x + request.titleInset);
        // Return with nothing highlighted chooses nothing and leaves the menu open.
        desk.server.keyDown(KeyCode::returnKey, "");
        EXPECT_EQ(menu->isOpen(), !c.highlighted);
        if (menu->isOpen()) {
            EXPECT_TRUE(chosen.empty());
            // From no highlight, Down lands on row 0, which Return then chooses.
            desk.server.keyDown(KeyCode::downArrow, "");
            desk.server.keyDown(KeyCode::returnKey, "");
        }
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_FALSE(menu->isOpen());
    }
}

TEST(Menu, APopUpMenuOpensWithItsItemAtThePointHighlightedAndMovedOntoTheScreenAsAWhole) {
    // Five rows of 22 points between 5 points of padding: 120 points tall, and 120 wide at least.
    struct Case {
        // One case per placement: the item put under the point, the point, and the menu frame
        // expected after it is moved onto the screen.
        const char* name;
        std::size_t item;
        Point location;
        Rect frame;
    };
    // Unclamped x is 22 points left of the point. Item 3 at y 400 has its middle 5 + 3 * 22 + 11 =
    // 82 below the top, so y = 482 - 120 = 362. The top may not pass 875, and the bottom may not
    // go below 74. At the edges the 4-point margins give 1316 or 4.
    const Case cases[] = {
        {"in the middle", 3, {600, 400}, {578, 400 + 5 + 77 - 120, 120, 120}},
        {"under the menu bar", 4, {600, 850}, {578, 875 - 120, 120, 120}},
        {"over the Dock", 0, {600, 90}, {578, 70 + 4, 120, 120}},
        {"at the right edge", 2, {1400, 400}, {1440 - 4 - 120, 400 + 5 + 55 - 120, 120, 120}},
        {"at the left edge", 1, {10, 400}, {4, 400 + 5 + 33 - 120, 120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        auto menu = std::make_shared<Menu>();
        for (const char* title : {"Never", "1 hour", "2 hours", "4 hours", "8 hours"})
            menu->addItem({title, [] {}});
        // popUp reports whether the index names an item.
        ASSERT_TRUE(menu->popUp(desk.server, c.item, c.location));
        EXPECT_EQ(menu->menuWindow()->frame(), c.frame);
        EXPECT_EQ(menu->highlightedIndex(), c.item);
    }
    Desk desk;
    auto menu = std::make_shared<Menu>();
    menu->addItem({"Never", [] {}});
    menu->addItem({"Disabled"});
    // Index 2 is past the two items, so nothing is shown.
    EXPECT_FALSE(menu->popUp(desk.server, 2, {600, 400}));
    // A disabled item is placed but not highlighted.
    ASSERT_TRUE(menu->popUp(desk.server, 1, {600, 400}));
    EXPECT_EQ(menu->highlightedIndex(), std::nullopt);
}

TEST(Menu, APopUpMenuFromTheKeyboardMovesFromItsCheckedItemAndEscapeChoosesNothing) {
    struct Case {
        std::vector<std::uint16_t> keys;
        std::vector<int> chosen;
    };
    const std::uint16_t down = KeyCode::downArrow, up = KeyCode::upArrow, ret = KeyCode::returnKey,
                        space = KeyCode::space, escape = KeyCode::escape;
    const Case cases[] = {
        {{ret}, {3}},     {{space}, {3}},           {{down, ret}, {4}},
        {{up, ret}, {2}}, {{down, down, ret}, {4}}, {{up, up, up, up, ret}, {0}},
        {{escape}, {}},   {{up, up, escape}, {}},
    };
    for (const Case& c : cases) {
        Desk desk;
        auto window = desk.window({100, 100, 400, 300}, standard);
        std::vector<int> chosen;
        PopUpMenuRequest request{{"Never", "1 hour", "2 hours", "4 hours", "8 hours"},
                                 3,
                                 {20, 40, 120, 22},
                                 [&](int index) { chosen.push_back(index); }};
        Desk::content(window).onPopUpMenu(request);
        auto menu = desk.server.openMenu();
        ASSERT_TRUE(menu);
        for (std::uint16_t key : c.keys)
            desk.server.keyDown(key, key == KeyCode::space ? " " : "");
        EXPECT_EQ(chosen, c.chosen) << ::testing::PrintToString(c.chosen);
        // Every sequence ends with the menu closed, whether a row was chosen or Escape cancelled
        // it.
        EXPECT_FALSE(menu->isOpen());
        EXPECT_FALSE(desk.server.openMenu());
    }
}

} // namespace
} // namespace viewkit
