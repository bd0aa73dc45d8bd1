#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "MacSim/SimEvent.hpp"

namespace macsim {

using OSStatus = std::int32_t;
using EventTargetRef = std::uint64_t;
using EventHandlerRef = std::uint64_t;
using EventHotKeyRef = std::uint64_t;

inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus paramErr = -50;
/// The combination is registered already, by this application or by another.
inline constexpr OSStatus eventHotKeyExistsErr = -9878;
/// No such hot-key registration.
inline constexpr OSStatus eventHotKeyInvalidErr = -9879;

/// The keyboard event class, 'keyb', and the kind of a hot-key press.
inline constexpr std::uint32_t kEventClassKeyboard = 0x6B657962;
inline constexpr std::uint32_t kEventHotKeyPressed = 5;

/// Registration option: no other application may hold the same combination.
inline constexpr std::uint32_t kEventHotKeyExclusive = 1;

/// Modifier masks of hot-key registrations.
inline constexpr std::uint32_t cmdKey = 0x0100;
inline constexpr std::uint32_t shiftKey = 0x0200;
inline constexpr std::uint32_t optionKey = 0x0800;
inline constexpr std::uint32_t controlKey = 0x1000;

struct EventTypeSpec {
    std::uint32_t eventClass = 0;
    std::uint32_t eventKind = 0;

    bool operator==(const EventTypeSpec&) const = default;
};

/// The identity an application gives its hot key; a press hands it back.
struct EventHotKeyID {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;

    bool operator==(const EventHotKeyID&) const = default;
};

/// One event as a handler receives it.
struct HotKeyEvent {
    std::uint32_t eventClass = 0;
    std::uint32_t eventKind = 0;
    EventHotKeyID hotKeyID;
};

/// A handler answers noErr when it handled the event. What Carbon passes as user data is whatever
/// the closure captures.
using EventHandler = std::function<OSStatus(const HotKeyEvent&)>;

/// The system's registry of global hot keys, as this application sees it through Carbon. Other
/// applications appear only as combinations they hold. Main thread only, like Carbon's event loop.
class SimHotKeys {
public:
    struct Combination {
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;

        bool operator==(const Combination&) const = default;
    };

    struct Registration {
        Combination combination;
        EventHotKeyID hotKeyID;
        std::uint32_t options = 0;

        bool operator==(const Registration&) const = default;
    };

    EventTargetRef getApplicationEventTarget() const { return applicationTarget; }

    /// Installs `handler` for the listed event types on `target`; a scripted failure answers its
    /// status and installs nothing.
    OSStatus installEventHandler(EventTargetRef target, EventHandler handler,
                                 std::vector<EventTypeSpec> types, EventHandlerRef* outRef);
    /// eventHotKeyExistsErr when another application or this one already holds the combination.
    OSStatus registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, EventHotKeyID hotKeyID,
                                 EventTargetRef target, std::uint32_t options, EventHotKeyRef* outRef);
    OSStatus unregisterEventHotKey(EventHotKeyRef ref);

    // The world around the application.

    /// Another application registers the combination, or lets it go.
    void holdElsewhere(Combination combination);
    void releaseElsewhere(Combination combination);
    /// Every later handler installation fails with this status; none lets them succeed again.
    void failHandlerInstallation(std::optional<OSStatus> status) { installFailure = status; }

    /// Whether an application, this one or another, holds the combination: a key press of it is the
    /// hot key's and reaches no window.
    bool isHeld(Combination combination) const;
    /// The hot-key modifier mask of an event's flags.
    static std::uint32_t modifiers(EventFlags flags);

    /// The owner presses a combination. When this application holds it, every handler installed for
    /// hot-key presses on the application target runs once, in installation order; the result is
    /// how many ran. A combination held elsewhere, or by nobody, reaches no handler here.
    int press(Combination combination);

    /// This application's registrations, oldest first.
    std::vector<Registration> registrations() const;
    std::size_t handlerCount() const { return handlers.size(); }

private:
    struct InstalledHandler {
        EventHandlerRef ref = 0;
        EventTargetRef target = 0;
        std::vector<EventTypeSpec> types;
        EventHandler handler;
    };
    struct OwnRegistration {
        EventHotKeyRef ref = 0;
        Registration registration;
        EventTargetRef target = 0;
    };

    static constexpr EventTargetRef applicationTarget = 1;

    std::vector<InstalledHandler> handlers;
    std::vector<OwnRegistration> own;
    std::vector<Combination> elsewhere;
    std::optional<OSStatus> installFailure;
    std::uint64_t nextRef = 1;
};

} // namespace macsim
