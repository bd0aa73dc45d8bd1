/*
 * Tests the simulated input pipeline of a SimEngineWorld laptop, whose clock, displays, session
 * and hot keys the input shares. Owner input is counted in the idle readings first, then a
 * registered hot key may take it, then event taps see the types in their masks, newest
 * head-inserted first, and may swallow it, and only what is left reaches the delivery observers. A
 * posted event follows the same path, but only if it registers, which per-type settings and the
 * session's access can prevent. Counts and the last delivery are always kept, while posted() and
 * deliveries() gain entries only while recording is on. Deliveries are serialised: a post made
 * during a delivery waits, and a handler's exception reaches the sender without stopping later
 * events.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MacSim/SimEngineWorld.hpp"

namespace {

using namespace macsim;

// Records what a tap's callback saw and swallows the types it is told to.
struct TapRecorder {
    // Every type the callback was called with, including tap-disabled notices.
    std::vector<EventType> seen;
    // Types for which the callback returns nothing, which swallows the event.
    std::set<EventType> swallow;

    // userInfo is the TapRecorder passed to tapCreate, cast back to reach its fields.
    static std::optional<Event> callback(EventTapProxy, EventType type, const Event& event, void* userInfo) {
        auto* self = static_cast<TapRecorder*>(userInfo);
        self->seen.push_back(type);
        if (self->swallow.contains(type))
            return std::nullopt;
        return event;
    }
};

// Creates a session tap inserted at the head, wraps its port in a run loop source and adds that
// source, and returns the port.
MachPort installTap(SimInput& input, TapRecorder& recorder, EventMask mask) {
    auto port = input.tapCreate(EventTapLocation::sessionEventTap, EventTapPlacement::headInsertEventTap,
                                EventTapOptions::defaultTap, mask, &TapRecorder::callback, &recorder);
    EXPECT_TRUE(port);
    auto source = input.machPortCreateRunLoopSource(*port);
    EXPECT_TRUE(source);
    input.runLoopAddSource(*source);
    return *port;
}

TEST(SimInput, OwnerInputAndRegisteringPostsResetTheIdleReadingsOfTheirType) {
    auto world = SimEngineWorld::laptop();
    auto& input = *world.input;
    // Nothing has happened yet, so the combined reading equals the 100 seconds advanced.
    world.clock->advance(100);
    EXPECT_DOUBLE_EQ(
        input.secondsSinceLastEventType(EventSourceStateID::combinedSessionState, anyInputEventType), 100);

    // A key press resets only the readings for key presses: after 30 more seconds keyDown reads 30
    // while mouseMoved still reads 130.
    input.ownerKey(0, true);
    world.clock->advance(30);
    EXPECT_DOUBLE_EQ(input.secondsSinceLastEventType(EventSourceStateID::hidSystemState, EventType::keyDown),
                     30);
    EXPECT_DOUBLE_EQ(
        input.secondsSinceLastEventType(EventSourceStateID::hidSystemState, EventType::mouseMoved), 130);

    auto move = input.createMouseEvent(std::nullopt, EventType::mouseMoved, {10, 20}, MouseButton::left);
    ASSERT_TRUE(move);
    // A registered post counts as input and also moves the cursor to the event's point.
    input.post(EventTapLocation::hidEventTap, *move);
    world.clock->advance(2);
    EXPECT_DOUBLE_EQ(
        input.secondsSinceLastEventType(EventSourceStateID::combinedSessionState, anyInputEventType), 2);
    EXPECT_EQ(world.displays->cursorLocation(), (SimPoint{10, 20}));
    // The HID idle property is the same reading in nanoseconds.
    auto property =
        input.registryEntryCreateProperty(input.serviceGetMatchingService("IOHIDSystem"), "HIDIdleTime");
    ASSERT_TRUE(property);
    EXPECT_EQ(property->wholeNumber(), 2000000000);
}

TEST(SimInput, PostsThatDoNotRegisterOrLackAccessChangeNothing) {
    auto world = SimEngineWorld::laptop();
    auto& input = *world.input;
    input.setRecording(true);
    world.clock->advance(50);
    // Posts of mouseMoved no longer register.
    input.setPostsRegister(EventType::mouseMoved, false);
    auto move = input.createMouseEvent(std::nullopt, EventType::mouseMoved, {1, 1}, MouseButton::left);
    input.post(EventTapLocation::hidEventTap, *move);
    auto key = input.createKeyboardEvent(std::nullopt, 56, true);
    // Without post access or trust the key post does not register either.
    world.session->setPostEventAccess(false);
    world.session->setTrusted(false);
    input.post(EventTapLocation::hidEventTap, *key);

    // Both posts are still recorded, but neither was delivered, the idle reading stays at 50, and
    // the cursor stays at the laptop's starting point of 720,450.
    ASSERT_EQ(input.posted().size(), 2u);
    EXPECT_FALSE(input.posted()[0].registered);
    EXPECT_FALSE(input.posted()[1].registered);
    EXPECT_TRUE(input.deliveries().empty());
    EXPECT_DOUBLE_EQ(
        input.secondsSinceLastEventType(EventSourceStateID::combinedSessionState, anyInputEventType), 50);
    EXPECT_EQ(world.displays->cursorLocation(), (SimPoint{720, 450}));
}

TEST(SimInput, EventCreationFailsAfterItsBudget) {
    auto world = SimEngineWorld::laptop();
    // A budget of 1: the first creation succeeds and every later one fails, whatever its kind.
    world.input->failEventCreationAfter(1);
    EXPECT_TRUE(world.input->createEvent(std::nullopt));
    EXPECT_FALSE(world.input->createKeyboardEvent(std::nullopt, 56, true));
    EXPECT_FALSE(world.input->createScrollWheelEvent2(std::nullopt, ScrollEventUnit::pixel, 1, 5, 0, 0));
    // No budget again, so creation succeeds, but a wheel count of 4 is still refused where 1 is
    // accepted.
    world.input->failEventCreationAfter(std::nullopt);
    EXPECT_TRUE(world.input->createScrollWheelEvent2(std::nullopt, ScrollEventUnit::pixel, 1, 5, 0, 0));
    EXPECT_FALSE(world.input->createScrollWheelEvent2(std::nullopt, ScrollEventUnit::pixel, 4, 5, 0, 0));
}

TEST(SimInput, TapsSeeTheirTypesHeadFirstAndCanSwallow) {
    auto world = SimEngineWorld::laptop();
    auto& input = *world.input;
    input.setRecording(true);
    TapRecorder older, newer;
    installTap(input, older, eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::mouseMoved));
    // Installed last at the head, this tap is asked first.
    installTap(input, newer, eventMaskBit(EventType::leftMouseDown));
    newer.swallow.insert(EventType::leftMouseDown);

    input.ownerButton(MouseButton::left, true);
    input.ownerMove(3, 4);
    // The key press reaches no tap, because no mask includes keyDown.
    input.ownerKey(1, true);

    EXPECT_EQ(newer.seen, (std::vector<EventType>{EventType::leftMouseDown}));
    // The head-inserted tap swallowed the press before the older one saw it.
    EXPECT_EQ(older.seen, (std::vector<EventType>{EventType::mouseMoved}));
    // All three events are recorded, the swallowed press included.
    ASSERT_EQ(input.deliveries().size(), 3u);
    EXPECT_TRUE(input.deliveries()[0].swallowed);
    EXPECT_FALSE(input.deliveries()[1].swallowed);
    // The move by 3,4 starts from 720,450, giving 723,454.
    EXPECT_EQ(input.deliveries()[1].event.location, (SimPoint{723, 454}));
    // A swallowed press still counts as input.
    EXPECT_DOUBLE_EQ(
        input.secondsSinceLastEventType(EventSourceStateID::hidSystemState, EventType::leftMouseDown), 0);
}

TEST(SimInput, DisabledRemovedOrInvalidTapsSeeNothing) {
    auto world = SimEngineWorld::laptop();
    auto& input = *world.input;
    TapRecorder recorder;
    recorder.swallow.insert(EventType::leftMouseDown);
    MachPort port = installTap(input, recorder, eventMaskBit(EventType::leftMouseDown));

    // The disabled notice reaches the callback even though its type is not in the mask.
    input.disableTap(port, EventType::tapDisabledByTimeout);
    EXPECT_EQ(recorder.seen, (std::vector<EventType>{EventType::tapDisabledByTimeout}));
    EXPECT_FALSE(input.tapIsEnabled(port));
    input.ownerButton(MouseButton::left, true);
    EXPECT_EQ(recorder.seen.size(), 1u);

    input.tapEnable(port, true);
    input.ownerButton(MouseButton::left, true);
    EXPECT_EQ(recorder.seen.size(), 2u);

    // Invalidating the port removes the tap, so the next press is delivered unswallowed.
    input.machPortInvalidate(port);
    input.ownerButton(MouseButton::left, true);
    EXPECT_EQ(recorder.seen.size(), 2u);
    EXPECT_TRUE(input.installedTaps().empty());
    EXPECT_FALSE(input.lastDelivery().value().swallowed);
}

TEST(SimInput, KeepsOnlyCountsAndTheLastDeliveryUnlessRecording) {
    // A long run must not grow: without recording nothing is kept per event.
    auto world = SimEngineWorld::laptop();
    auto& input = *world.input;
    TapRecorder recorder;
    recorder.swallow.insert(EventType::leftMouseDown);
    // The tap swallows presses and passes moves, so the last delivery below is a swallowed owner
    // press.
    installTap(input, recorder, eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::mouseMoved));
    auto move = input.createMouseEvent(std::nullopt, EventType::mouseMoved, {10, 20}, MouseButton::left);
    for (int index = 0; index < 1000; ++index)
        input.post(EventTapLocation::hidEventTap, *move);
    input.ownerButton(MouseButton::left, true);

    EXPECT_TRUE(input.posted().empty());
    EXPECT_TRUE(input.deliveries().empty());
    // The 1000 posts are counted but not kept, and the owner press makes 1001 deliveries.
    EXPECT_EQ(input.postedCount(), 1000u);
    EXPECT_EQ(input.deliveryCount(), 1001u);
    ASSERT_TRUE(input.lastDelivery());
    EXPECT_EQ(input.lastDelivery()->event.type, EventType::leftMouseDown);
    EXPECT_TRUE(input.lastDelivery()->swallowed);
    // posted is false because the owner's hand produced this event, not a post.
    EXPECT_FALSE(input.lastDelivery()->posted);

    // Switched on, every post and delivery from then on is kept, in order; off again, none is added.
    input.setRecording(true);
    // While recording, this post and the owner's move are kept; the post after recording stops is
    // only counted.
    input.post(EventTapLocation::sessionEventTap, *move);
    input.ownerMove(1, 0);
    input.setRecording(false);
    input.post(EventTapLocation::hidEventTap, *move);
    ASSERT_EQ(input.posted().size(), 1u);
    EXPECT_EQ(input.posted()[0].location, EventTapLocation::sessionEventTap);
    EXPECT_TRUE(input.posted()[0].registered);
    ASSERT_EQ(input.deliveries().size(), 2u);
    EXPECT_TRUE(input.deliveries()[0].posted);
    EXPECT_FALSE(input.deliveries()[1].posted);
    EXPECT_EQ(input.postedCount(), 1002u);
    // 1001 deliveries, plus the post, the move and the unrecorded post, gives 1004.
    EXPECT_EQ(input.deliveryCount(), 1004u);
}

// On a Mac the owner's input is counted first, a hot key then takes its combination, the event taps see
// the rest and may swallow it, and only then do the applications get it.
TEST(SimInput, OwnerInputIsCountedThenGoesToAHotKeyOrThroughTheTapsToTheApplications) {
    auto world = SimEngineWorld::laptop();
    auto& input = *world.input;
    std::vector<std::string> heard;
    auto& keys = *world.hotKeys;
    keys.installEventHandler(
        keys.getApplicationEventTarget(),
        [&](const HotKeyEvent&) {
            heard.push_back("hot key");
            return noErr;
        },
        {{kEventClassKeyboard, kEventHotKeyPressed}}, nullptr);
    // The application's hot key is option-shift on key 46.
    ASSERT_EQ(keys.registerEventHotKey(46, optionKey | shiftKey, {1, 1}, keys.getApplicationEventTarget(),
                                       kEventHotKeyExclusive, nullptr),
              noErr);
    // The same key with control-option is held by another application.
    keys.holdElsewhere({46, controlKey | optionKey});
    input.addDeliveryObserver([&](const Event& event) {
        heard.push_back("app " + std::to_string(static_cast<int>(event.type)) + " " + event.characters);
    });
    TapRecorder tap;
    tap.swallow.insert(EventType::leftMouseDown);
    installTap(input, tap,
               eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::keyDown) |
                   eventMaskBit(EventType::keyUp));
    // The clock starts ahead so each step's zero idle reading comes from that step's own input.
    world.clock->advance(100);

    struct Step {
        const char* what;
        std::function<bool()> press;
        bool reached;
        std::vector<std::string> heard;
        std::vector<EventType> tapSaw;
    };
    const std::vector<Step> steps{
        {"the application's hot key: its press and its release",
         [&] {
             // || tries the release only because the press returned false, so true here would mean
             // either one reached the applications.
             return input.ownerKey(46, true, eventFlagMaskAlternate | eventFlagMaskShift, "M") ||
                    input.ownerKey(46, false, eventFlagMaskAlternate | eventFlagMaskShift, "M");
         },
         false,
         {"hot key"},
         {}},
        {"another application's hot key",
         [&] { return input.ownerKey(46, true, eventFlagMaskControl | eventFlagMaskAlternate, "m"); },
         false,
         {},
         {}},
        {"the same key with other modifiers",
         [&] { return input.ownerKey(46, true, eventFlagMaskShift, "M"); },
         true,
         {"app 10 M"},
         {EventType::keyDown}},
        {"a press the tap swallows",
         [&] { return input.ownerButton(MouseButton::left, true); },
         false,
         {},
         {EventType::leftMouseDown}},
        {"its release, which the tap does not watch",
         [&] { return input.ownerButton(MouseButton::left, false); },
         true,
         {"app 2 "},
         {}},
    };
    // Each step clears what was heard and seen and advances the clock, so its checks see only its
    // own effects.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        heard.clear();
        tap.seen.clear();
        world.clock->advance(10);
        // press() answers whether the event reached the applications.
        EXPECT_EQ(step.press(), step.reached);
        EXPECT_EQ(heard, step.heard);
        EXPECT_EQ(tap.seen, step.tapSaw);
        // Counted whatever became of it.
        EXPECT_DOUBLE_EQ(
            input.secondsSinceLastEventType(EventSourceStateID::hidSystemState, anyInputEventType), 0);
    }
}

TEST(SimInput, DeliveriesComeOneAfterAnotherAlsoWhenAnApplicationPostsWhileHandlingOne) {
    auto world = SimEngineWorld::laptop();
    auto& input = *world.input;
    std::vector<SimPoint> first, second;
    auto move = input.createMouseEvent(std::nullopt, EventType::mouseMoved, {10, 20}, MouseButton::left);
    ASSERT_TRUE(move);
    input.addDeliveryObserver([&](const Event& event) {
        first.push_back(event.location);
        // An application that posts from its handler: the post waits until everyone has this event.
        if (event.type == EventType::leftMouseDown)
            input.post(EventTapLocation::hidEventTap, *move);
    });
    const auto token =
        input.addDeliveryObserver([&](const Event& event) { second.push_back(event.location); });

    // The owner's hand travels to a point in one move, seen whole by the taps, and lands on it exactly.
    TapRecorder tap;
    installTap(input, tap, eventMaskBit(EventType::mouseMoved));
    input.setRecording(true);
    // The move from the starting point 720,450 to 100.25,30.5 goes in one event, and lands on the
    // fractional point exactly.
    EXPECT_TRUE(input.ownerMoveTo({100.25, 30.5}));
    EXPECT_EQ(world.displays->cursorLocation(), (SimPoint{100.25, 30.5}));
    ASSERT_EQ(input.deliveries().size(), 1u);
    // The deltas are whole numbers: -619.75 and -419.5 are recorded as -620 and -420.
    EXPECT_EQ(input.deliveries()[0].event.integerValueField(EventField::mouseEventDeltaX), -620);
    EXPECT_EQ(input.deliveries()[0].event.integerValueField(EventField::mouseEventDeltaY), -420);

    // The first observer posts a move while the press is delivered; the second observer still gets
    // the press before that move, so both lists read move, press, then the posted move at 10,20.
    input.ownerButton(MouseButton::left, true);
    const std::vector<SimPoint> expected{{100.25, 30.5}, {100.25, 30.5}, {10, 20}};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);

    // Removing by token stops only the second observer: after the next move the first has 4
    // entries and the second stays at 3.
    input.removeDeliveryObserver(token);
    input.ownerMove(1, 1);
    EXPECT_EQ(first.size(), 4u);
    EXPECT_EQ(second.size(), 3u);
}

// A handler that throws hands its exception to whoever sent the event, and the Mac's input goes on: the
// next event reaches the applications, after anything that was waiting. Taps and hot keys throw here on
// an application's post made while an event is delivered, the one time they run inside a delivery.
TEST(SimInput, AHandlerThatThrowsOnceLeavesTheNextEventsDelivered) {
    struct Failure : std::runtime_error {
        Failure() : std::runtime_error("handler failed") {}
    };
    struct Case {
        const char* what;
        /// Installs something that throws once, while the left button's press is delivered.
        std::function<void(SimEngineWorld&, bool& armed)> arrange;
        /// What the applications hear next, at the button's release.
        std::vector<EventType> heardNext;
    };
    // Captures the input by reference and the event by value, and posts the event while a
    // left-button press is delivered.
    auto postsOnPress = [](SimInput& input, Event posted) {
        input.addDeliveryObserver([&input, posted](const Event& event) {
            if (event.type == EventType::leftMouseDown)
                input.post(EventTapLocation::hidEventTap, posted);
        });
    };
    const std::vector<Case> cases{
        {"a delivery observer, with a post of its own waiting",
         [](SimEngineWorld& world, bool& armed) {
             world.input->addDeliveryObserver([&world, &armed](const Event& event) {
                 // std::exchange clears armed on the first matching press, so the observer throws
                 // only once.
                 if (event.type != EventType::leftMouseDown || !std::exchange(armed, false))
                     return;
                 world.input->post(EventTapLocation::hidEventTap,
                                   *world.input->createMouseEvent(std::nullopt, EventType::mouseMoved,
                                                                  {10, 20}, MouseButton::left));
                 throw Failure();
             });
         },
         {EventType::mouseMoved, EventType::leftMouseUp}},
        {"an event tap that a post passes",
         [&](SimEngineWorld& world, bool& armed) {
             auto tap = world.input->tapCreate(
                 EventTapLocation::sessionEventTap, EventTapPlacement::headInsertEventTap,
                 EventTapOptions::defaultTap, eventMaskBit(EventType::keyDown),
                 [](EventTapProxy, EventType, const Event& event, void* armed) -> std::optional<Event> {
                     // userInfo is the test's armed flag, so the tap throws only on the first key
                     // it sees.
                     if (std::exchange(*static_cast<bool*>(armed), false))
                         throw Failure();
                     return event;
                 },
                 &armed);
             world.input->runLoopAddSource(*world.input->machPortCreateRunLoopSource(*tap));
             // The tap runs only when this posted key passes it during the press's delivery.
             postsOnPress(*world.input, *world.input->createKeyboardEvent(std::nullopt, 1, true));
         },
         {EventType::leftMouseUp}},
        {"a hot key that a post presses",
         [&](SimEngineWorld& world, bool& armed) {
             auto& keys = *world.hotKeys;
             keys.installEventHandler(
                 keys.getApplicationEventTarget(),
                 [&armed](const HotKeyEvent&) -> OSStatus {
                     if (std::exchange(armed, false))
                         throw Failure();
                     return noErr;
                 },
                 {{kEventClassKeyboard, kEventHotKeyPressed}}, nullptr);
             keys.registerEventHotKey(46, optionKey | shiftKey, {1, 1}, keys.getApplicationEventTarget(), 0,
                                      nullptr);
             // The posted key carries option-shift flags so that it matches the registered hot
             // key.
             Event key = *world.input->createKeyboardEvent(std::nullopt, 46, true);
             key.flags = eventFlagMaskAlternate | eventFlagMaskShift;
             postsOnPress(*world.input, key);
         },
         {EventType::leftMouseUp}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto world = SimEngineWorld::laptop();
        auto& input = *world.input;
        std::vector<EventType> heard;
        input.addDeliveryObserver([&heard](const Event& event) { heard.push_back(event.type); });
        bool armed = true;
        c.arrange(world, armed);

        EXPECT_THROW(input.ownerButton(MouseButton::left, true), Failure);
        // armed is false only if the arranged code ran and threw.
        EXPECT_FALSE(armed);
        heard.clear();
        // The release is delivered despite the earlier exception.
        EXPECT_TRUE(input.ownerButton(MouseButton::left, false));
        EXPECT_EQ(heard, c.heardNext);
        // And so on, with nothing left to throw.
        heard.clear();
        // A fresh press and release are each heard exactly once, and the throwing code has been
        // disarmed.
        EXPECT_TRUE(input.ownerButton(MouseButton::left, true));
        EXPECT_TRUE(input.ownerButton(MouseButton::left, false));
        EXPECT_EQ(std::count(heard.begin(), heard.end(), EventType::leftMouseDown), 1);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), EventType::leftMouseUp), 1);
    }
}

TEST(SimInput, TapCreationIsRefusedWithoutAccessOrWhenInjected) {
    auto world = SimEngineWorld::laptop();
    TapRecorder recorder;
    // A scripted failure refuses tap creation outright.
    world.input->failTapCreation(true);
    EXPECT_FALSE(world.input->tapCreate(EventTapLocation::sessionEventTap,
                                        EventTapPlacement::headInsertEventTap, EventTapOptions::defaultTap, 1,
                                        &TapRecorder::callback, &recorder));
    world.input->failTapCreation(false);
    world.session->setPostEventAccess(false);
    world.session->setTrusted(false);
    // Without post access or trust a default tap is refused, while a listen-only tap below is
    // still created.
    EXPECT_FALSE(world.input->tapCreate(EventTapLocation::sessionEventTap,
                                        EventTapPlacement::headInsertEventTap, EventTapOptions::defaultTap, 1,
                                        &TapRecorder::callback, &recorder));
    EXPECT_TRUE(world.input->tapCreate(EventTapLocation::sessionEventTap,
                                       EventTapPlacement::headInsertEventTap, EventTapOptions::listenOnly, 1,
                                       &TapRecorder::callback, &recorder));
}

TEST(SimInput, ReadingOverridesAndTheHIDPropertyCanBeBroken) {
    auto world = SimEngineWorld::laptop();
    auto& input = *world.input;
    // The override replaces the reading as given, even NaN.
    input.overrideSecondsSince(EventSourceStateID::combinedSessionState, anyInputEventType, NAN);
    EXPECT_TRUE(std::isnan(
        input.secondsSinceLastEventType(EventSourceStateID::combinedSessionState, anyInputEventType)));
    input.overrideSecondsSince(EventSourceStateID::combinedSessionState, anyInputEventType, std::nullopt);
    // With the override cleared the real reading returns, 0 because the clock was never advanced.
    EXPECT_EQ(input.secondsSinceLastEventType(EventSourceStateID::combinedSessionState, anyInputEventType),
              0);

    // With no value, the HIDIdleTime property is absent.
    input.overrideHIDIdleTime(std::nullopt);
    EXPECT_FALSE(input.registryEntryCreateProperty(SimInput::hidSystemService, "HIDIdleTime"));
    // A replacement value is returned unchanged.
    input.overrideHIDIdleTime(SimValue::text("soon"));
    EXPECT_EQ(input.registryEntryCreateProperty(SimInput::hidSystemService, "HIDIdleTime"),
              SimValue::text("soon"));
    // Without the HID service, matching its name returns 0.
    input.setHIDServicePresent(false);
    EXPECT_EQ(input.serviceGetMatchingService("IOHIDSystem"), 0u);
}

} // namespace
