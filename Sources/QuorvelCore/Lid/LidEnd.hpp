#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuorvelCore/Lid/LidTypes.hpp"
#include "QuorvelCore/Support/Calendar.hpp"
#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// One time lid mode turned itself off, and the sentence that tells the owner.
struct LidEnd {
    enum class Reason { timer, battery, heat, changedOutside };

    Reason reason = Reason::timer;
    Date at;
    bool sleepBackOn = true;                  // false while switching sleep back on is still being retried
    std::optional<std::int64_t> batteryLevel; // battery ends only: the level reached

    /// The end reason of a stop lid mode made itself; none for the owner's stops, quit and failed.
    static std::optional<Reason> reasonFor(LidStopReason stop);

    /// Heat pauses the whole application.
    bool pausesQuorvel() const { return reason == Reason::heat; }
    /// Same reason and same time; the other fields may have changed since.
    bool isSameEnd(const std::optional<LidEnd>& other) const;
    /// "Lid mode turned itself off at 3:04 PM: …", with the day when `at` is not on `now`'s day.
    std::string text(Date now, const Calendar& calendar) const;

    bool operator==(const LidEnd&) const = default;
};

/// The end the application keeps, with whether the owner has dismissed its line.
struct LidEndRecord {
    LidEnd end;
    bool shown = false;

    std::optional<LidEnd> toShow() const;

    /// Puts the end into the record; true when it is a new end (shown afresh), false when it only
    /// updated the kept one.
    static bool keep(const LidEnd& end, std::optional<LidEndRecord>& record);
    static void markSleepBackOn(std::optional<LidEndRecord>& record);
    static void markShown(std::optional<LidEndRecord>& record);

    bool operator==(const LidEndRecord&) const = default;
};

template <> struct EnumTraits<LidEnd::Reason> {
    static constexpr std::array names{
        std::pair{LidEnd::Reason::timer, std::string_view{"timer"}},
        std::pair{LidEnd::Reason::battery, std::string_view{"battery"}},
        std::pair{LidEnd::Reason::heat, std::string_view{"heat"}},
        std::pair{LidEnd::Reason::changedOutside, std::string_view{"changedOutside"}}};
};

} // namespace quorvel
