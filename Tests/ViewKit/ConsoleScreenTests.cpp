#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MacSim/SimMac.hpp"
#include "Tests/Support/Patience.hpp"
#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Windows/ConsoleLabels.hpp"
#include "ViewKit/Windows/ConsoleScreen.hpp"
#include "ViewKit/Windows/Menu.hpp"

namespace viewkit {
namespace {

using Status = macsim::ConsoleReply::Status;

struct ConsoleDesk : Desk {
    // The console shares the server the desk owns.
    ConsoleScreen console{std::shared_ptr<WindowServer>(std::shared_ptr<void>(), &server), world.input};
};

/// This application holds opt+shift+m (key 46) as its hot key; `presses` counts what reaches it.
void holdOptionShiftM(ConsoleDesk& desk, int& presses) {
    auto& keys = *desk.world.hotKeys;
    keys.installEventHandler(
        keys.getApplicationEventTarget(),
        [&presses](const macsim::HotKeyEvent&) {
            ++presses;
            return macsim::noErr;
        },
        {{macsim::kEventClassKeyboard, macsim::kEventHotKeyPressed}}, nullptr);
    keys.registerEventHotKey(46, macsim::optionKey | macsim::shiftKey, {1, 1},
                             keys.getApplicationEventTarget(), macsim::kEventHotKeyExclusive, nullptr);
}

TEST(ConsoleScreen, ScreenshotIsTheWholeDisplayAtItsScaleAnsweredOnTheMainLoop) {
    ConsoleDesk desk;
    std::optional<macsim::ConsoleReply> answer;
    desk.console.screenshot(macsim::ConsoleResponder([&](macsim::ConsoleReply reply) {
        EXPECT_TRUE(desk.loop->isMainThread());
        answer = std::move(reply);
    }));
    // Encoded on a thread of its own meanwhile.
    const auto giveUp = std::chrono::steady_clock::now() + testsupport::patience;
    while (!answer && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        desk.loop->runUntilIdle();
    }
    ASSERT_TRUE(answer);
    const auto& reply = *answer;
    ASSERT_EQ(reply.status, Status::ok);
    auto image = Image::decodePNG(std::vector<std::uint8_t>(reply.data.begin(), reply.data.end()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 2880);
    EXPECT_EQ(image->pixelHeight(), 1800);
}

// The console counts from the display's top-left corner; the window below spans x 100…300 and, seen
// from the top, y 300…400 (its content rectangle starts 500 points above the bottom edge).
TEST(ConsoleScreen, ClicksLandWhereTheScreenshotShowsThePoint) {
    struct Case {
        macsim::SimPoint point;
        bool reachesWindow;
        macsim::ConsoleReply reply;
    };
    const macsim::ConsoleReply outside = macsim::ConsoleReply::failed("The point lies outside the display.");
    const std::vector<Case> cases{
        {{200, 350}, true, macsim::ConsoleReply::ok("Clicked at 200,350.")},
        {{200.5, 250}, false, macsim::ConsoleReply::ok("Clicked at 200.5,250.")}, // above it, on the desktop
        {{1440, 10}, false, outside},                                             // past the right edge
        {{-1, 10}, false, outside},
    };
    for (const auto& c : cases) {
        ConsoleDesk desk;
        auto window = desk.window({100, 500, 200, 100}, StyleMask::borderless);
        auto reply = desk.console.click(c.point);
        EXPECT_EQ(reply, c.reply) << c.point.x << "," << c.point.y;
        EXPECT_EQ(Desk::content(window).clicks().size(), c.reachesWindow ? 2u : 0u)
            << c.point.x << "," << c.point.y;
    }
}

// The owner's hand: the pointer travels to the point as the owner's input, then the button goes down
// and up there; hot keys and event taps see it all before any window does.
TEST(ConsoleScreen, ClicksAreTheOwnersInputThatTheStatusItemHearsAsItsKindOfClick) {
    using macsim::ClickKind;
    struct Case {
        ClickKind kind;
        bool guarded;
        std::optional<EventType> heard;
        bool control;
        std::string byPoint, byLabel;
    };
    const std::vector<Case> cases{
        {ClickKind::left, false, EventType::leftMouseUp, false, "Clicked at 1297.5,12.",
         "Pressed “Quorvel — Active”."},
        {ClickKind::right, false, EventType::rightMouseUp, false, "Right-clicked at 1297.5,12.",
         "Right-clicked “Quorvel — Active”."},
        {ClickKind::control, false, EventType::leftMouseUp, true, "Control-clicked at 1297.5,12.",
         "Control-clicked “Quorvel — Active”."},
        {ClickKind::left, true, std::nullopt, false, "Clicked at 1297.5,12; the click reached nothing.",
         "Pressed “Quorvel — Active”; the click reached nothing."},
    };
    for (const auto& c : cases) {
        for (bool byLabel : {false, true}) {
            SCOPED_TRACE(byLabel ? c.byLabel : c.byPoint);
            ConsoleDesk desk;
            auto& input = *desk.world.input;
            auto item = desk.server.statusBar().statusItem();
            item->button()->setAccessibilityLabel("Quorvel — Active");
            item->button()->sendActionOn(EventMask::of(EventType::leftMouseUp) |
                                         EventMask::of(EventType::rightMouseUp));
            std::vector<Event> actions;
            item->button()->action = [&] { actions.push_back(*desk.server.currentEvent()); };
            if (c.guarded) {
                swallowLeftClicks(input);
            }
            desk.world.clock->advance(60);
            const Rect frame = item->button()->frame();
            ASSERT_EQ(frame.center(), (Point{1297.5, 887.5})); // 12.5 points below the display's top

            const auto reply = byLabel ? desk.console.clickLabel("Quorvel — Active", c.kind)
                                       : desk.console.click({1297.5, 12}, c.kind);
            EXPECT_EQ(reply, macsim::ConsoleReply::ok(byLabel ? c.byLabel : c.byPoint));
            EXPECT_EQ(desk.world.displays->cursorLocation(), (macsim::SimPoint{1297.5, byLabel ? 12.5 : 12}));
            // The move and the click count as the owner's input, whatever became of them.
            EXPECT_DOUBLE_EQ(input.secondsSinceLastEventType(macsim::EventSourceStateID::hidSystemState,
                                                             macsim::EventType::mouseMoved),
                             0);
            ASSERT_EQ(actions.size(), c.heard ? 1u : 0u);
            if (c.heard) {
                EXPECT_EQ(actions[0].type, *c.heard);
                EXPECT_EQ(actions[0].modifiers.control, c.control);
            }
        }
    }
}

TEST(ConsoleScreen, AKeyHeldAsAHotKeyGoesToItsOwnerWhateverWindowIsInFront) {
    ConsoleDesk desk;
    auto window = desk.window({100, 500, 200, 100}, StyleMask::titled);
    window->makeKeyAndOrderFront();
    int presses = 0;
    holdOptionShiftM(desk, presses);
    auto& keys = *desk.world.hotKeys;
    keys.holdElsewhere({46, macsim::controlKey | macsim::optionKey});

    const std::vector<std::pair<const char*, int>> cases{
        {"opt+shift+m", 1}, // this application's
        {"ctrl+opt+m", 1},  // another's: it goes there
        {"shift+m", 1},     // nobody's: the key window types it
        {"opt+shift+m", 2},
    };
    for (const auto& [combo, expected] : cases) {
        EXPECT_EQ(desk.console.key(*macsim::KeyCombo::parse(combo)).status, Status::ok);
        EXPECT_EQ(presses, expected) << combo;
    }
    ASSERT_EQ(Desk::content(window).keyEvents.size(), 1u);
    EXPECT_EQ(Desk::content(window).keyEvents[0].characters, "M");
    EXPECT_DOUBLE_EQ(desk.world.input->secondsSinceLastEventType(macsim::EventSourceStateID::hidSystemState,
                                                                 macsim::EventType::keyDown),
                     0);
}

TEST(ConsoleScreen, ALabelNothingCarriesFailsAndSaysWhichOnOneLine) {
    ConsoleDesk desk;
    auto reply = desk.console.clickLabel("Pause");
    EXPECT_EQ(reply.status, Status::failed);
    EXPECT_EQ(reply.text, "Nothing on screen carries the label “Pause”.");
    EXPECT_EQ(desk.console.clickLabel("Pause\nnow \"here\"").text,
              R"(Nothing on screen carries the label “Pause\nnow \"here\"”.)");
}

AccessibilityElement element(AccessibilityRole role, std::string label, Rect frame, bool enabled = true) {
    AccessibilityElement made;
    made.role = role;
    made.label = std::move(label);
    made.frame = frame;
    made.enabled = enabled;
    return made;
}

/// The screen is 900 points high: a content rectangle whose top edge is at y = 600 begins 300 points
/// below the display's top edge.
TEST(ConsoleScreen, LabelsListWhatCanBeClickedFrontWindowFirstTopToBottom) {
    ConsoleDesk desk;
    auto back = desk.window({100, 400, 400, 200});
    back->setTitle("Quorvel");
    Desk::content(back).elements = {
        element(AccessibilityRole::button, "Done", {300, 150, 80, 24}),
        element(AccessibilityRole::staticText, "Welcome", {20, 10, 200, 20}),   // does nothing when clicked
        element(AccessibilityRole::button, "Later", {200, 150, 80, 24}, false), // disabled
        element(AccessibilityRole::button, "", {200, 180, 80, 14}),             // no label
        element(AccessibilityRole::radioButton, "Dark", {210, 100, 60, 22}),
        element(AccessibilityRole::popUpButton, "Idle time", {20, 100, 120, 22}),
        element(AccessibilityRole::radioButton, "Light", {150, 100, 60, 22}),
        element(AccessibilityRole::toggle, "Keep awake with lid closed.", {20, 60, 38, 22}),
        element(AccessibilityRole::button, "Covered", {380, 10, 16, 16}), // under the window in front
    };
    auto front = desk.window({470, 450, 200, 200}, StyleMask::borderless);
    Desk::content(front).elements = {element(AccessibilityRole::link, "Show Log", {10, 10, 80, 20})};
    auto item = desk.server.statusBar().statusItem();
    item->button()->setAccessibilityLabel("Quorvel — Active");
    const Rect bar = item->button()->frame();

    using Line = ConsoleLabels::Line;
    const std::vector<Line> expected{
        {"Quorvel — Active", "status item", "menu bar", {bar.x, 900 - bar.maxY(), bar.width, bar.height}},
        {"Show Log", "link", "window", {480, 260, 80, 20}},
        {"Keep awake with lid closed.", "switch", "window \"Quorvel\"", {120, 360, 38, 22}},
        {"Idle time", "picker", "window \"Quorvel\"", {120, 400, 120, 22}},
        {"Light", "segment", "window \"Quorvel\"", {250, 400, 60, 22}},
        {"Dark", "segment", "window \"Quorvel\"", {310, 400, 60, 22}},
        {"Done", "button", "window \"Quorvel\"", {400, 450, 80, 24}},
    };
    const auto shown = desk.console.labels();
    EXPECT_EQ(shown, macsim::ConsoleReply::ok(ConsoleLabels::text(expected)));

    // An open menu takes every click, so only its items can be clicked by label.
    auto menu = std::make_shared<Menu>();
    menu->addItem({"Pause", [] {}});
    menu->addItem(MenuItem::separator());
    menu->addItem({"Resume"}); // no action: shown disabled
    menu->addItem({"Quit Quorvel", [] {}});
    ASSERT_TRUE(menu->popUp(desk.server, {600, 600}));
    const Rect top = menu->menuWindow()->frame();
    std::vector<std::string> listed;
    for (const Line& line : ConsoleLabels::lines(desk.server.clickableTargets(), {0, 0, 1440, 900})) {
        listed.push_back(line.label + " " + line.role + " " + line.place);
        EXPECT_GE(line.frame.y, 900 - top.maxY());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Pause menu item menu", "Quit Quorvel menu item menu"}));
}

TEST(ConsoleScreen, ATitledWindowsCloseButtonIsListedAndItOrCommandWClosesTheWindow) {
    ConsoleDesk desk;
    auto settings = desk.window({100, 400, 400, 200}, StyleMask::titled | StyleMask::closable);
    settings->setTitle("Settings");
    Desk::content(settings).takesKeys = false;
    Desk::content(settings).elements = {
        element(AccessibilityRole::button, "Check for Updates…", {300, 150, 80, 24})};
    settings->makeKey();

    // The close button lies highest in its window, so it comes first there.
    const auto lines = ConsoleLabels::lines(desk.server.clickableTargets(), {0, 0, 1440, 900});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              (ConsoleLabels::Line{"close button", "button", "window \"Settings\"", {112, 280, 12, 12}}));

    auto press = [&](const char* keys) {
        const auto combo = macsim::KeyCombo::parse(keys);
        return combo ? desk.console.key(*combo).status : Status::failed;
    };
    EXPECT_EQ(press("escape"), Status::ok);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(press("cmd+w"), Status::ok);
    EXPECT_FALSE(settings->isVisible());

    settings->makeKeyAndOrderFront();
    EXPECT_EQ(desk.console.clickLabel("close button").status, Status::ok);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(desk.console.clickLabel("close button").status, Status::failed);
}

TEST(ConsoleScreen, TheListShowsEachLabelQuotedOnOneLineInColumns) {
    using Line = ConsoleLabels::Line;
    const std::vector<Line> lines{
        {"Quorvel — Active\nKeep awake with lid closed: on", "status item", "menu bar", {1380, 0, 24, 25}},
        {"Say \"hi\"", "button", "window \"Quorvel\"", {620.5, 536.25, 200, 28.0 + 1.0 / 3}},
    };
    // Columns two blanks apart, as wide as their widest text in characters (the dash is one).
    const std::string first = R"("Quorvel — Active\nKeep awake with lid closed: on")";
    const std::string second = R"("Say \"hi\"")";
    EXPECT_EQ(ConsoleLabels::text(lines), first + "  status item  menu bar          1380,0 24×25\n" + second +
                                              std::string(50 - 12 + 2, ' ') +
                                              R"(button       window "Quorvel"  620.5,536.25 200×28.33)");
    EXPECT_EQ(ConsoleLabels::text({}), "Nothing on screen can be clicked by label.");
}

TEST(ConsoleScreen, AMissedLabelNamesTheClosestThatCanBeClicked) {
    ConsoleDesk desk;
    auto window = desk.window({100, 400, 400, 200});
    Desk::content(window).elements = {
        element(AccessibilityRole::toggle, "Keep awake with lid closed.", {20, 60, 38, 22}),
        element(AccessibilityRole::button, "Keep awake", {20, 100, 38, 22}, false),
    };
    auto reply = desk.console.clickLabel("Keep awake with lid closed");
    EXPECT_EQ(reply, macsim::ConsoleReply::failed("Nothing on screen carries the label “Keep awake with lid "
                                                  "closed”. Did you mean “Keep awake with lid closed.”?"));
    // A disabled element cannot be clicked, so it is not offered either.
    EXPECT_EQ(desk.console.clickLabel("Keep awake").text,
              "Nothing on screen carries the label “Keep awake”.");
    EXPECT_TRUE(Desk::content(window).clicks().empty());
    // A press says what it pressed, on one line.
    Desk::content(window).elements.push_back(
        element(AccessibilityRole::button, "Say \"hi\"\nnow", {20, 140, 38, 22}));
    EXPECT_EQ(desk.console.clickLabel("Keep awake with lid closed."),
              macsim::ConsoleReply::ok("Pressed “Keep awake with lid closed.”."));
    EXPECT_EQ(desk.console.clickLabel("Say \"hi\"\nnow"),
              macsim::ConsoleReply::ok(R"(Pressed “Say \"hi\"\nnow”.)"));
    EXPECT_EQ(Desk::content(window).clicks().size(), 4u);
}

/// Targets of one window given by their frames as the console counts them (from the display's top-left
/// corner, y downwards), listed in the order given.
std::vector<std::string> readingOrder(const std::vector<std::pair<std::string, Rect>>& placed) {
    std::vector<AccessibleTarget> targets;
    for (const auto& [label, frame] : placed)
        targets.push_back({AccessibilityRole::button,
                           label,
                           {},
                           {},
                           {frame.x, 900 - frame.maxY(), frame.width, frame.height}});
    std::vector<std::string> order;
    for (const auto& line : ConsoleLabels::lines(targets, {0, 0, 1440, 900}))
        order.push_back(line.label);
    return order;
}

TEST(ConsoleLabels, RowsAreReadFromTopToBottomAndEachFromLeftToRight) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Rect>> placed;
        std::vector<std::string> read;
    };
    const std::vector<Case> cases{
        {"two buttons of a row whose tops differ by a point",
         {{"Continue", {836.5, 471, 79.5, 24}}, {"Cancel", {760, 472, 66.5, 22}}},
         {"Cancel", "Continue"}},
        {"a row whose left item is the lower one",
         {{"Right", {300, 100, 60, 20}}, {"Left", {100, 110, 60, 20}}},
         {"Left", "Right"}},
        {"rows whose edges touch are two rows",
         {{"Below", {0, 120, 60, 20}}, {"Above", {300, 100, 60, 20}}},
         {"Above", "Below"}},
        // A overlaps B and B overlaps C, but A not C: the row begun by A ends above C.
        {"a chain stepping down",
         {{"C", {0, 130, 60, 20}}, {"B", {100, 115, 60, 20}}, {"A", {200, 100, 60, 20}}},
         {"B", "A", "C"}},
        {"a tall item and two stacked beside it",
         {{"Lower", {150, 160, 60, 20}}, {"Upper", {150, 110, 60, 20}}, {"Tall", {0, 100, 136, 136}}},
         {"Tall", "Upper", "Lower"}},
        {"three rows of two",
         {{"f", {200, 300, 50, 20}},
          {"a", {0, 100, 50, 20}},
          {"d", {200, 201, 50, 20}},
          {"b", {200, 99, 50, 22}},
          {"c", {0, 200, 50, 24}},
          {"e", {0, 300, 50, 20}}},
         {"a", "b", "c", "d", "e", "f"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readingOrder(c.placed), c.read) << c.what;
        // The same whatever order the window gives its elements in.
        EXPECT_EQ(readingOrder({c.placed.rbegin(), c.placed.rend()}), c.read) << c.what << ", reversed";
    }
}

TEST(ConsoleScreen, AnyKindOfSpaceTypedMatchesAnyKindOfSpaceOnScreen) {
    ConsoleDesk desk;
    auto window = desk.window({100, 400, 400, 200});
    // The time style puts a narrow no-break space before "AM".
    const std::string lid = "Keep awake with lid closed. Ends at 10:47\u202FAM.";
    Desk::content(window).elements = {
        element(AccessibilityRole::toggle, lid, {20, 60, 38, 22}),
        element(AccessibilityRole::button, "Open System\nSettings", {20, 100, 120, 22}),
        element(AccessibilityRole::button, "Caf\u00E9", {20, 140, 60, 22}),
    };
    struct Case {
        std::string typed;
        std::string pressed;
    };
    const std::vector<Case> cases{
        {"Keep awake with lid closed. Ends at 10:47 AM.", lid},
        {"Keep awake with lid closed. Ends at 10:47\u00A0AM.", lid},  // a no-break space
        {"Keep awake\twith lid closed. Ends at 10:47\u2009AM.", lid}, // a tab, a thin space
        {lid, lid},
        {"Open System Settings", "Open System\nSettings"}, // a line break is a space too
        {"Cafe\u0301", "Caf\u00E9"},                       // the accent as a mark of its own
        {"Ca\u200Bf\u00E9", "Caf\u00E9"},                  // a zero-width space draws nothing
    };
    std::size_t clicks = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(desk.console.clickLabel(c.typed),
                  macsim::ConsoleReply::ok("Pressed “" + ConsoleLabels::escaped(c.pressed) + "”."))
            << c.typed;
        EXPECT_EQ(Desk::content(window).clicks().size(), clicks += 2) << c.typed;
    }
    // A space is one space: two typed for one shown name nothing, and the one meant is offered.
    EXPECT_EQ(desk.console.clickLabel("Open System  Settings"),
              macsim::ConsoleReply::failed("Nothing on screen carries the label “Open System  Settings”. "
                                           "Did you mean “Open System\\nSettings”?"));
    // The same text on screen with an ordinary space is the one named by an ordinary space typed.
    EXPECT_EQ(ConsoleLabels::matching("Keep awake with lid closed. Ends at 10:47 AM.",
                                      {lid, "Keep awake with lid closed. Ends at 10:47 AM."}),
              "Keep awake with lid closed. Ends at 10:47 AM.");
    EXPECT_EQ(ConsoleLabels::matching("Keep awake with lid closed. Ends at 10:47 AM.", {lid}), lid);
    EXPECT_EQ(ConsoleLabels::matching("Keep awake with lid closed. Ends at 10:48 AM.", {lid}), std::nullopt);
    EXPECT_EQ(ConsoleLabels::matching("Keep awake with lid closed.Ends at 10:47 AM.", {lid}), std::nullopt);
}

