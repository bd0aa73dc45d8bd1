#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "MacSim/SimEvent.hpp"
#include "MacSim/SimValue.hpp"

namespace macsim {

class SimDisplays;
class SimHotKeys;
class SimSession;
class SimUptimeClock;

/// An event tap's port.
struct MachPort {
    std::uint64_t id = 0;
    bool operator==(const MachPort&) const = default;
};

/// The run-loop source through which an event tap's callback runs.
struct RunLoopSource {
    std::uint64_t id = 0;
    bool operator==(const RunLoopSource&) const = default;
};

struct EventTapProxy {
    std::uint64_t tap = 0;
};

/// An event tap's callback: the event to deliver (possibly changed), or none to drop it. The user
/// information is passed through untouched and unretained.
using EventTapCallBack = std::optional<Event> (*)(EventTapProxy proxy, EventType type, const Event& event,
                                                  void* userInfo);

/// The input side of the simulated Mac: event sources and events, posting, the seconds since the last
/// event of each type, the HID system's idle property, and event taps. The owner's input and the
/// application's registering posts reset the idle readings first; a key press of a combination held as
/// a hot key then goes to the hot key and no further; every other event passes the installed taps
/// and, unless one swallows it, reaches the applications through the delivery observers.
class SimInput {
public:
    using ObserverToken = std::uint64_t;
    /// Hears each event that reaches the applications, in the order they arrive, never two at once: an
    /// event posted while one is being delivered waits until that delivery is done. One that throws
    /// (as may a tap or a hot key on the way of a post it makes) ends that round for the sender to catch;
    /// the events still waiting go out with the next one.
    using DeliveryObserver = std::function<void(const Event&)>;

    /// One posted event, whether or not the system let it take effect.
    struct PostedEvent {
        double at = 0;
        EventTapLocation location = EventTapLocation::hidEventTap;
        Event event;
        bool registered = false;
    };

    /// One event that went through the taps: delivered to the applications or swallowed by a tap.
    struct Delivery {
        Event event;
        bool posted = false;
        bool swallowed = false;
    };

    struct TapInfo {
        MachPort port;
        EventTapLocation location = EventTapLocation::sessionEventTap;
        EventTapPlacement placement = EventTapPlacement::headInsertEventTap;
        EventTapOptions options = EventTapOptions::defaultTap;
        EventMask mask = 0;
        bool enabled = true;
        bool valid = true;
        std::optional<RunLoopSource> source;
        bool sourceInRunLoop = false;
    };

    static constexpr std::uint32_t hidSystemService = 0x1303;
    static constexpr const char* hidIdleTimeKey = "HIDIdleTime";

    /// Key presses of the combinations held in `hotKeys` go to them; without it no key is a hot key.
    SimInput(std::shared_ptr<SimUptimeClock> clock, std::shared_ptr<SimDisplays> displays,
             std::shared_ptr<SimSession> session, std::shared_ptr<SimHotKeys> hotKeys = nullptr);

    // The platform's calls: events.

    std::optional<EventSource> createEventSource(EventSourceStateID state);
    /// An empty event at the cursor's location.
    std::optional<Event> createEvent(const std::optional<EventSource>& source);
    std::optional<Event> createMouseEvent(const std::optional<EventSource>& source, EventType type,
                                          SimPoint location, MouseButton button);
    std::optional<Event> createKeyboardEvent(const std::optional<EventSource>& source,
                                             std::uint16_t virtualKey, bool keyDown);
    /// One to three wheels; any other count gives none.
    std::optional<Event> createScrollWheelEvent2(const std::optional<EventSource>& source,
                                                 ScrollEventUnit units, std::uint32_t wheelCount,
                                                 std::int32_t wheel1, std::int32_t wheel2,
                                                 std::int32_t wheel3);
    void post(EventTapLocation location, const Event& event);
    /// Seconds since the last event of the type as the state sees it; `anyInputEventType` for any.
    double secondsSinceLastEventType(EventSourceStateID state, EventType type) const;

    // The platform's calls: the HID system in the I/O registry.

    /// The HID system service for the class "IOHIDSystem"; 0 for any other class or when it is missing.
    std::uint32_t serviceGetMatchingService(std::string_view className) const;
    /// "HIDIdleTime": nanoseconds since the last HID event, a whole number.
    std::optional<SimValue> registryEntryCreateProperty(std::uint32_t entry, std::string_view key) const;
    /// 0 when the object was held, else a non-zero code.
    std::int32_t objectRelease(std::uint32_t object);

    // The platform's calls: event taps.

    std::optional<MachPort> tapCreate(EventTapLocation location, EventTapPlacement placement,
                                      EventTapOptions options, EventMask mask, EventTapCallBack callback,
                                      void* userInfo);
    std::optional<RunLoopSource> machPortCreateRunLoopSource(MachPort port);
    /// Adds or removes the source on the main run loop (common modes).
    void runLoopAddSource(RunLoopSource source);
    void runLoopRemoveSource(RunLoopSource source);
    void tapEnable(MachPort port, bool enable);
    bool tapIsEnabled(MachPort port) const;
    void machPortInvalidate(MachPort port);

    // The simulated machine: the owner's hands.

