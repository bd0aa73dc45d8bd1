#include "QuorvelCore/Lid/LidEnd.hpp"

namespace quorvel {

namespace {

std::string why(const LidEnd& end) {
    switch (end.reason) {
    case LidEnd::Reason::timer:
        return "the time you set ran out";
    case LidEnd::Reason::battery:
        return "the battery reached " +
               (end.batteryLevel ? std::to_string(*end.batteryLevel) + "%" : std::string("its sleep level"));
    case LidEnd::Reason::heat:
        return "the Mac got hot, so Quorvel paused with it";
    case LidEnd::Reason::changedOutside:
        return "sleep was turned back on outside Quorvel";
    }
    return {};
}

} // namespace

std::optional<LidEnd::Reason> LidEnd::reasonFor(LidStopReason stop) {
    switch (stop) {
    case LidStopReason::timer:
    case LidStopReason::autoOff:
        return Reason::timer;
    case LidStopReason::battery:
        return Reason::battery;
    case LidStopReason::thermal:
        return Reason::heat;
    case LidStopReason::externalChange:
        return Reason::changedOutside;
    case LidStopReason::owner:
    case LidStopReason::quit:
    case LidStopReason::failed:
        return std::nullopt;
    }
    return std::nullopt;
}

bool LidEnd::isSameEnd(const std::optional<LidEnd>& other) const {
    return other && other->reason == reason && other->at == at;
}

std::string LidEnd::text(Date now, const Calendar& calendar) const {
    // The time follows the owner's locale; the day is always written in English.
    std::string when = calendar.isSameDay(at, now)
                           ? "at " + calendar.shortTime(at)
                           : "on " + calendar.format(at, "MMM d") + " at " + calendar.shortTime(at);
    std::string text = "Lid mode turned itself off " + when + ": " + why(*this) + ". ";
    text += sleepBackOn ? "The Mac sleeps with the lid closed again."
                        : "Sleep isn’t back on yet; Quorvel keeps trying.";
    if (reason == Reason::heat)
        text += " Press the orb to start it again; lid mode stays off until you switch it on.";
    return text;
}

std::optional<LidEnd> LidEndRecord::toShow() const {
    if (shown)
        return std::nullopt;
    return end;
}

bool LidEndRecord::keep(const LidEnd& end, std::optional<LidEndRecord>& record) {
    if (record && end.isSameEnd(record->end)) {
        record->end = end;
        return false;
    }
    record = LidEndRecord{end, false};
    return true;
}

void LidEndRecord::markSleepBackOn(std::optional<LidEndRecord>& record) {
    if (record && !record->end.sleepBackOn)
        record->end.sleepBackOn = true;
}

void LidEndRecord::markShown(std::optional<LidEndRecord>& record) {
    if (record)
        record->shown = true;
}

} // namespace quorvel
