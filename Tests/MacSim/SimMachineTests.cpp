/*
 * Tests for the simulated machine: geometry helpers, the value type, displays and screens, the
 * window list, accessibility applications, the login session, power assertions and the
 * notification center. Each test builds its own object, injects state or failures through setters
 * such as failDisplaysWithPoint, failCreation or setSuspended, and then checks what the queries
 * return. Only the applications test shares state between calls. There, each attribute read
 * advances one uptime clock, so the order of reads decides the clock values the test expects.
 */
#include <gtest/gtest.h>

#include "MacSim/SimEngineWorld.hpp"
#include "MacSim/SimNotificationCenter.hpp"

namespace {

using namespace macsim;

// The two tests treat the y edges in opposite ways. Containment keeps y in [0, 50), while the
// unflipped pointer test keeps y in (0, 50]. Both keep x in [0, 100).
TEST(SimGeometry, ContainmentEdgesFollowEachCall) {
    SimRect rect{0, 0, 100, 50};
    struct Case {
        SimPoint point;
        bool contains;
        bool mouseIn;
    } cases[] = {
        {{0, 0}, true, false},     // the bottom edge is outside the unflipped pointer test
        {{0, 50}, false, true},    // the top edge is inside it
        {{100, 10}, false, false}, // the far x edge is outside both
        {{99.5, 49.5}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rectContainsPoint(rect, c.point), c.contains) << c.point.x << "," << c.point.y;
        EXPECT_EQ(mouseInRect(c.point, rect, false), c.mouseIn) << c.point.x << "," << c.point.y;
    }
}

// A rect with a negative origin survives the round trip. A text value, a dictionary missing
// Height, and one whose Y is text all yield an empty result rather than a partial rect.
TEST(SimGeometry, RectDictionaryRoundTripsAndRejectsMalformedOnes) {
    SimRect rect{-1440, 0, 1440, 900};
    EXPECT_EQ(rectMakeWithDictionaryRepresentation(rectDictionaryRepresentation(rect)), rect);
    EXPECT_FALSE(rectMakeWithDictionaryRepresentation(SimValue::text("0 0 10 10")));
    EXPECT_FALSE(rectMakeWithDictionaryRepresentation(SimValue::dictionary(
        {{"X", SimValue::real(0)}, {"Y", SimValue::real(0)}, {"Width", SimValue::real(1)}})));
    EXPECT_FALSE(rectMakeWithDictionaryRepresentation(SimValue::dictionary({{"X", SimValue::real(0)},
                                                                            {"Y", SimValue::text("0")},
                                                                            {"Width", SimValue::real(1)},
                                                                            {"Height", SimValue::real(1)}})));
}

// wholeNumber answers only for reals with no fractional part that it can also hold, so 1e300 is
// refused although it is integral. number reads a boolean as 1.0 but does not parse text.
TEST(SimValue, NumbersReadLikeThePlatformsBridging) {
    EXPECT_EQ(SimValue::real(3.0).wholeNumber(), 3);
    EXPECT_FALSE(SimValue::real(3.5).wholeNumber());
    EXPECT_FALSE(SimValue::real(1e300).wholeNumber());
    EXPECT_EQ(SimValue::boolean(true).number(), 1.0);
    EXPECT_FALSE(SimValue::text("3").number());

    // rawDictionary allows non-text keys: the value still counts as a dictionary, but hasTextKeys
    // reports the mixed key.
    SimValue mixed = SimValue::rawDictionary({{SimValue::integer(1), SimValue::text("one")}});
    EXPECT_TRUE(mixed.isDictionary());
    EXPECT_FALSE(mixed.hasTextKeys());
    SimValue dictionary = SimValue::dictionary({{"a", SimValue::integer(1)}});
    // set replaces the existing entry under the same key. lookup returns a pointer, which becomes
    // nullptr once the key is removed.
    dictionary.set("a", SimValue::integer(2));
    EXPECT_EQ(dictionary.lookup("a")->wholeNumber(), 2);
    dictionary.remove("a");
    EXPECT_EQ(dictionary.lookup("a"), nullptr);
}

TEST(SimDisplays, FindsDisplaysByPointAndFlipsScreens) {
    SimDisplays displays;
    displays.addDisplay({1, {0, 0, 1440, 900}, true, false}, 25, 0);
    displays.addDisplay({2, {1440, -180, 1920, 1080}, false, false, 2}, 25, 0);

    // (1500, 0) lies inside display 2 (x from 1440 to 3360, y from -180 to 900) and on display 1's
    // far x edge, so only display 2 matches. x = -5 lies left of both displays.
    EXPECT_EQ(displays.displaysWithPoint({1500, 0}, 1).displays, (std::vector<DisplayID>{2}));
    EXPECT_TRUE(displays.displaysWithPoint({-5, 0}, 1).displays.empty());
    EXPECT_EQ(displays.mainDisplayID(), 1u);
    // An unknown display ID yields an all-zero rect rather than an error.
    EXPECT_EQ(displays.displayBounds(7), SimRect{});

    auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 2u);
    // Screens are flipped against the main display's height of 900. Display 2's y becomes 900 -
    // (-180 + 1080) = 0. The main screen's visible frame loses 25 points, the number passed to
    // addDisplay: 900 - 25 = 875.
    EXPECT_EQ(screens[0].frame, (SimRect{0, 0, 1440, 900}));
    EXPECT_EQ(screens[0].visibleFrame, (SimRect{0, 0, 1440, 875}));
    // 180 points above the main display's top edge: its frame reaches 180 above the primary's height.
    EXPECT_EQ(screens[1].frame, (SimRect{1440, 0, 1920, 1080}));
    // Each screen names its display and carries its pixel density.
    EXPECT_EQ(screens[0].display, 1u);
    EXPECT_EQ(screens[0].backingScale, 1);
    EXPECT_EQ(screens[1].display, 2u);
    EXPECT_EQ(screens[1].backingScale, 2);