    /// A hardware event: it resets the idle readings of its type, moves the cursor by its deltas when it
    /// is a move or a drag, goes to a hot key or passes the taps. True when it reached the applications.
    bool ownerInput(Event event);
    bool ownerMove(double dx, double dy);
    /// The pointer travels to a point in one move: the taps see the whole distance as its deltas.
    bool ownerMoveTo(SimPoint point);
    bool ownerButton(MouseButton button, bool down, EventFlags flags = 0);
    bool ownerDrag(MouseButton button, double dx, double dy);
    bool ownerScroll(std::int32_t delta);
    /// A key with the modifiers held and the characters it types.
    bool ownerKey(std::uint16_t virtualKey, bool down, EventFlags flags = 0, std::string characters = {});

    // The simulated machine: where events go.

    ObserverToken addDeliveryObserver(DeliveryObserver observer);
    void removeDeliveryObserver(ObserverToken token);

    // The simulated machine: what the system does with posts.

    /// Whether posted events of the type take effect (reset the idle readings, move the cursor, reach the
    /// applications). All do unless set otherwise; without post-event access none does.
    void setPostsRegister(EventType type, bool registers);
    /// The system switches the tap off and tells its callback with the notice type.
    void disableTap(MachPort port, EventType notice);

    /// Keeps every posted event and every delivery from now on, for a test to read back. Off, as it
    /// starts, the machine keeps only their counts and the last delivery, so a long run holds no log.
    void setRecording(bool on) { recording = on; }
    /// The posted events and the deliveries while recording was on.
    const std::vector<PostedEvent>& posted() const { return postedEvents; }
    const std::vector<Delivery>& deliveries() const { return deliveryLog; }
    void clearLogs();
    /// All posted events and all deliveries, recorded or not.
    std::uint64_t postedCount() const { return postCount; }
    std::uint64_t deliveryCount() const { return deliveriesCount; }
    const std::optional<Delivery>& lastDelivery() const { return latestDelivery; }
    std::vector<TapInfo> taps() const;
    /// Taps that are valid and whose source is on the run loop.
    std::vector<TapInfo> installedTaps() const;
    int releasedObjects() const { return releases; }

    // Failure injection.

    /// A fixed reading for one state and type (any value, also not-a-number or negative); none clears it.
    void overrideSecondsSince(EventSourceStateID state, EventType type, std::optional<double> seconds);
    void setHIDServicePresent(bool present) { hidServicePresent = present; }
    /// Replaces the "HIDIdleTime" property; an empty optional removes it.
    void overrideHIDIdleTime(std::optional<SimValue> value) { hidIdleOverride.emplace(std::move(value)); }
    void clearHIDIdleTimeOverride() { hidIdleOverride.reset(); }
    void failEventSourceCreation(bool fail) { eventSourceFails = fail; }
    /// After this many more successful creations every event creation fails; none lifts it.
    void failEventCreationAfter(std::optional<int> successes) { creationBudget = successes; }
    void failTapCreation(bool fail) { tapCreationFails = fail; }
    void failRunLoopSourceCreation(bool fail) { sourceCreationFails = fail; }

private:
    struct Tap {
        TapInfo info;
        EventTapCallBack callback = nullptr;
        void* userInfo = nullptr;
    };

    bool mayCreateEvent();
    bool hasAccess() const;
    void noteInput(EventType type);
    /// Whether the event reached the applications.
    bool route(Event event, bool posted);
    /// Whether a hot key took the key event (its press, or the release of a press it took).
    bool takenByHotKey(const Event& event);
    void deliver(Event event, bool posted, bool swallowed);
    Tap* findTap(std::uint64_t id);
    const Tap* findTap(std::uint64_t id) const;
    double lastInput(EventSourceStateID state, std::optional<EventType> type) const;

    std::shared_ptr<SimUptimeClock> clock;
    std::shared_ptr<SimDisplays> displays;
    std::shared_ptr<SimSession> session;
    std::shared_ptr<SimHotKeys> hotKeys;
    double bootAt = 0;
    std::map<EventType, double> lastSession;
    std::map<EventType, double> lastHID;
    std::map<std::pair<EventSourceStateID, EventType>, double> readingOverrides;
    std::set<EventType> nonRegistering;
    bool recording = false;
    std::vector<PostedEvent> postedEvents;
    std::vector<Delivery> deliveryLog;
    std::uint64_t postCount = 0;
    std::uint64_t deliveriesCount = 0;
    std::optional<Delivery> latestDelivery;
    std::vector<Tap> tapList;
    /// Keys whose press went to a hot key: their release goes there too.
    std::set<std::int64_t> hotKeysDown;
    std::vector<std::pair<ObserverToken, DeliveryObserver>> observers;
    /// Deliveries waiting for the one under way.
    std::deque<Event> waiting;
    bool delivering = false;
    std::uint64_t nextID = 1;
    int releases = 0;
    bool hidServicePresent = true;
    std::optional<std::optional<SimValue>> hidIdleOverride;
    bool eventSourceFails = false;
    std::optional<int> creationBudget;
    bool tapCreationFails = false;
    bool sourceCreationFails = false;
};

} // namespace macsim