TEST(ConsoleLabels, TheClosestLabelIgnoresCaseAndPunctuationThenAllowsAFewEdits) {
    const std::vector<std::string> labels{"Quorvel — Active",
                                          "Keep awake with lid closed.",
                                          "Settings…",
                                          "Quit Quorvel",
                                          "Pause",
                                          "Done",
                                          "5 minutes",
                                          "Keep awake"};
    struct Case {
        std::string wanted;
        std::optional<std::string> closest;
    };
    const std::vector<Case> cases{
        // The same words but for case, punctuation and blanks.
        {"Keep awake with lid closed", "Keep awake with lid closed."},
        {"keep AWAKE with lid closed!", "Keep awake with lid closed."},
        {"Quorvel - Active", "Quorvel — Active"},
        {"Quorvel Active", "Quorvel — Active"},
        {"Settings...", "Settings…"},
        // A few edits: one for up to seven letters, two for up to eleven, and so on.
        {"Pase", "Pause"},
        {"Pasue", "Pause"}, // two letters swapped count as one edit
        {"Dome", "Done"},
        {"5 minute", "5 minutes"},
        {"Quit Qorvl", "Quit Quorvel"},
        {"Keep awake with lid", std::nullopt}, // eight letters short
        {"Pxsxe", std::nullopt},               // three letters changed of five
        // Wild guesses, and nothing to go by.
        {"Stop", std::nullopt},
        {"Nothing here", std::nullopt},
        {"fly", std::nullopt},
        {"…", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleLabels::closest(c.wanted, labels), c.closest) << c.wanted;
    // Never one that would be shown just as the text typed: it reads the same.
    for (const std::string alike : {"Ends at 10:47\u202FAM.", "Ends at 10:47\u00A0AM.", "Ends at\n10:47 AM.",
                                    "Ends at 10:47 A\u200BM.", "E\u0301nds at 10:47 AM."}) {
        const std::string typed =
            alike.find("\u0301") != std::string::npos ? "\u00C9nds at 10:47 AM." : "Ends at 10:47 AM.";
        EXPECT_EQ(ConsoleLabels::closest(typed, {alike}), std::nullopt) << alike;
        EXPECT_EQ(ConsoleLabels::closest(typed, {alike, "Ends at 10:47 AM"}), "Ends at 10:47 AM") << alike;
    }
    // Letters are composed before their case is folded: an accent typed as a mark of its own is part
    // of its letter in any case.
    EXPECT_EQ(ConsoleLabels::closest("E\u0301CRIRE", {"\u00C9crire"}), "\u00C9crire");
    // Of two as close, the first listed (the front one) is named.
    EXPECT_EQ(ConsoleLabels::closest("done", {"Done.", "Done"}), "Done.");
    EXPECT_EQ(ConsoleLabels::closest("Dane", {"Dine", "Done"}), "Dine");
    EXPECT_EQ(ConsoleLabels::closest("Pause", {}), std::nullopt);
}

TEST(ConsoleScreen, KeysReachTheKeyWindowWithTheirModifiersAndCharacters) {
    ConsoleDesk desk;
    auto window = desk.window({100, 500, 200, 100}, StyleMask::titled);
    window->makeKeyAndOrderFront();
    struct Case {
        const char* combo;
        std::string characters;
        bool command, shift;
        /// What the console says it pressed: modifiers in the platform's order, the key by its name.
        std::string pressed;
    };
    const std::vector<Case> cases{
        {"cmd+q", "q", true, false, "cmd+q"},
        {"shift+m", "M", false, true, "shift+m"},
        {"tab", "\t", false, false, "tab"},
        {"return", "\r", false, false, "return"},
        {"esc", "\x1b", false, false, "escape"},
        {"f5", "", false, false, "f5"},
        {"CMD+Shift+Ctrl+Opt+Z", "Z", true, true, "ctrl+opt+shift+cmd+z"},
    };
    for (const auto& c : cases) {
        auto combo = macsim::KeyCombo::parse(c.combo);
        ASSERT_TRUE(combo) << c.combo;
        EXPECT_EQ(desk.console.key(*combo), macsim::ConsoleReply::ok("Pressed " + c.pressed + "."));
        ASSERT_FALSE(Desk::content(window).keyEvents.empty()) << c.combo;
        const Event& heard = Desk::content(window).keyEvents.back();
        EXPECT_EQ(heard.keyCode, combo->virtualKey) << c.combo;
        EXPECT_EQ(heard.characters, c.characters) << c.combo;
        EXPECT_EQ(heard.modifiers.command, c.command) << c.combo;
        EXPECT_EQ(heard.modifiers.shift, c.shift) << c.combo;
    }
}

// As a click's does, the key's line says when the key reached no window: a hot key took it, or an event
// tap swallowed it.
TEST(ConsoleScreen, TheKeysLineSaysWhenTheKeyReachedNoWindow) {
    enum class Fate { window, hotKey, tap };
    struct Case {
        const char* combo;
        Fate fate;
        std::string reply;
    };
    const std::vector<Case> cases{
        {"opt+m", Fate::window, "Pressed opt+m."},
        {"opt+shift+m", Fate::hotKey, "Pressed opt+shift+m; the key reached no window."},
        {"opt+m", Fate::tap, "Pressed opt+m; the key reached no window."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        ConsoleDesk desk;
        auto window = desk.window({100, 500, 200, 100}, StyleMask::titled);
        window->makeKeyAndOrderFront();
        int presses = 0;
        holdOptionShiftM(desk, presses);
        if (c.fate == Fate::tap) {
            auto& input = *desk.world.input;
            auto swallowKeys = [](macsim::EventTapProxy, macsim::EventType, const macsim::Event&,
                                  void*) -> std::optional<macsim::Event> { return std::nullopt; };
            auto tap = input.tapCreate(
                macsim::EventTapLocation::sessionEventTap, macsim::EventTapPlacement::headInsertEventTap,
                macsim::EventTapOptions::defaultTap, macsim::eventMaskBit(macsim::EventType::keyDown),
                swallowKeys, nullptr);
            input.runLoopAddSource(*input.machPortCreateRunLoopSource(*tap));
        }

        EXPECT_EQ(desk.console.key(*macsim::KeyCombo::parse(c.combo)), macsim::ConsoleReply::ok(c.reply));
        EXPECT_EQ(Desk::content(window).keyEvents.size(), c.fate == Fate::window ? 1u : 0u);
        EXPECT_EQ(presses, c.fate == Fate::hotKey ? 1 : 0);
    }
}

TEST(ConsoleScreen, TheMacsDisplaySettingsBecomeTheSystemsForWindowsButtonsAndTheWorkspace) {
    ConsoleDesk desk;
    auto window = desk.window({100, 500, 200, 100});
    auto item = desk.server.statusBar().statusItem();
    std::vector<Appearance> heard;
    item->button()->addAppearanceObserver([&](Appearance appearance) { heard.push_back(appearance); });
    int notices = 0;
    desk.world.workspaceNotifications->addObserver(
        WindowServer::accessibilityDisplayOptionsDidChangeNotification, std::nullopt,
        [&](const macsim::SimNotification&) { ++notices; });

    struct Step {
        macsim::DisplaySettings settings;
        std::vector<Appearance> heard;
        int notices;
    };
    const std::vector<Step> steps{
        {{}, {}, 0},
        {{true, false, false}, {Appearance::dark}, 0},
        {{true, true, false}, {Appearance::dark}, 1},
        {{true, true, true}, {Appearance::dark}, 2},
        {{true, true, true}, {Appearance::dark}, 2},
        {{false, false, false}, {Appearance::dark, Appearance::light}, 3},
    };
    for (const auto& step : steps) {
        const auto& settings = step.settings;
        desk.console.showDisplaySettings(settings);
        const auto& state = Desk::content(window).states.back();
        EXPECT_EQ(state.dark, settings.darkAppearance);
        EXPECT_EQ(state.reduceMotion, settings.reduceMotion);
        EXPECT_EQ(state.increasedContrast, settings.increaseContrast);
        EXPECT_EQ(item->button()->effectiveAppearance(),
                  settings.darkAppearance ? Appearance::dark : Appearance::light);
        EXPECT_EQ(heard, step.heard);
        EXPECT_EQ(notices, step.notices);
    }
}

} // namespace
} // namespace viewkit
