/*
 * Checks how MacIdleSource turns a simulated Mac's idle readings into one idle time, a detail text
 * and the ages of recent input. Each test builds a fresh laptop world and overrides the session's
 * seconds-since reading and the HID system's idle property. It then builds the source through
 * makeIdleSource and reads from it. The HID property is in nanoseconds and is read back as
 * seconds, so 25000000000 becomes 25.0. A reading that is not finite, is negative or has the wrong
 * type is dropped and the other is used; with both gone the result is empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/Platform/MacIdleSource.hpp"

namespace {

using namespace quorvel;
using macsim::EventSourceStateID;
using macsim::EventType;
using macsim::SimValue;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Looks the HID system service up by name and hands it, with the world's input, to the source;
// ReleasesTheHIDServiceOnce shows that destroying the source releases this object.
MacIdleSource makeIdleSource(const macsim::SimEngineWorld& world) {
    return MacIdleSource(world.input, world.input->serviceGetMatchingService("IOHIDSystem"));
}

TEST(MacIdleSource, CombinesTheSessionAndHIDReadings) {
    struct Case {
        const char* name;
        std::optional<double> session; // none: the machine's own reading
        std::optional<SimValue> hid;   // replaces the HID property when set
        // When set, this wins over hid: the property is cleared so the source finds no HID reading
        // at all.
        bool hidRemoved;
        std::optional<double> expected;
    } cases[] = {
        {"both readings, the smaller wins", 40.0, SimValue::integer(25000000000), false, 25.0},
        {"session not finite", inf, SimValue::integer(3000000000), false, 3.0},
        {"session negative", -1.0, SimValue::integer(3000000000), false, 3.0},
        {"session not a number", nan, SimValue::real(7.5e9), false, 7.5},
        {"HID property absent", 12.0, std::nullopt, true, 12.0},
        {"HID property of the wrong type", 12.0, SimValue::text("12"), false, 12.0},
        {"HID reading negative", 12.0, SimValue::integer(-5), false, 12.0},
        {"neither readable", nan, std::nullopt, true, std::nullopt},
    };
    // Case one: session 40 s, HID 25000000000 ns = 25 s, so the smaller, 25.0, is expected.
    for (const Case& c : cases) {
        // A fresh world per case keeps one case's overrides from carrying into the next.
        auto world = macsim::SimEngineWorld::laptop();
        world.clock->advance(500);
        if (c.session)
            world.input->overrideSecondsSince(EventSourceStateID::combinedSessionState,
                                              MacIdleSource::anyInput, *c.session);
        if (c.hidRemoved)
            world.input->overrideHIDIdleTime(std::nullopt);
        else if (c.hid)
            world.input->overrideHIDIdleTime(*c.hid);
        auto source = makeIdleSource(world);
        // Comparing optionals means an empty expected value matches only an empty result.
        EXPECT_EQ(source.idleTime(), c.expected) << c.name;
    }
}

TEST(MacIdleSource, WithoutTheHIDServiceOnlyTheSessionCounts) {
    auto world = macsim::SimEngineWorld::laptop();
    world.input->setHIDServicePresent(false);
    // The 90 s on the clock becomes the session reading, giving 90.0 and 90000 ms in the detail,
    // with a question mark where the HID reading would go.
    world.clock->advance(90);
    MacIdleSource source(world.input, world.input->serviceGetMatchingService("IOHIDSystem"));
    EXPECT_EQ(source.idleTime(), 90.0);
    EXPECT_EQ(source.detail(), "session 90000 ms, HID ? ms");
}

TEST(MacIdleSource, ReleasesTheHIDServiceOnce) {
    auto world = macsim::SimEngineWorld::laptop();
    { auto source = makeIdleSource(world); }
    EXPECT_EQ(world.input->releasedObjects(), 1);
    { MacIdleSource none(world.input, 0); }
    EXPECT_EQ(world.input->releasedObjects(), 1);
}

TEST(MacIdleSource, DetailWritesWholeMillisecondsOrAQuestionMark) {
    auto world = macsim::SimEngineWorld::laptop();
    auto source = makeIdleSource(world);
    world.input->overrideHIDIdleTime(std::nullopt);
    world.input->overrideSecondsSince(EventSourceStateID::combinedSessionState, MacIdleSource::anyInput,
                                      1.2345);
    // 1.2345 s is 1234.5 ms, which rounds half away from zero to 1235.
    EXPECT_EQ(source.detail(), "session 1235 ms, HID ? ms");
    world.input->overrideSecondsSince(EventSourceStateID::combinedSessionState, MacIdleSource::anyInput,
                                      0.0004);
    world.input->overrideHIDIdleTime(SimValue::integer(2500000)); // 2.5 ms, half away from zero
    // 0.0004 s is 0.4 ms and rounds down to 0.
    EXPECT_EQ(source.detail(), "session 0 ms, HID 3 ms");
}

TEST(MacIdleSource, InputAgesTakeTheYoungestUsableReading) {
    auto world = macsim::SimEngineWorld::laptop();
    auto source = makeIdleSource(world);
    auto set = [&](EventType type, double seconds) {
        world.input->overrideSecondsSince(EventSourceStateID::hidSystemState, type, seconds);
    };
    const EventType nonMove[] = {EventType::keyDown,          EventType::flagsChanged,
                                 EventType::leftMouseDown,    EventType::rightMouseDown,
                                 EventType::otherMouseDown,   EventType::scrollWheel,
                                 EventType::leftMouseDragged, EventType::rightMouseDragged};
    // All eight types start at 50 s, so only the values set below can become the minimum.
    for (EventType type : nonMove)
        set(type, 50);
    set(EventType::keyDown, 5);
    set(EventType::flagsChanged, 2);
    set(EventType::leftMouseDown, 2);
    set(EventType::rightMouseDown, 9);
    set(EventType::mouseMoved, 0.5); // pointer moves never count
    // The smallest non-move age is 2 s, from flagsChanged and leftMouseDown; the 0.5 s pointer
    // move does not lower it.
    EXPECT_EQ(source.nonMoveInputAge(), 2.0);
    EXPECT_EQ(source.keyInputAge(), 2.0);

    for (EventType type : nonMove)
        set(type, type == EventType::scrollWheel ? -1 : inf);
    EXPECT_EQ(source.nonMoveInputAge(), std::nullopt);
    EXPECT_EQ(source.keyInputAge(), std::nullopt);
    set(EventType::scrollWheel, 4);
    // Once scroll is usable again at 4 s it is the only candidate for the non-move age.
    EXPECT_EQ(source.nonMoveInputAge(), 4.0);
    EXPECT_EQ(source.keyInputAge(), std::nullopt); // a scroll is no key
}

} // namespace
