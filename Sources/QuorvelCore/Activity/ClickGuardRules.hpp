#pragma once

#include <optional>
#include <variant>

#include "QuorvelCore/Activity/Platform.hpp"

namespace quorvel {

/// The click guard's rules, event by event, while visible movement runs: the owner's first button press
/// takes the cursor back without clicking what the moving cursor is over, so that press, any drag while
/// it is held and its release are swallowed. Everything else passes; what the owner did is collected for
/// the engine. The platform's guard owns one and applies its verdicts.
struct ClickGuardRules {
    enum class Button { left, right, other };

    /// The pointer moved by (dx, dy) points with no button held.
    struct Moved {
        double dx = 0;
        double dy = 0;
        bool operator==(const Moved&) const = default;
    };
    struct Down {
        Button button = Button::left;
        bool operator==(const Down&) const = default;
    };
    struct Up {
        Button button = Button::left;
        bool operator==(const Up&) const = default;
    };
    /// The pointer moved with any button held.
    struct Dragged {
        bool operator==(const Dragged&) const = default;
    };
    /// A scroll-wheel event.
    struct Scroll {
        bool operator==(const Scroll&) const = default;
    };
    using Event = std::variant<Moved, Down, Up, Dragged, Scroll>;

    /// pass delivers the event unchanged; swallow drops it; swallowAndFinish drops it and ends the guard.
    enum class Verdict { pass, swallow, swallowAndFinish };

    OwnerSignals signals;
    bool clickTaken = false;           // this movement's first press has been swallowed
    std::optional<Button> heldRelease; // whose release is still to be swallowed
    bool finishWhenReleased = false;   // the movement ended; that release also ends the guard

    /// Resets everything; called when a guarded movement starts.
    void begin() { *this = ClickGuardRules{}; }
    /// The verdict on one event; `own` is true when it carries the application's own tag.
    Verdict handle(const Event& event, bool own);
    /// What the owner did since the last drain; the signals start again from nothing.
    OwnerSignals drain();
    /// True when a swallowed press still waits for its release: the guard must stay until it comes, and
    /// that release will finish it. False, with nothing changed, otherwise.
    bool end();
    /// The guard stopped watching: nothing is held any more.
    void finished();

    bool operator==(const ClickGuardRules&) const = default;
};

} // namespace quorvel
