/*
 * Reports how long the user has been idle from two system readings: the session's seconds since
 * any input, and the HID system's idle property in nanoseconds. Both readings go to
 * PulseMath::combinedIdle. A reading that is negative, not finite or otherwise unusable becomes
 * none rather than zero. The per-type ages take the smallest usable seconds-since-event over a
 * list of HID event types, so the most recent of those inputs decides. The HID handle given at
 * construction is released in the destructor unless it is 0.
 */
#include "Quorvel/Platform/MacIdleSource.hpp"

#include <cmath>

#include "QuorvelCore/Activity/PulseMath.hpp"
#include "QuorvelCore/Support/Numeric.hpp"

namespace quorvel {

namespace {

using macsim::EventSourceStateID;
using macsim::EventType;

std::optional<double> usable(double seconds) {
    // Zero is kept, since an event this instant is a valid age of 0 seconds; NaN fails isfinite
    // and never reaches the comparison.
    if (!std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

/// Nanoseconds as an unsigned 64-bit number; a reading that is no such number (negative, fractional
/// beyond range, not finite) is as good as none.
std::optional<double> nanosecondsAsSeconds(const macsim::SimValue& value) {
    // A whole reading converts directly, so 1500000000 nanoseconds becomes 1.5 seconds.
    if (auto whole = value.wholeNumber()) {
        if (*whole < 0)
            return std::nullopt;
        return static_cast<double>(static_cast<std::uint64_t>(*whole)) / 1000000000.0;
    }
    auto number = value.number();
    constexpr double limit = 18446744073709551616.0; // 2^64
    // Values at or above 2^64 cannot be held by uint64_t, so they are refused before the cast; the
    // cast then drops any fraction of a nanosecond.
    if (!number || !std::isfinite(*number) || *number < 0 || *number >= limit)
        return std::nullopt;
    return static_cast<double>(static_cast<std::uint64_t>(*number)) / 1000000000.0;
}

std::string milliseconds(std::optional<double> seconds) {
    // A missing reading shows as "?"; otherwise the seconds are rounded to whole milliseconds, so
    // 0.25 s becomes 250.
    if (!seconds)
        return "?";
    return std::to_string(saturatingInt64(std::round(*seconds * 1000)));
}

} // namespace

MacIdleSource::MacIdleSource(std::shared_ptr<macsim::SimInput> system, std::uint32_t hidSystem)
    : system(std::move(system)), hidSystem(hidSystem) {}

MacIdleSource::~MacIdleSource() {
    // 0 marks a handle that was never found, so there is nothing to release.
    if (hidSystem != 0)
        system->objectRelease(hidSystem);
}

std::optional<double> MacIdleSource::sessionReading() const {
    return usable(system->secondsSinceLastEventType(EventSourceStateID::combinedSessionState, anyInput));
}

std::optional<double> MacIdleSource::hidReading() const {
    if (hidSystem == 0)
        return std::nullopt;
    auto property = system->registryEntryCreateProperty(hidSystem, "HIDIdleTime");
    if (!property)
        return std::nullopt;
    return nanosecondsAsSeconds(*property);
}

std::optional<double> MacIdleSource::idleTime() {
    return PulseMath::combinedIdle(sessionReading(), hidReading());
}

std::string MacIdleSource::detail() {
    return "session " + milliseconds(sessionReading()) + " ms, HID " + milliseconds(hidReading()) + " ms";
}

std::optional<double> MacIdleSource::youngest(std::initializer_list<EventType> types) const {
    // Starts with none and keeps the smallest usable age, skipping types whose reading is
    // unusable; the result is none only when every type's reading is unusable.
    std::optional<double> best;
    for (EventType type : types) {
        auto reading = usable(system->secondsSinceLastEventType(EventSourceStateID::hidSystemState, type));
        if (reading && (!best || *reading < *best))
            best = reading;
    }
    return best;
}

std::optional<double> MacIdleSource::nonMoveInputAge() {
    // Pointer moves are left out: the engine's own cursor moves must not count as the owner's input.
    return youngest({EventType::keyDown, EventType::flagsChanged, EventType::leftMouseDown,
                     EventType::rightMouseDown, EventType::otherMouseDown, EventType::scrollWheel,
                     EventType::leftMouseDragged, EventType::rightMouseDragged});
}

std::optional<double> MacIdleSource::keyInputAge() {
    return youngest({EventType::keyDown, EventType::flagsChanged});
}

} // namespace quorvel
