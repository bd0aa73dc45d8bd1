#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ViewKit/Geometry.hpp"

namespace viewkit {

class Window;

/// Input event types with the platform's numbering, so a mask has bit 2^type set for each type.
enum class EventType : std::uint32_t {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    mouseEntered = 8,
    /// The pointer left the window: hover ends everywhere in it.
    mouseExited = 9,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
};

/// The modifier keys held during an event.
struct Modifiers {
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;

    /// The platform's device-independent flag bits (shift 0x20000, control 0x40000, option 0x80000,
    /// command 0x100000), as the simulated Mac's events carry them.
    static constexpr Modifiers fromFlags(std::uint64_t flags) {
        return {(flags & 0x20000) != 0, (flags & 0x40000) != 0, (flags & 0x80000) != 0,
                (flags & 0x100000) != 0};
    }
    constexpr std::uint64_t flags() const {
        return (shift ? 0x20000u : 0u) | (control ? 0x40000u : 0u) | (option ? 0x80000u : 0u) |
               (command ? 0x100000u : 0u);
    }
    constexpr bool isEmpty() const { return !shift && !control && !option && !command; }

    bool operator==(const Modifiers&) const = default;
};

/// Virtual key codes of the platform's keyboard (ANSI layout).
namespace KeyCode {
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t deleteKey = 51;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;
inline constexpr std::uint16_t a = 0;
inline constexpr std::uint16_t q = 12;
inline constexpr std::uint16_t w = 13;
inline constexpr std::uint16_t comma = 43;

/// The key that types a character on the ANSI layout (lower-case letters, digits, punctuation, space,
/// "\t", "\r" and the escape character); none for anything else.
std::optional<std::uint16_t> forCharacter(char character);
} // namespace KeyCode

/// One pointer or key event as a window hands it to the view it shows.
struct Event {
    EventType type = EventType::mouseMoved;
    /// In the window's content, in points, origin at the top-left corner, y downwards: the content
    /// view's own coordinates.
    Point locationInWindow;
    /// In screen coordinates (y upwards).
    Point screenLocation;
    Modifiers modifiers;
    std::uint16_t keyCode = 0;
    /// What the key types, with the modifiers other than shift ignored ("q" for command-Q).
    std::string characters;
    Window* window = nullptr;
    /// Seconds on the main run loop's clock.
    double timestamp = 0;
    int clickCount = 1;

    bool isMouseDown() const { return type == EventType::leftMouseDown || type == EventType::rightMouseDown; }
    bool isMouseUp() const { return type == EventType::leftMouseUp || type == EventType::rightMouseUp; }

    bool operator==(const Event&) const = default;
};

/// A set of event types, as local event monitors take it.
struct EventMask {
    std::uint64_t bits = 0;

    static constexpr EventMask of(EventType type) {
        return {std::uint64_t{1} << static_cast<std::uint32_t>(type)};
    }
    static constexpr EventMask any() { return {~std::uint64_t{0}}; }
    constexpr EventMask operator|(EventMask other) const { return {bits | other.bits}; }
    constexpr bool contains(EventType type) const { return (bits & of(type).bits) != 0; }

    bool operator==(const EventMask&) const = default;
};

} // namespace viewkit
