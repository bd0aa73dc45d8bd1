/*
 * Installs a session-level event tap at the head of the queue while visible movement runs, turns
 * each pointer event into a ClickGuardRules event and lets it through, drops it, or drops it and
 * stops guarding, as the rules decide. begin() builds the tap and its run-loop source, end()
 * either finishes at once or leaves a release timer running, and finish() takes everything down;
 * all of them and the tap callback run on the main thread. The callback's keep-alive and the
 * timer's weak reference only take hold when the guard is owned by a shared pointer.
 */
#include "Quorvel/Platform/MacMotionGuard.hpp"

#include <string>

#include "Quorvel/Platform/OwnEventTag.hpp"

namespace quorvel {

using macsim::EventType;
using Rules = ClickGuardRules;

MacMotionGuard::MacMotionGuard(std::shared_ptr<FileLog> log, std::shared_ptr<macsim::SimInput> system,
                               std::shared_ptr<dispatch::RunLoop> mainLoop)
    : log(std::move(log)), system(std::move(system)), mainLoop(std::move(mainLoop)) {}

MacMotionGuard::~MacMotionGuard() {
    finish();
}

bool MacMotionGuard::begin() {
    mainLoop->assertMainThread();
    finish(); // a guard left over from an earlier movement never lingers
    auto newTap = system->tapCreate(
        macsim::EventTapLocation::sessionEventTap, macsim::EventTapPlacement::headInsertEventTap,
        macsim::EventTapOptions::defaultTap, eventMask, &MacMotionGuard::tapCallback, this);
    // When tap creation fails, no state is left behind and the caller only sees false.
    if (!newTap)
        return false;
    auto newSource = system->machPortCreateRunLoopSource(*newTap);
    // The port was never stored in `tap`, so finish() would not see it; it is invalidated here
    // instead.
    if (!newSource) {
        system->machPortInvalidate(*newTap);
        return false;
    }
    // Members are set only once both handles exist.
    tap = newTap;
    source = newSource;
    system->runLoopAddSource(*source);
    system->tapEnable(*tap, true);
    rules.begin();
    return true;
}

OwnerSignals MacMotionGuard::drain() {
    return rules.drain();
}

void MacMotionGuard::end() {
    mainLoop->assertMainThread();
    // With no swallowed press held, guarding stops now; otherwise finish() runs after
    // `releaseWait` seconds, unless a verdict finishes it first and cancels the timer.
    if (!rules.end()) {
        finish();
        return;
    }
    // A weak reference, so the timer neither keeps the guard alive nor touches one that is gone.
    std::weak_ptr<MacMotionGuard> weakSelf = weak_from_this();
    // Replacing the handle invalidates a wait still pending from an earlier end().
    releaseTimer = mainLoop->scheduleOnce(releaseWait, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->finish();
    });
}

void MacMotionGuard::finish() {
    // Cancelling first stops a pending release wait from firing after guarding has already ended.
    releaseTimer.invalidate();
    rules.finished();
    if (tap)
        system->tapEnable(*tap, false);
    if (source)
        system->runLoopRemoveSource(*source);
    if (tap) {
        system->machPortInvalidate(*tap);
        tap.reset();
    }
    source.reset();
}

std::optional<macsim::Event> MacMotionGuard::tapCallback(macsim::EventTapProxy, EventType type,
                                                         const macsim::Event& event, void* userInfo) {
    // `userInfo` is the `this` handed to tapCreate in begin().
    auto* guard = static_cast<MacMotionGuard*>(userInfo);
    if (!guard)
        return event;
    // A verdict may finish the guard; whoever owns it must not let it go in the middle of the call.
    auto keepAlive = guard->weak_from_this().lock();
    return guard->handle(type, event);
}

std::optional<macsim::Event> MacMotionGuard::handle(EventType type, const macsim::Event& event) {
    mainLoop->assertMainThread();
    if (type == EventType::tapDisabledByTimeout || type == EventType::tapDisabledByUserInput) {
        // The system switched the tap off (a slow callback, or user input); the events in between went
        // through unfiltered.
        if (tap)
            system->tapEnable(*tap, true);
        // The flag is never cleared, so this warning appears once per guard object.
        if (!disabledLogged) {
            disabledLogged = true;
            const char* why = type == EventType::tapDisabledByTimeout ? "timeout" : "user input";
            log->warn(std::string("macOS turned the click guard off for a moment (") + why +
                      "); it is back on.");
        }
        return event;
    }
    // Events posted by the input sender carry ownEventTag in their user-data field, and the rules
    // use this flag to tell them from the owner's input.
    bool own = event.integerValueField(macsim::EventField::eventSourceUserData) == ownEventTag;
    auto translated = translate(type, event);
    // Event types the rules do not model go through unchanged.
    if (!translated)
        return event;
    switch (rules.handle(*translated, own)) {
    case Rules::Verdict::pass:
        return event;
    case Rules::Verdict::swallow:
        return std::nullopt;
    // Drops this event and ends guarding, which takes the tap down from inside its own callback.
    case Rules::Verdict::swallowAndFinish:
        finish();
        return std::nullopt;
    }
    return event;
}

// Moves carry their integer deltas as doubles, e.g. fields 3 and -2 give Moved{3.0, -2.0}; drags
// and scrolls carry no data.
std::optional<ClickGuardRules::Event> MacMotionGuard::translate(EventType type, const macsim::Event& event) {
    switch (type) {
    case EventType::leftMouseDown:
        return Rules::Down{Rules::Button::left};
    case EventType::rightMouseDown:
        return Rules::Down{Rules::Button::right};
    case EventType::otherMouseDown:
        return Rules::Down{Rules::Button::other};
    case EventType::leftMouseUp:
        return Rules::Up{Rules::Button::left};
    case EventType::rightMouseUp:
        return Rules::Up{Rules::Button::right};
    case EventType::otherMouseUp:
        return Rules::Up{Rules::Button::other};
    case EventType::mouseMoved:
        return Rules::Moved{
            static_cast<double>(event.integerValueField(macsim::EventField::mouseEventDeltaX)),
            static_cast<double>(event.integerValueField(macsim::EventField::mouseEventDeltaY))};
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
    case EventType::otherMouseDragged:
        return Rules::Dragged{};
    case EventType::scrollWheel:
        return Rules::Scroll{};
    default:
        return std::nullopt;
    }
}

} // namespace quorvel
