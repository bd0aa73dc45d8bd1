/*
 * Simulates the input half of a Mac's event system for programs under test: creating event sources
 * and events, posting them, idle readings per event type, the HID system's idle property, and
 * event taps. Owner input and registering posts both stamp the idle tables through noteInput, then
 * go through route. route first offers key events to the hot keys, then walks the taps by location
 * rank, and finally hands the result to deliver. deliver counts and logs every outcome and queues
 * unswallowed events for the observers, draining the queue in one outer loop so a nested post
 * never runs observers reentrantly. Event sources, tap ports, run-loop sources and observer tokens
 * all draw their ids from the one nextID counter.
 */
#include "MacSim/SimInput.hpp"

#include <algorithm>
#include <cmath>

#include "Dispatch/ScopeExit.hpp"
#include "MacSim/SimDisplays.hpp"
#include "MacSim/SimHotKeys.hpp"
#include "MacSim/SimSession.hpp"
#include "MacSim/SimUptimeClock.hpp"

namespace macsim {

namespace {

// True for the four event types that carry a pointer position, plain moves and drags of any
// button; only these move the cursor, whether posted or produced by the owner.
bool movesCursor(EventType type) {
    return type == EventType::mouseMoved || type == EventType::leftMouseDragged ||
           type == EventType::rightMouseDragged || type == EventType::otherMouseDragged;
}

// Ranks a tap's location for route, which visits ranks 0 to 2 in turn, so HID taps see an event
// before session taps, and those before annotated-session taps.
int locationOrder(EventTapLocation location) {
    switch (location) {
    case EventTapLocation::hidEventTap:
        return 0;
    case EventTapLocation::sessionEventTap:
        return 1;
    case EventTapLocation::annotatedSessionEventTap:
        return 2;
    }
    return 3;
}

} // namespace

// bootAt is read from the clock once here; every idle reading falls back to it for a type never
// seen, so a fresh machine reports the whole time since construction.
SimInput::SimInput(std::shared_ptr<SimUptimeClock> clock, std::shared_ptr<SimDisplays> displays,
                   std::shared_ptr<SimSession> session, std::shared_ptr<SimHotKeys> hotKeys)
    : clock(std::move(clock)), displays(std::move(displays)), session(std::move(session)),
      hotKeys(std::move(hotKeys)), bootAt(this->clock->uptime()) {}

// The id shares nextID with ports, run-loop sources and observer tokens, so ids are unique across
// all kinds but not consecutive within one kind.
std::optional<EventSource> SimInput::createEventSource(EventSourceStateID state) {
    if (eventSourceFails)
        return std::nullopt;
    return EventSource{nextID++, state};
}

// With no budget set every creation succeeds; with one, each success spends a unit, e.g. a budget
// of 2 allows two creations and every later one fails until failEventCreationAfter lifts it.
bool SimInput::mayCreateEvent() {
    if (!creationBudget)
        return true;
    if (*creationBudget <= 0)
        return false;
    --*creationBudget;
    return true;
}

// Only the location and source are filled; the type and every other field keep Event's defaults.
std::optional<Event> SimInput::createEvent(const std::optional<EventSource>& source) {
    if (!mayCreateEvent())
        return std::nullopt;
    Event event;
    event.location = displays->cursorLocation();
    event.source = source;
    return event;
}

// Unlike the other creators, the location is the given point, not the cursor's.
std::optional<Event> SimInput::createMouseEvent(const std::optional<EventSource>& source, EventType type,
                                                SimPoint location, MouseButton button) {
    if (!mayCreateEvent())
        return std::nullopt;
    Event event;
    event.type = type;
    event.location = location;
    event.button = button;
    event.source = source;
    return event;
}

std::optional<Event> SimInput::createKeyboardEvent(const std::optional<EventSource>& source,
                                                   std::uint16_t virtualKey, bool keyDown) {
    if (!mayCreateEvent())
        return std::nullopt;
    Event event;
    event.type = keyDown ? EventType::keyDown : EventType::keyUp;
    event.location = displays->cursorLocation();
    event.source = source;
    event.setIntegerValueField(EventField::keyboardEventKeycode, virtualKey);
    return event;
}

std::optional<Event> SimInput::createScrollWheelEvent2(const std::optional<EventSource>& source,
                                                       ScrollEventUnit units, std::uint32_t wheelCount,
                                                       std::int32_t wheel1, std::int32_t wheel2,
                                                       std::int32_t wheel3) {
    // The count is checked before the budget, so a bad count spends no creation.
    if (wheelCount < 1 || wheelCount > 3 || !mayCreateEvent())
        return std::nullopt;
    Event event;
    event.type = EventType::scrollWheel;
    event.location = displays->cursorLocation();
    event.source = source;
    event.scrollUnits = units;
    event.wheelCount = wheelCount;
    // Wheels past the count are zeroed: with wheelCount 2 and wheel3 = 7 the deltas become
    // {wheel1, wheel2, 0}.
    event.wheelDeltas = {wheel1, wheelCount > 1 ? wheel2 : 0, wheelCount > 2 ? wheel3 : 0};
    return event;
}

bool SimInput::hasAccess() const {
    // Either post-event preflight access or process trust is enough, both for posting and for
    // creating an active tap.
    return session->preflightPostEventAccess() || session->isProcessTrusted();
}

void SimInput::noteInput(EventType type) {
    double now = clock->uptime();
    // Both tables take the same timestamp, so the session and HID states agree for any input noted
    // here.
    lastSession[type] = now;
    lastHID[type] = now;
}

void SimInput::post(EventTapLocation location, const Event& event) {
    // Access is checked at each post, so losing it mid-run makes later posts unregistered without
    // touching earlier readings.
    bool registers = hasAccess() && !nonRegistering.contains(event.type);
    // The count and the recording include posts that do not register.
    ++postCount;
    if (recording)
        postedEvents.push_back({clock->uptime(), location, event, registers});
    if (!registers)
        return;
    noteInput(event.type);
    if (movesCursor(event.type))
        displays->moveCursor(event.location);
    // route's result is dropped; a post reports nothing back to its caller.
    route(event, true);
}

double SimInput::lastInput(EventSourceStateID state, std::optional<EventType> type) const {
    // With a type, its last time or bootAt if never seen; without one, the latest time over all
    // types, never earlier than bootAt.
    const auto& table = state == EventSourceStateID::hidSystemState ? lastHID : lastSession;
    if (type) {
        auto found = table.find(*type);
        return found == table.end() ? bootAt : found->second;
    }
    double latest = bootAt;
    for (const auto& [candidate, at] : table)
        latest = std::max(latest, at);
    return latest;
}

double SimInput::secondsSinceLastEventType(EventSourceStateID state, EventType type) const {
    auto fixed = readingOverrides.find({state, type});
    // An override wins over the tables and is returned as set, even when not-a-number or negative.
    if (fixed != readingOverrides.end())
        return fixed->second;
    std::optional<EventType> only;
    // anyInputEventType maps to no type, so lastInput takes the latest over the whole table.
    if (type != anyInputEventType)
        only = type;
    return clock->uptime() - lastInput(state, only);
}

std::uint32_t SimInput::serviceGetMatchingService(std::string_view className) const {
    // Any other class name, or the service switched off by setHIDServicePresent, gives 0.
    return hidServicePresent && className == "IOHIDSystem" ? hidSystemService : 0;
}

std::optional<SimValue> SimInput::registryEntryCreateProperty(std::uint32_t entry,
                                                              std::string_view key) const {
    if (entry != hidSystemService || !hidServicePresent || key != hidIdleTimeKey)
        return std::nullopt;
    // The outer optional marks an override as set; its inner value is returned as is, so an empty
    // inner optional reports the property as missing.
    if (hidIdleOverride)
        return *hidIdleOverride;
    double seconds = clock->uptime() - lastInput(EventSourceStateID::hidSystemState, std::nullopt);
    // Clamped at zero and rounded to whole nanoseconds: 1.5 seconds since the last HID input reads
    // 1500000000, and a negative interval reads 0.
    return SimValue::integer(static_cast<std::int64_t>(std::llround(std::max(seconds, 0.0) * 1e9)));
}

std::int32_t SimInput::objectRelease(std::uint32_t object) {
    if (object == 0)
        return 4; // an invalid argument, as the kernel says it
    // Any non-zero object counts as released; the total is read back through releasedObjects.
    ++releases;
    return 0;
}

std::optional<MachPort> SimInput::tapCreate(EventTapLocation location, EventTapPlacement placement,
                                            EventTapOptions options, EventMask mask,
                                            EventTapCallBack callback, void* userInfo) {
    // An active tap needs the same permission as posting.
    if (tapCreationFails || !callback || (options == EventTapOptions::defaultTap && !hasAccess()))
        return std::nullopt;
    // Invalidated taps can no longer be reached; forget them.
    std::erase_if(tapList, [](const Tap& old) { return !old.info.valid; });
    Tap tap;
    tap.info.port = MachPort{nextID++};
    tap.info.location = location;
    tap.info.placement = placement;
    tap.info.options = options;
    tap.info.mask = mask;
    tap.callback = callback;
    tap.userInfo = userInfo;
    // Head insertion puts the tap first in the list, so among taps at the same location it sees
    // events before every tap installed earlier; tail insertion puts it last.
    if (placement == EventTapPlacement::headInsertEventTap)
        tapList.insert(tapList.begin(), tap);
    else
        tapList.push_back(tap);
    return tap.info.port;
}

std::optional<RunLoopSource> SimInput::machPortCreateRunLoopSource(MachPort port) {
    Tap* tap = findTap(port.id);
    if (sourceCreationFails || !tap || !tap->info.valid)
        return std::nullopt;
    // Asking again for the same tap returns the source made the first time, not a new id.
    if (!tap->info.source)
        tap->info.source = RunLoopSource{nextID++};
    return tap->info.source;
}

void SimInput::runLoopAddSource(RunLoopSource source) {
    // Matches by source id; a source belonging to no tap changes nothing. A tap receives events
    // only once its source is added here.
    for (Tap& tap : tapList) {
        if (tap.info.source == source)
            tap.info.sourceInRunLoop = true;
    }
}

void SimInput::runLoopRemoveSource(RunLoopSource source) {
    for (Tap& tap : tapList) {
        if (tap.info.source == source)
            tap.info.sourceInRunLoop = false;
    }
}

void SimInput::tapEnable(MachPort port, bool enable) {
    // Applies to an invalidated tap too, but tapIsEnabled and route still ignore it because they
    // also check validity.
    if (Tap* tap = findTap(port.id))
        tap->info.enabled = enable;
}

bool SimInput::tapIsEnabled(MachPort port) const {
    const Tap* tap = findTap(port.id);
    return tap && tap->info.valid && tap->info.enabled;
}

void SimInput::machPortInvalidate(MachPort port) {
    // The port stays listed until nothing can reach it; an invalid tap sees no more events.
    if (Tap* tap = findTap(port.id)) {
        tap->info.valid = false;
        tap->info.sourceInRunLoop = false;
    }
}

SimInput::Tap* SimInput::findTap(std::uint64_t id) {
    // Linear search by port id; the pointer holds only until tapList next changes, since an insert
    // or erase_if may move its elements.
    for (Tap& tap : tapList) {
        if (tap.info.port.id == id)
            return &tap;
    }
    return nullptr;
}

const SimInput::Tap* SimInput::findTap(std::uint64_t id) const {
    for (const Tap& tap : tapList) {
        if (tap.info.port.id == id)
            return &tap;
    }
    return nullptr;
}

bool SimInput::takenByHotKey(const Event& event) {
    if (!hotKeys || (event.type != EventType::keyDown && event.type != EventType::keyUp))
        return false;
    const std::int64_t key = event.integerValueField(EventField::keyboardEventKeycode);
    if (event.type == EventType::keyUp)
        return hotKeysDown.erase(key) > 0;
    // The combination is the keycode plus the modifier part of the flags, so the same key with
    // other modifiers passes through.
    const SimHotKeys::Combination combination{static_cast<std::uint32_t>(key),
                                              SimHotKeys::modifiers(event.flags)};
    if (!hotKeys->isHeld(combination))
        return false;
    hotKeysDown.insert(key);
    // Held by another application, it is that application's: nothing here hears it.
    hotKeys->press(combination);
    return true;
}

bool SimInput::route(Event event, bool posted) {
    if (takenByHotKey(event))
        return false;
    // Callbacks may create, enable or invalidate taps, so walk a copy of the order and look each up again.
    std::vector<std::uint64_t> order;
    // Rank first, list order second: the list is scanned once per rank into a snapshot of ids.
    for (int rank = 0; rank < 3; ++rank) {
        for (const Tap& tap : tapList) {
            if (locationOrder(tap.info.location) == rank)
                order.push_back(tap.info.port.id);
        }
    }
    for (std::uint64_t id : order) {
        // A tap erased by tapCreate's cleanup during an earlier callback is no longer found and is
        // skipped.
        Tap* tap = findTap(id);
        if (!tap || !tap->info.valid || !tap->info.enabled || !tap->info.sourceInRunLoop ||
            !(tap->info.mask & eventMaskBit(event.type)))
            continue;
        // Copied out before the call because the callback may change tapList and leave the tap
        // pointer dangling.
        EventTapCallBack callback = tap->callback;
        void* userInfo = tap->userInfo;
        bool listenOnly = tap->info.options == EventTapOptions::listenOnly;
        std::optional<Event> result = callback(EventTapProxy{id}, event.type, event, userInfo);
        // A listen-only tap's result is ignored; it can neither change nor drop the event.
        if (listenOnly)
            continue;
        if (!result) {
            // A swallowing active tap ends the walk: later taps never see the event, and it is
            // logged as swallowed in the form it had before that tap.
            deliver(std::move(event), posted, true);
            return false;
        }
        // Each active tap's result is what the next tap sees.
        event = std::move(*result);
    }
    deliver(std::move(event), posted, false);
    return true;
}

void SimInput::deliver(Event event, bool posted, bool swallowed) {
    ++deliveriesCount;
    if (recording)
        deliveryLog.push_back({event, posted, swallowed});
    // The last delivery is kept even with recording off.
    latestDelivery = Delivery{event, posted, swallowed};
    // Swallowed events are logged but never reach observers; with no observers nothing is queued.
    if (swallowed || observers.empty())
        return;
    // An application that posts while it handles an event gets its post after that event, as from
    // the system's event queue.
    waiting.push_back(std::move(event));
    if (delivering)
        return;
    // An observer that throws ends this round, not delivery: what still waits goes out with the next.
    delivering = true;
    // ScopeExit clears the flag even when an observer throws, so the next delivery starts a fresh
    // drain.
    const dispatch::ScopeExit done([this] { delivering = false; });
    while (!waiting.empty()) {
        const Event next = std::move(waiting.front());
        waiting.pop_front();
        // An observer may remove itself or another; those removed hear nothing more.
        const auto listeners = observers;
        for (const auto& [token, observer] : listeners) {
            // Checked against the live list, so an observer removed earlier in the same round is
            // skipped; one added during the round is not in the copy and first hears the next
            // event.
            const bool present =
                std::any_of(observers.begin(), observers.end(),
                            [token = token](const auto& entry) { return entry.first == token; });
            if (present && observer)
                observer(next);
        }
    }
}

SimInput::ObserverToken SimInput::addDeliveryObserver(DeliveryObserver observer) {
    // Observers hear events in the order they were added.
    const ObserverToken token = nextID++;
    observers.emplace_back(token, std::move(observer));
    return token;
}

void SimInput::removeDeliveryObserver(ObserverToken token) {
    // Removing an unknown or already removed token does nothing.
    std::erase_if(observers, [token](const auto& entry) { return entry.first == token; });
}

bool SimInput::ownerInput(Event event) {
    // Owner input always registers: it needs no access and ignores setPostsRegister.
    noteInput(event.type);
    if (movesCursor(event.type)) {
        SimPoint cursor = displays->cursorLocation();
        // Deltas are whole numbers from the event fields: a cursor at (100, 50) with deltas 3 and
        // -2 moves to (103, 48), and the event carries that new location.
        cursor.x += static_cast<double>(event.integerValueField(EventField::mouseEventDeltaX));
        cursor.y += static_cast<double>(event.integerValueField(EventField::mouseEventDeltaY));
        displays->moveCursor(cursor);
        event.location = cursor;
    }
    // False when a hot key takes the event or a tap swallows it.
    return route(event, false);
}

bool SimInput::ownerMove(double dx, double dy) {
    Event event;
    event.type = EventType::mouseMoved;
    // Fractional deltas round to nearest, halves away from zero: dx 2.5 becomes 3 and dy -0.4
    // becomes 0.
    event.setIntegerValueField(EventField::mouseEventDeltaX, std::llround(dx));
    event.setIntegerValueField(EventField::mouseEventDeltaY, std::llround(dy));
    return ownerInput(event);
}

bool SimInput::ownerMoveTo(SimPoint point) {
    const SimPoint from = displays->cursorLocation();
    Event event;
    event.type = EventType::mouseMoved;
    event.location = point;
    // The deltas are whole points, as the hardware reports them; the cursor lands on the point itself.
    event.setIntegerValueField(EventField::mouseEventDeltaX, std::llround(point.x - from.x));
    event.setIntegerValueField(EventField::mouseEventDeltaY, std::llround(point.y - from.y));
    // Stamped and moved here instead of through ownerInput, which would add the rounded deltas and
    // miss a fractional target: from x 10.4 to x 12 the delta is 2, yet the cursor lands on 12.
    noteInput(event.type);
    displays->moveCursor(point);
    return route(event, false);
}

bool SimInput::ownerButton(MouseButton button, bool down, EventFlags flags) {
    Event event;
    event.location = displays->cursorLocation();
    event.flags = flags;
    event.button = button;
    // A button outside these three cases leaves the type at Event's default.
    switch (button) {
    case MouseButton::left:
        event.type = down ? EventType::leftMouseDown : EventType::leftMouseUp;
        break;
    case MouseButton::right:
        event.type = down ? EventType::rightMouseDown : EventType::rightMouseUp;
        break;
    case MouseButton::center:
        event.type = down ? EventType::otherMouseDown : EventType::otherMouseUp;
        break;
    }
    return ownerInput(event);
}

bool SimInput::ownerDrag(MouseButton button, double dx, double dy) {
    Event event;
    event.button = button;
    // Any button other than left and right drags as other.
    event.type = button == MouseButton::left    ? EventType::leftMouseDragged
                 : button == MouseButton::right ? EventType::rightMouseDragged
                                                : EventType::otherMouseDragged;
    event.setIntegerValueField(EventField::mouseEventDeltaX, std::llround(dx));
    event.setIntegerValueField(EventField::mouseEventDeltaY, std::llround(dy));
    return ownerInput(event);
}

bool SimInput::ownerScroll(std::int32_t delta) {
    Event event;
    event.type = EventType::scrollWheel;
    event.location = displays->cursorLocation();
    // One wheel; the units keep Event's default.
    event.wheelCount = 1;
    event.wheelDeltas = {delta, 0, 0};
    return ownerInput(event);
}

bool SimInput::ownerKey(std::uint16_t virtualKey, bool down, EventFlags flags, std::string characters) {
    Event event;
    event.type = down ? EventType::keyDown : EventType::keyUp;
    event.location = displays->cursorLocation();
    event.flags = flags;
    event.characters = std::move(characters);
    event.setIntegerValueField(EventField::keyboardEventKeycode, virtualKey);
    return ownerInput(event);
}

void SimInput::setPostsRegister(EventType type, bool registers) {
    // Types that do not register are kept in a set; it starts empty, so every type registers until
    // set otherwise.
    if (registers)
        nonRegistering.erase(type);
    else
        nonRegistering.insert(type);
}

void SimInput::disableTap(MachPort port, EventType notice) {
    Tap* tap = findTap(port.id);
    if (!tap || !tap->info.valid)
        return;
    tap->info.enabled = false;
    // A tap whose source is off the run loop is switched off silently; only an installed one hears
    // the notice.
    if (!tap->info.sourceInRunLoop)
        return;
    Event event;
    event.type = notice;
    event.location = displays->cursorLocation();
    // The callback's result is ignored, and the notice goes to no other tap or observer.
    tap->callback(EventTapProxy{port.id}, notice, event, tap->userInfo);
}

void SimInput::clearLogs() {
    // Only the logs empty; the counts and the last delivery stay.
    postedEvents.clear();
    deliveryLog.clear();
}

std::vector<SimInput::TapInfo> SimInput::taps() const {
    std::vector<TapInfo> result;
    // Includes invalidated taps not yet erased by a later tapCreate.
    for (const Tap& tap : tapList)
        result.push_back(tap.info);
    return result;
}

std::vector<SimInput::TapInfo> SimInput::installedTaps() const {
    std::vector<TapInfo> result;
    for (const Tap& tap : tapList) {
        if (tap.info.valid && tap.info.sourceInRunLoop)
            result.push_back(tap.info);
    }
    return result;
}

void SimInput::overrideSecondsSince(EventSourceStateID state, EventType type, std::optional<double> seconds) {
    if (seconds)
        readingOverrides[{state, type}] = *seconds;
    else
        readingOverrides.erase({state, type});
}

} // namespace macsim
