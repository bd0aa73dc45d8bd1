/*
 * Checks the events MacInputSender posts through a simulated Mac's input, which records each
 * posted event with its tap location. The Sender fixture builds a laptop world, an
 * HID-system-state event source and a sender over both, and turns recording on before any send.
 * posted() then checks that every event went to the HID event tap. Nudges and Shift taps go out
 * with user data 0, while moves and scrolls carry ownEventTag. A send returns false and posts
 * nothing when an event cannot be created or a scroll amount does not fit the wheel's 32-bit
 * delta.
 */
#include <gtest/gtest.h>

#include <limits>

#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/Platform/MacInputSender.hpp"
#include "Quorvel/Platform/OwnEventTag.hpp"

namespace {

using namespace quorvel;
using macsim::Event;
using macsim::EventField;
using macsim::EventTapLocation;
using macsim::EventType;

// Members are initialised in declaration order, so world must come first: source and sender both
// use world.input.
struct Sender {
    macsim::SimEngineWorld world = macsim::SimEngineWorld::laptop();
    // Optional because creating an event source can fail; the sender also accepts an empty one, as
    // WorksWithoutAnEventSource shows.
    std::optional<macsim::EventSource> source =
        world.input->createEventSource(macsim::EventSourceStateID::hidSystemState);
    MacInputSender sender{world.input, source};

    // Recording is on before any send, so posted() sees every event the sender makes.
    Sender() { world.input->setRecording(true); }

    std::vector<Event> posted() const {
        std::vector<Event> events;
        for (const auto& entry : world.input->posted()) {
            EXPECT_EQ(entry.location, EventTapLocation::hidEventTap);
            events.push_back(entry.event);
        }
        return events;
    }
};

TEST(MacInputSender, NudgeMovesAwayAndBackUntagged) {
    Sender s;
    // A nudge of -1 from (100, 200): the first event moves to (99, 200) with deltaX -1, and the
    // second returns to (100, 200) with deltaX +1.
    ASSERT_TRUE(s.sender.sendMouseNudge({100, 200}, -1));
    auto events = s.posted();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, EventType::mouseMoved);
    EXPECT_EQ(events[0].location, (macsim::SimPoint{99, 200}));
    EXPECT_EQ(events[0].integerValueField(EventField::mouseEventDeltaX), -1);
    EXPECT_EQ(events[1].location, (macsim::SimPoint{100, 200}));
    EXPECT_EQ(events[1].integerValueField(EventField::mouseEventDeltaX), 1);
    for (const Event& event : events) {
        // User data 0 leaves nudges untagged, unlike moves and scrolls.
        EXPECT_EQ(event.integerValueField(EventField::eventSourceUserData), 0);
        EXPECT_EQ(event.source, s.source);
    }
    // The cursor ends where it was, and the system saw input.
    EXPECT_EQ(s.world.displays->cursorLocation(), (macsim::SimPoint{100, 200}));
}

TEST(MacInputSender, ShiftTapPressesAndReleasesTheLeftShiftKeyUntagged) {
    Sender s;
    ASSERT_TRUE(s.sender.sendShiftTap());
    auto events = s.posted();
    ASSERT_EQ(events.size(), 2u);
    // Only the key-down carries the Shift flag mask; the key-up goes out with no flags.
    EXPECT_EQ(events[0].type, EventType::keyDown);
    EXPECT_EQ(events[0].integerValueField(EventField::keyboardEventKeycode), 56);
    EXPECT_EQ(events[0].flags, macsim::eventFlagMaskShift);
    EXPECT_EQ(events[1].type, EventType::keyUp);
    EXPECT_EQ(events[1].integerValueField(EventField::keyboardEventKeycode), 56);
    EXPECT_EQ(events[1].flags, 0u);
    EXPECT_EQ(events[0].integerValueField(EventField::eventSourceUserData), 0);
    EXPECT_EQ(events[1].integerValueField(EventField::eventSourceUserData), 0);
}

