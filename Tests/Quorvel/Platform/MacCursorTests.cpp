/*
 * Tests MacCursor, which answers questions about the screen under a point. It reports which
 * display and visible frame hold the point, where the cursor is, whether the point is covered by
 * full-screen content, and whether scrolling there is allowed. Each test drives a SimEngineWorld
 * that simulates displays, the window list, running applications with their accessibility windows,
 * input and a clock, and builds MacCursor over it. The table-driven tests start each case from a
 * fresh world with Preview, Safari and Terminal running, apply the case's setup and ask about the
 * point 400,300. Accessibility answers cost simulated time, which the deadline cases and the last
 * test measure on the world's clock.
 */
#include <gtest/gtest.h>

#include <functional>

#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/Platform/MacCursor.hpp"

namespace {

using namespace quorvel;
using macsim::SimAXWindow;
using macsim::SimEngineWorld;
using macsim::SimRect;
using macsim::SimValue;
using macsim::SimWindow;

// Three running applications; any other pid, such as 999 below, belongs to no running application.
constexpr macsim::ProcessID previewPID = 200;
constexpr macsim::ProcessID safariPID = 300;
constexpr macsim::ProcessID terminalPID = 400;
// Rectangles are given as origin and size. This one is the laptop world's display, which the
// full-screen cases cover exactly.
const SimRect display{0, 0, 1440, 900};
// Spans x 100 to 900 and y 100 to 700, so the query point 400,300 falls inside it.
const SimRect documentFrame{100, 100, 800, 600};

// Any pid other than Preview's or Safari's gets the name Terminal, including 999.
SimWindow owned(const SimRect& bounds, macsim::ProcessID pid, std::int64_t layer = 0) {
    const char* names[] = {"Preview", "Safari", "Terminal"};
    const char* name = pid == previewPID ? names[0] : pid == safariPID ? names[1] : names[2];
    return SimWindow::make(bounds, layer, pid, name);
}

/// The laptop with Preview, Safari and Terminal running; Safari's one window shows `title` at
/// `documentFrame`, each accessibility answer taking `delay`.
SimEngineWorld world(std::optional<std::string> title = "Weather forecast", double delay = 0) {
    // Only Safari is given an accessibility window here; cases that need other accessibility
    // windows replace its entry.
    SimEngineWorld w = SimEngineWorld::laptop();
    w.applications->add({previewPID, "com.apple.Preview", {}, std::nullopt});
    w.applications->add(
        {safariPID, "com.apple.Safari", {SimAXWindow::make(documentFrame, title, delay)}, std::nullopt});
    w.applications->add({terminalPID, "com.apple.Terminal", {}, std::nullopt});
    return w;
}

void notchDisplay(SimEngineWorld& w) {
    auto screens = w.displays->screens();
    // A top safe-area inset of 32 marks the first screen as notched. The notch cases show that a
    // window from y 38 to the bottom then counts as full-screen.
    screens[0].safeAreaTop = 32;
    w.displays->setScreens(screens);
}

// A table row: the name labels a failing expectation, setup changes a fresh world, and expected is
// the answer at 400,300.
struct Case {
    const char* name;
    std::function<void(SimEngineWorld&)> setup;
    bool expected;
};

TEST(MacCursor, FindsTheDisplayUnderAPointOrFallsBackToTheMain) {
    SimEngineWorld w = SimEngineWorld::bare();
    w.displays->addDisplay({1, display, true, false}, 25, 0);
    // The second display starts at x 1440, right of the main one, and spans to x 3360, so 2000,500
    // lies on it.
    w.displays->addDisplay({2, {1440, 0, 1920, 1080}, false, false}, 25, 0);
    MacCursor cursor(w);
    EXPECT_EQ(cursor.displayBounds({2000, 500}), (ScreenRect{1440, 0, 1920, 1080}));
    // A point left of every display falls back to the display flagged as main.
    EXPECT_EQ(cursor.displayBounds({-50, 500}), (ScreenRect{0, 0, 1440, 900}));
    // When the lookup by point fails, even a point on the second display gets the main display.
    w.displays->failDisplaysWithPoint(macsim::DisplayError::failure);
    EXPECT_EQ(cursor.displayBounds({2000, 500}), (ScreenRect{0, 0, 1440, 900}));

    // With no display at all there is nothing to fall back to.
    MacCursor none(SimEngineWorld::bare());
    EXPECT_EQ(none.displayBounds({0, 0}), std::nullopt);
}

TEST(MacCursor, SafeAreaIsTheVisibleFrameFlippedToTopLeftCoordinates) {
    SimEngineWorld w = SimEngineWorld::bare();
    w.displays->addDisplay({1, display, true, false}, 25, 0);
    // A second screen to the right whose top is 100 points above the main display's.
    w.displays->addDisplay({2, {1440, -100, 1000, 800}, false, false}, 0, 60);
    MacCursor cursor(w);
    // The last two addDisplay numbers act as top and bottom insets: 25 at the top gives y 25 and a
    // height of 900 − 25 = 875.
    EXPECT_EQ(cursor.safeArea({10, 10}), (ScreenRect{0, 25, 1440, 875}));
    // The second screen keeps its top at -100 and loses 60 at the bottom, giving a height of 800 −
    // 60 = 740.
    EXPECT_EQ(cursor.safeArea({1500, 0}), (ScreenRect{1440, -100, 1000, 740}));
    // Outside every screen: the primary screen's.
    EXPECT_EQ(cursor.safeArea({-500, 10}), (ScreenRect{0, 25, 1440, 875}));

    // A screen whose visible frame is empty gives no safe area, and so does an empty screen list.
    w.displays->setScreens({{{0, 0, 1440, 900}, {0, 0, 0, 0}, 0}});
    EXPECT_EQ(cursor.safeArea({10, 10}), std::nullopt);
    w.displays->setScreens({});
    EXPECT_EQ(cursor.safeArea({10, 10}), std::nullopt);
}

TEST(MacCursor, PositionIsTheCursorOrNoneWithoutAnEvent) {
    SimEngineWorld w = SimEngineWorld::laptop();
    MacCursor cursor(w);
    // Fractional coordinates come back unchanged.
    w.displays->moveCursor({12, 700.5});
    EXPECT_EQ(cursor.position(), (ScreenPoint{12, 700.5}));
    // Once event creation fails the position cannot be read, so it is none.
    w.input->failEventCreationAfter(0);
    EXPECT_EQ(cursor.position(), std::nullopt);
}

TEST(MacCursor, RecognisesFullScreenContent) {
    // Two points narrower than the display, outside the one-point allowance that the next case
    // accepts.
    const SimRect almost{0, 0, 1438, 900};
    // Starts at y 38 and ends at 38 + 862 = 900, the bottom of the display.
    const SimRect belowNotch{0, 38, 1440, 862};
    const Case cases[] = {
        {"a window exactly covering the display",
         [](auto& w) { w.windows->setWindows({owned(display, terminalPID)}); }, true},
        {"covering within one point",
         [](auto& w) {
             // The origin is off by 0.5 and -1 and the size by 0.9 and 1 point, each within one
             // point.
             w.windows->setWindows({owned({0.5, -1, 1440.9, 901}, terminalPID)});
         },
         true},
        {"two points narrower", [&](auto& w) { w.windows->setWindows({owned(almost, terminalPID)}); }, false},
        {"covering at a floating layer",
         [](auto& w) { w.windows->setWindows({owned(display, terminalPID, 25)}); }, false},
        {"covering at the shielding level",
         [](auto& w) {
             // Unlike the floating layer 25 above, a window at the shielding level counts as a
             // cover.
             w.windows->setWindows({owned(display, terminalPID, macsim::defaultShieldingWindowLevel)});
         },
         true},
        {"owned by the Window Server",
         [](auto& w) { w.windows->setWindows({SimWindow::make(display, 0, 88, "Window Server")}); }, false},
        {"only the Dock covers it",
         [](auto& w) {
             // Neither the Window Server window above nor the Dock at layer 20 counts, though each
             // spans the display.
             w.windows->setWindows({SimWindow::make(display, 20, SimEngineWorld::dockPID, "Dock")});
         },
         false},
        {"an invisible cover",
         [](auto& w) { w.windows->setWindows({SimWindow::make(display, 0, terminalPID, "Terminal", 0)}); },
         false},
        {"a cover without alpha",
         [](auto& w) {
             SimWindow window = owned(display, terminalPID);
             // A window with no alpha is treated as visible, unlike the alpha 0 window above.
             window.alpha.reset();
             w.windows->setWindows({window});
         },
         true},
        {"a cover whose layer is not a whole number counts as layer 0",
         [](auto& w) {
             SimWindow window = owned(display, terminalPID);
             // A layer of 0.5 is read as layer 0, so this window still covers the display.
             window.layer = SimValue::real(0.5);
             w.windows->setWindows({window});
         },
         true},
        {"a cover with malformed bounds",
         [](auto& w) {
             SimWindow window = owned(display, terminalPID);
             // Bounds holding only X cannot be read as a rectangle, so the window is ignored.
             window.bounds = SimValue::dictionary({{"X", SimValue::real(0)}});
             w.windows->setWindows({window});
         },
         false},
        {"no window list", [](auto& w) { w.windows->overrideWindowList(std::nullopt); }, false},
        {"a window list that is not a list of dictionaries",
         [](auto& w) {
             // One text entry spoils the whole list: even the first entry, which covers the
             // display, is not used.
             w.windows->overrideWindowList(SimValue::array(
                 {SimValue::dictionary({{"kCGWindowBounds", macsim::rectDictionaryRepresentation(display)}}),
                  SimValue::text("window")}));
         },
         false},
        {"an empty window list", [](auto& w) { w.windows->setWindows({}); }, false},
        {"notched: a full-width window below the housing",
         [&](auto& w) {
             // With the notch, a window below the housing that spans the full width and reaches
             // the bottom counts.
             notchDisplay(w);
             w.windows->setWindows({owned(belowNotch, terminalPID)});
         },
         true},
        {"notched: starting 41 points below the top",
         [](auto& w) {
             notchDisplay(w);
             // Starting at y 41 leaves too much of the top uncovered, while a start at y 38
             // passed.
             w.windows->setWindows({owned({0, 41, 1440, 859}, terminalPID)});
         },
         false},
        {"notched: ending two points above the bottom",
         [](auto& w) {
             notchDisplay(w);
             // 38 + 860 = 898, two points short of the bottom.
             w.windows->setWindows({owned({0, 38, 1440, 860}, terminalPID)});
         },
         false},
        {"not notched: the same window",
         [&](auto& w) { w.windows->setWindows({owned(belowNotch, terminalPID)}); }, false},
        {"notched: a full-display Dock voids the notch rule",
         [&](auto& w) {
             notchDisplay(w);
             // A Dock covering the whole display cancels the notch allowance for the window below
             // the housing.
             w.windows->setWindows({SimWindow::make(display, 20, SimEngineWorld::dockPID, "Dock"),
                                    owned(belowNotch, terminalPID)});
         },
         false},
        {"notched: a full-display Dock does not void an exact cover",
         [](auto& w) {
             notchDisplay(w);
             // The Dock does not stop a window that covers the display exactly.
             w.windows->setWindows({SimWindow::make(display, 20, SimEngineWorld::dockPID, "Dock"),
                                    owned(display, terminalPID)});
         },
         true},
    };
    for (const Case& c : cases) {
        // A fresh world per case keeps one case's setup from reaching the next.
        SimEngineWorld w = world();
        c.setup(w);
        EXPECT_EQ(MacCursor(w).isFullScreenContent({400, 300}), c.expected) << c.name;
    }
}

TEST(MacCursor, AllowsScrollingOnlyOverSafeWindows) {
    const SimRect elsewhere{1000, 700, 300, 100};
    // Preview windows are allowed, and so are Safari windows whose matching accessibility window
    // has an acceptable title and answers in time. Terminals, full-screen content, covering
    // windows and unreadable data are refused.
    const Case cases[] = {
        {"an ordinary Preview window",
         [](auto& w) { w.windows->setWindows({owned(documentFrame, previewPID)}); }, true},
        {"a Preview window filling the display",
         [](auto& w) {
             // One point short of the display in each direction is still full-screen content, so
             // scrolling is refused.
             w.windows->setWindows({owned({0, 0, 1439, 899}, previewPID)});
         },
         false},
        {"full-screen content", [](auto& w) { w.windows->setWindows({owned(display, previewPID)}); }, false},
        {"a browser page with a harmless title",
         [](auto& w) { w.windows->setWindows({owned(documentFrame, safariPID)}); }, true},
        {"a browser showing mail",
         [](auto& w) {
             // The browser's window title names a mail inbox, and that window is refused.
             w.applications->setApplications({{safariPID,
                                               "com.apple.Safari",
                                               {SimAXWindow::make(documentFrame, "Inbox (3) - Mail")},
                                               {}}});
             w.windows->setWindows({owned(documentFrame, safariPID)});
         },
         false},
        {"a browser whose title does not come within the time-out",
         [](auto& w) {
             // Each accessibility answer takes 0.3 s, over the 0.1 s time-out, so the title never
             // arrives.
             w.applications->setApplications(
                 {{safariPID, "com.apple.Safari", {SimAXWindow::make(documentFrame, "Weather", 0.3)}, {}}});
             w.windows->setWindows({owned(documentFrame, safariPID)});
         },
         false},
        {"a browser whose matching window comes after the 0.25 s deadline",
         [&](auto& w) {
             // Each window answers position and size in 0.09 s: the third is never asked.
             SimAXWindow other = SimAXWindow::make(elsewhere, "Other", 0.09);
             // At 0.18 s per window, the windows start at 0, 0.18 and 0.36 s, and only a window
             // started before 0.25 s is asked.
             w.applications->setApplications(
                 {{safariPID,
                   "com.apple.Safari",
                   {other, other, SimAXWindow::make(documentFrame, "Weather", 0.09)},
                   {}}});
             w.windows->setWindows({owned(documentFrame, safariPID)});
         },
         false},
        {"a browser whose matching window comes before the deadline",
         [&](auto& w) {
             SimAXWindow other = SimAXWindow::make(elsewhere, "Other", 0.09);
             // The matching second window starts at 0.18 s, inside the deadline.
             w.applications->setApplications({{safariPID,
                                               "com.apple.Safari",
                                               {other, SimAXWindow::make(documentFrame, "Weather", 0.09)},
                                               {}}});
             w.windows->setWindows({owned(documentFrame, safariPID)});
         },
         true},
        {"a slow window list does not count against the deadline",
         [&](auto& w) {
             // The list takes 0.09 s, the first window 0.18 s: the second is still asked at 0.27 s.
             SimAXWindow other = SimAXWindow::make(elsewhere, "Other", 0.09);
             // The window list here answers with two element references after 0.09 s, and the
             // deadline counts from when it arrives.
             w.applications->setApplications(
                 {{safariPID,
                   "com.apple.Safari",
                   {other, SimAXWindow::make(documentFrame, "Weather", 0.09)},
                   macsim::SimAXAttribute{macsim::AXError::success,
                                          SimValue::array({SimValue::element({safariPID, 0}),
                                                           SimValue::element({safariPID, 1})}),
                                          0.09}}});
             w.windows->setWindows({owned(documentFrame, safariPID)});
         },
         true},
        {"a browser window found within two points",
         [](auto& w) {
             // Each edge is at most two points from documentFrame, which still matches.
             w.applications->setApplications(
                 {{safariPID, "com.apple.Safari", {SimAXWindow::make({102, 98, 798, 602}, "Weather")}, {}}});
             w.windows->setWindows({owned(documentFrame, safariPID)});
         },
         true},
        {"a browser window three points off",
         [](auto& w) {
             // Three points off in x is past the allowance, so no window matches.
             w.applications->setApplications(
                 {{safariPID, "com.apple.Safari", {SimAXWindow::make({103, 100, 800, 600}, "Weather")}, {}}});
             w.windows->setWindows({owned(documentFrame, safariPID)});
         },
         false},
        {"a browser whose window list is refused",
         [](auto& w) {
             // The window list fails with apiDisabled, so the title cannot be checked.
             w.applications->setApplications({{safariPID,
                                               "com.apple.Safari",
                                               {SimAXWindow::make(documentFrame, "Weather")},
                                               macsim::SimAXAttribute{macsim::AXError::apiDisabled, {}, 0}}});
             w.windows->setWindows({owned(documentFrame, safariPID)});
         },
         false},
        {"a browser window whose position is not a point",
         [](auto& w) {
             SimAXWindow window = SimAXWindow::make(documentFrame, "Weather");
             // A size where a point belongs makes the position unreadable.
             window.attributes["AXPosition"].value = SimValue::axSize({100, 100});
             w.applications->setApplications({{safariPID, "com.apple.Safari", {window}, {}}});
             w.windows->setWindows({owned(documentFrame, safariPID)});
         },
         false},
        {"a browser window whose title is not text",
         [](auto& w) {
             SimAXWindow window = SimAXWindow::make(documentFrame, "Weather");
             // An integer title cannot be compared, so the window is refused.
             window.attributes["AXTitle"].value = SimValue::integer(7);
             w.applications->setApplications({{safariPID, "com.apple.Safari", {window}, {}}});
             w.windows->setWindows({owned(documentFrame, safariPID)});
         },
         false},
        {"a terminal", [](auto& w) { w.windows->setWindows({owned(documentFrame, terminalPID)}); }, false},
        {"an application that is no longer running",
         [](auto& w) { w.windows->setWindows({owned(documentFrame, 999)}); }, false},
        {"a menu open over the document",
         [](auto& w) {
             // The layer 101 window spans x 350 to 550 and y 250 to 550, covering the point in
             // front of the document.
             w.windows->setWindows(
                 {owned({350, 250, 200, 300}, terminalPID, 101), owned(documentFrame, previewPID)});
         },
         false},
        {"a transparent overlay over the whole display",
         [](auto& w) {
             // A layer 25 window within a point of the whole display is passed over, and the
             // Preview window behind it decides.
             w.windows->setWindows(
                 {owned({0, 0, 1439.5, 899.5}, terminalPID, 25), owned(documentFrame, previewPID)});
         },
         true},
        {"an invisible window in front",
         [](auto& w) {
             // A window with alpha 0 in front is skipped.
             w.windows->setWindows({SimWindow::make(documentFrame, 0, terminalPID, "Terminal", 0),
                                    owned(documentFrame, previewPID)});
         },
         true},
        {"a window elsewhere in front",
         [&](auto& w) {
             // elsewhere spans x 1000 to 1300 and y 700 to 800, away from the point, so the
             // Preview window is the one under it.
             w.windows->setWindows({owned(elsewhere, terminalPID), owned(documentFrame, previewPID)});
         },
         true},
        {"a window without an owner",
         [](auto& w) {
             SimWindow window = owned(documentFrame, previewPID);
             // Without an owner pid the window's application is unknown, and scrolling is refused.
             window.ownerPID.reset();
             w.windows->setWindows({window});
         },
         false},
        {"an owner beyond 32 bits",
         [](auto& w) {
             SimWindow window = owned(documentFrame, previewPID);
             // (1 << 32) + 200 would equal Preview's pid if cut to 32 bits; instead the value is
             // refused.
             window.ownerPID = SimValue::integer((std::int64_t{1} << 32) + previewPID);
             w.windows->setWindows({window});
         },
         false},
        {"no window under the cursor",
         [&](auto& w) { w.windows->setWindows({owned(elsewhere, previewPID)}); }, false},
        {"no window list", [](auto& w) { w.windows->overrideWindowList(std::nullopt); }, false},
    };
    for (const Case& c : cases) {
        SimEngineWorld w = world();
        c.setup(w);
        EXPECT_EQ(MacCursor(w).canScroll({400, 300}), c.expected) << c.name;
    }
}

TEST(MacCursor, ASlowBrowserCostsAtMostAboutSixHundredFiftyMilliseconds) {
    SimEngineWorld w = world();
    // Every answer just inside the 0.1 s time-out, many windows, the match never found.
    std::vector<SimAXWindow> slow(20, SimAXWindow::make({5, 5, 10, 10}, "Other", 0.099));
    // The reply starts with no value so that its 0.099 s delay is set; the element list is filled
    // in below.
    w.applications->setApplications(
        {{safariPID, "com.apple.Safari", slow,
          macsim::SimAXAttribute{macsim::AXError::success, std::nullopt, 0.099}}});
    // The window list answer must still be a list: fill it in by hand.
    SimValue::Array elements;
    for (int index = 0; index < 20; ++index)
        elements.push_back(SimValue::element({safariPID, index}));
    auto applications = w.applications->applications();
    // References 0 to 19 point at the twenty slow windows.
    applications[0].windowsReply->value = SimValue::array(elements);
    w.applications->setApplications(applications);
    w.windows->setWindows({owned(documentFrame, safariPID)});

    // Time is read from the world's simulated clock, which the accessibility delays advance.
    double before = w.clock->uptime();
    EXPECT_FALSE(MacCursor(w).canScroll({400, 300}));
    // Without the deadline, 20 windows at two 0.099 s answers each would take about 3.96 s, so
    // staying under 0.65 s shows the asking stops early.
    EXPECT_LE(w.clock->uptime() - before, 0.65);
}

} // namespace