    // From now on every query reports the injected error, even for a point inside display 1.
    displays.failDisplaysWithPoint(DisplayError::failure);
    EXPECT_EQ(displays.displaysWithPoint({10, 10}, 1).error, DisplayError::failure);
}

// Of the four windows, the two options drop the off-screen one and the desktop element. The list
// keeps the rest in input order.
TEST(SimWindows, ListsOnScreenWindowsWithTheEntriesPresent) {
    SimWindows windows;
    SimWindow shown = SimWindow::make({0, 0, 100, 100}, 0, 42, "Preview");
    SimWindow hidden = shown;
    hidden.onScreen = false;
    SimWindow desktop = shown;
    desktop.desktopElement = true;
    SimWindow partial;
    partial.layer = SimValue::text("front");
    // partial sets only its layer. Its entry omits absent fields such as alpha and passes a text
    // layer through unchanged.
    windows.setWindows({shown, hidden, desktop, partial});

    auto list =
        windows.windowListCopyWindowInfo(windowListOptionOnScreenOnly | windowListExcludeDesktopElements, 0);
    ASSERT_TRUE(list && list->arrayValue());
    ASSERT_EQ(list->arrayValue()->size(), 2u);
    const SimValue& first = (*list->arrayValue())[0];
    EXPECT_EQ(first.lookup("kCGWindowOwnerPID")->wholeNumber(), 42);
    EXPECT_EQ(rectMakeWithDictionaryRepresentation(*first.lookup("kCGWindowBounds")),
              (SimRect{0, 0, 100, 100}));
    const SimValue& second = (*list->arrayValue())[1];
    EXPECT_EQ(second.lookup("kCGWindowAlpha"), nullptr);
    EXPECT_EQ(*second.lookup("kCGWindowLayer"), SimValue::text("front"));

    // With the list overridden to nullopt, the copy fails even with no filtering options.
    windows.overrideWindowList(std::nullopt);
    EXPECT_FALSE(windows.windowListCopyWindowInfo(0, 0));
}

// The clock starts at 10. Each read spends the answer delay, or the element's messaging timeout
// when that is shorter. The 0.3 s title read ends at 10.3. After the timeout drops to 0.1, the
// position read fails with cannotComplete and spends only 0.1, ending at 10.4.
TEST(SimApplications, SlowAnswersEndAtTheElementsTimeoutAndSpendTheClock) {
    auto clock = std::make_shared<SimUptimeClock>(10);
    SimApplications applications(clock);
    SimApplication browser{
        7, "com.apple.Safari", {SimAXWindow::make({0, 25, 800, 600}, "Weather", 0.3)}, std::nullopt};
    applications.add(browser);

    SimElement app = applications.createApplicationElement(7);
    auto windows = applications.copyAttributeValue(app, "AXWindows");
    ASSERT_EQ(windows.error, AXError::success);
    // The window element is the first entry of the array that AXWindows returns.
    SimElement window = *(*windows.value->arrayValue())[0].elementValue();

    // Default time-out (6 s): the 0.3 s answer arrives.
    auto title = applications.copyAttributeValue(window, "AXTitle");
    EXPECT_EQ(title.value, SimValue::text("Weather"));
    EXPECT_DOUBLE_EQ(clock->uptime(), 10.3);

    EXPECT_EQ(applications.setMessagingTimeout(window, 0.1f), AXError::success);
    auto late = applications.copyAttributeValue(window, "AXPosition");
    EXPECT_EQ(late.error, AXError::cannotComplete);
    EXPECT_NEAR(clock->uptime(), 10.4, 1e-6);

    // A negative timeout is refused, and a process ID with no application behind it cannot
    // complete.
    EXPECT_EQ(applications.setMessagingTimeout(window, -1), AXError::illegalArgument);
    EXPECT_EQ(applications.copyAttributeValue(applications.createApplicationElement(99), "AXWindows").error,
              AXError::cannotComplete);
    EXPECT_EQ(applications.runningApplication(7)->bundleIdentifier, "com.apple.Safari");
    EXPECT_FALSE(applications.runningApplication(99));
}