TEST(MacInputSender, MovesAndScrollsCarryTheOwnEventTag) {
    Sender s;
    // A fractional x of 300.5 reaches the event unchanged.
    ASSERT_TRUE(s.sender.sendMouseMove({300.5, 40}));
    ASSERT_TRUE(s.sender.sendScroll(300));
    ASSERT_TRUE(s.sender.sendScroll(-120));
    auto events = s.posted();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, EventType::mouseMoved);
    EXPECT_EQ(events[0].location, (macsim::SimPoint{300.5, 40}));
    // Down the page is a negative wheel delta, in pixels, on one wheel.
    EXPECT_EQ(events[1].type, EventType::scrollWheel);
    EXPECT_EQ(events[1].scrollUnits, macsim::ScrollEventUnit::pixel);
    EXPECT_EQ(events[1].wheelCount, 1u);
    // The sign flips: 300 becomes -300 and -120 becomes 120, and the two other wheels stay 0.
    EXPECT_EQ(events[1].wheelDeltas, (std::array<std::int32_t, 3>{-300, 0, 0}));
    EXPECT_EQ(events[2].wheelDeltas, (std::array<std::int32_t, 3>{120, 0, 0}));
    for (const Event& event : events)
        EXPECT_EQ(event.integerValueField(EventField::eventSourceUserData), ownEventTag);
}

TEST(MacInputSender, NothingIsPostedWhenAnEventCannotBeMade) {
    struct Case {
        const char* name;
        int creations; // events that can still be made
        std::function<bool(MacInputSender&)> send;
    } cases[] = {
        {"nudge, first event", 0,
         [](MacInputSender& s) {
             return s.sendMouseNudge({5, 5}, 1);
         }},
        {"nudge, second event", 1,
         [](MacInputSender& s) {
             return s.sendMouseNudge({5, 5}, 1);
         }},
        {"Shift tap, key down", 0, [](MacInputSender& s) { return s.sendShiftTap(); }},
        {"Shift tap, key up", 1, [](MacInputSender& s) { return s.sendShiftTap(); }},
        {"move", 0,
         [](MacInputSender& s) {
             return s.sendMouseMove({5, 5});
         }},
        {"scroll", 0, [](MacInputSender& s) { return s.sendScroll(40); }},
    };
    for (const Case& c : cases) {
        Sender s;
        // Event creation fails after c.creations successful ones, so 0 fails the very first event.
        s.world.input->failEventCreationAfter(c.creations);
        EXPECT_FALSE(c.send(s.sender)) << c.name;
        // Each case must leave the record empty, so a half-sent pair never reaches the system.
        EXPECT_TRUE(s.world.input->posted().empty()) << c.name;
    }
}

TEST(MacInputSender, WorksWithoutAnEventSource) {
    auto world = macsim::SimEngineWorld::laptop();
    // Source creation fails, so the sender gets an empty optional, and its events go out with no
    // source.
    world.input->failEventSourceCreation(true);
    world.input->setRecording(true);
    MacInputSender sender(world.input,
                          world.input->createEventSource(macsim::EventSourceStateID::hidSystemState));
    ASSERT_TRUE(sender.sendMouseMove({1, 2}));
    // at(0) throws if nothing was posted, which fails the check instead of reading past the end.
    EXPECT_FALSE(world.input->posted().at(0).event.source);
}

TEST(MacInputSender, ScrollAmountsOutsideTheWheelsRangeAreRefused) {
    for (double amount : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                          3e9, -2147483649.0}) {
        Sender s;
        EXPECT_FALSE(s.sender.sendScroll(amount)) << amount;
        EXPECT_TRUE(s.world.input->posted().empty()) << amount;
    }
    Sender s;
    // -2147483647 flips to 2147483647, the int32 maximum, and 2147483648 flips to -2147483648, the
    // minimum, so both still fit.
    ASSERT_TRUE(s.sender.sendScroll(-2147483647.0));
    ASSERT_TRUE(s.sender.sendScroll(2147483648.0));
    ASSERT_TRUE(s.sender.sendScroll(2.7)); // truncated towards zero
    EXPECT_EQ(s.posted()[0].wheelDeltas[0], 2147483647);
    EXPECT_EQ(s.posted()[1].wheelDeltas[0], -2147483648);
    // 2.7 truncates to 2, which the sign flip turns into -2.
    EXPECT_EQ(s.posted()[2].wheelDeltas[0], -2);
}

} // namespace
