#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "MacSim/SimGeometry.hpp"

namespace macsim {

/// Input event types with the Mac's numbering: an event tap's mask has bit 2^type set for each type it
/// wants, and the two tap-disabled notices are the two highest 32-bit values.
enum class EventType : std::uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

/// Asks the idle readings for any input event type; the same bits as the user-input notice.
inline constexpr EventType anyInputEventType = static_cast<EventType>(0xFFFFFFFF);

using EventMask = std::uint64_t;

/// The bit of one type in an event mask; types of 64 and above have none.
constexpr EventMask eventMaskBit(EventType type) {
    auto value = static_cast<std::uint32_t>(type);
    return value < 64 ? EventMask{1} << value : 0;
}

/// Whose view of past input an event source or an idle reading takes.
enum class EventSourceStateID : std::int32_t {
    privateState = -1,
    combinedSessionState = 0,
    hidSystemState = 1,
};

enum class EventTapLocation { hidEventTap, sessionEventTap, annotatedSessionEventTap };
enum class EventTapPlacement { headInsertEventTap, tailAppendEventTap };
enum class EventTapOptions { defaultTap, listenOnly };
enum class MouseButton : std::uint32_t { left = 0, right = 1, center = 2 };
enum class ScrollEventUnit { pixel, line };

/// The integer fields an event carries besides its type, location and flags.
enum class EventField {
    mouseEventDeltaX,
    mouseEventDeltaY,
    keyboardEventKeycode,
    eventSourceUserData,
};

using EventFlags = std::uint64_t;
inline constexpr EventFlags eventFlagMaskShift = 0x20000;
inline constexpr EventFlags eventFlagMaskControl = 0x40000;
inline constexpr EventFlags eventFlagMaskAlternate = 0x80000;
inline constexpr EventFlags eventFlagMaskCommand = 0x100000;

/// An event source handle; events made from it remember it.
struct EventSource {
    std::uint64_t id = 0;
    EventSourceStateID state = EventSourceStateID::hidSystemState;

    bool operator==(const EventSource&) const = default;
};

/// One input event. Fields never set read as 0, as on the Mac.
struct Event {
    EventType type = EventType::null;
    SimPoint location;
    EventFlags flags = 0;
    MouseButton button = MouseButton::left;
    std::optional<EventSource> source;
    ScrollEventUnit scrollUnits = ScrollEventUnit::pixel;
    std::uint32_t wheelCount = 0;
    /// Deltas of the three wheels of a scroll event; positive scrolls up (towards earlier content).
    std::array<std::int32_t, 3> wheelDeltas{};
    std::map<EventField, std::int64_t> fields;
    /// What a key event types, as the keyboard layout gives it (UTF-8); empty for keys that type nothing.
    std::string characters;

    std::int64_t integerValueField(EventField field) const;
    void setIntegerValueField(EventField field, std::int64_t value);

    bool operator==(const Event&) const = default;
};

} // namespace macsim