// The locked key is present only while the session is locked, and unlocking removes it rather than
// storing false. The console key, by contrast, is stored as false.
TEST(SimSession, LockAndConsoleKeysFollowTheMachine) {
    SimSession session;
    EXPECT_EQ(session.copyCurrentDictionary()->lookup(SimSession::screenIsLockedKey), nullptr);
    session.setLocked(true);
    EXPECT_EQ(*session.copyCurrentDictionary()->lookup(SimSession::screenIsLockedKey),
              SimValue::boolean(true));
    session.setLocked(false);
    session.setOnConsole(false);
    EXPECT_EQ(session.copyCurrentDictionary()->lookup(SimSession::screenIsLockedKey), nullptr);
    EXPECT_EQ(*session.copyCurrentDictionary()->lookup(SimSession::onConsoleKey), SimValue::boolean(false));
    // A nullopt dictionary makes the copy itself fail.
    session.setDictionary(std::nullopt);
    EXPECT_FALSE(session.copyCurrentDictionary());

    // The request returns the configured access and is counted even when refused.
    session.setPostEventAccess(false);
    EXPECT_FALSE(session.requestPostEventAccess());
    EXPECT_EQ(session.accessRequests(), 1);
}

// A known assertion name yields a nonzero ID, and an unknown name yields ioReturnBadArgument.
TEST(SimPower, AssertionsAreHeldUntilReleasedAndFailuresAreInjected) {
    SimPower power;
    auto first = power.assertionCreateWithName("PreventUserIdleDisplaySleep", assertionLevelOn, "x");
    EXPECT_EQ(first.result, ioReturnSuccess);
    EXPECT_NE(first.assertion, 0u);
    EXPECT_EQ(power.assertionCreateWithName("Nonsense", assertionLevelOn, "x").result, ioReturnBadArgument);

    // An injected creation failure returns zero as the ID and keeps no assertion, so the count
    // stays at one.
    power.failCreation(ioReturnNotPrivileged);
    auto refused = power.assertionCreateWithName("PreventUserIdleSystemSleep", assertionLevelOn, "x");
    EXPECT_EQ(refused.result, ioReturnNotPrivileged);
    EXPECT_EQ(refused.assertion, 0u);
    EXPECT_EQ(power.assertions().size(), 1u);

    // A failed release keeps the assertion. Once the failure is cleared, the release succeeds, and
    // a second release of the same ID is a bad argument.
    power.failRelease(ioReturnError);
    EXPECT_EQ(power.assertionRelease(first.assertion), ioReturnError);
    EXPECT_EQ(power.assertions().size(), 1u);
    power.failRelease(std::nullopt);
    EXPECT_EQ(power.assertionRelease(first.assertion), ioReturnSuccess);
    EXPECT_TRUE(power.assertions().empty());
    EXPECT_EQ(power.assertionRelease(first.assertion), ioReturnBadArgument);
}

// A nullopt sender hears every sender, while the "example" observer ignores posts from "other".
// Posts under another name reach no one, and delivery follows registration order.
TEST(SimNotificationCenter, DeliversByNameAndSenderUntilRemoved) {
    SimNotificationCenter center;
    std::vector<std::string> heard;
    auto any = center.addObserver("wake", std::nullopt,
                                  [&](const SimNotification& n) { heard.push_back("any " + n.name); });
    center.addObserver("wake", std::string("example"),
                       [&](const SimNotification&) { heard.push_back("example"); });
    int owner = 0;
    center.addObserver(
        &owner, [&](const SimNotification&) { heard.push_back("selector"); }, "wake", std::nullopt);

    center.post("wake", std::string("other"));
    center.post("sleep");
    EXPECT_EQ(heard, (std::vector<std::string>{"any wake", "selector"}));

    heard.clear();
    // Observers go either by the token from addObserver or by the owner pointer, which removes
    // that owner's registrations.
    center.removeObserver(any);
    center.removeObserver(&owner);
    center.post("wake", std::string("example"));
    EXPECT_EQ(heard, (std::vector<std::string>{"example"}));
    EXPECT_EQ(center.observerCount("wake"), 1u);
}

// While suspended, only the observer registered with deliverImmediately is called during the post.
TEST(SimNotificationCenter, SuspendedApplicationsHearOnlyImmediateObservers) {
    SimNotificationCenter center;
    int lazy = 0, eager = 0;
    center.addObserver(
        &lazy, [&](const SimNotification&) { ++lazy; }, "lock", std::nullopt);
    center.addObserver(
        &eager, [&](const SimNotification&) { ++eager; }, "lock", std::nullopt,
        SuspensionBehavior::deliverImmediately);
    center.setSuspended(true);
    center.post("lock");
    EXPECT_EQ(lazy, 0);
    EXPECT_EQ(eager, 1);
}

// The removal takes effect within the same post: the later observer is skipped. second is captured
// by reference, so the handler sees the token assigned after its own registration.
TEST(SimNotificationCenter, AHandlerMayRemoveObserversDuringDelivery) {
    SimNotificationCenter center;
    int later = 0;
    SimNotificationCenter::Token second = 0;
    center.addObserver("n", std::nullopt, [&](const SimNotification&) { center.removeObserver(second); });
    second = center.addObserver("n", std::nullopt, [&](const SimNotification&) { ++later; });
    center.post("n");
    EXPECT_EQ(later, 0);
}

} // namespace
