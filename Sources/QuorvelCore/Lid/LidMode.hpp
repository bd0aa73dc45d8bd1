#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuorvelCore/Lid/LidEnd.hpp"
#include "QuorvelCore/Lid/LidStartRefusal.hpp"
#include "QuorvelCore/Lid/LidSystem.hpp"
#include "QuorvelCore/Lid/LidTypes.hpp"
#include "QuorvelCore/Support/Calendar.hpp"
#include "QuorvelCore/Support/Date.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// The state machine of lid mode: switches system sleep off after its start checks, watches every
/// second for what must end it, darkens the built-in display while the lid is closed, keeps the
/// crash guard while on, switches sleep back on when it stops (retrying every tick when that
/// fails) and records why it ended by itself. Not thread-safe: after creation every call runs on
/// the lid queue, except `unavailable()`, read once on the main thread at start-up.
class LidMode {
public:
    /// On with an optional timer end (none: no timer), or off.
    struct State {
        bool isOn = false;
        std::optional<Date> until; // only while on

        static State off() { return State{}; }
        static State on(std::optional<Date> until) { return State{true, until}; }

        bool operator==(const State&) const = default;
    };

    static constexpr std::int64_t minBatteryFloor = 10; // percent
    static constexpr std::int64_t maxHours = 8;

    /// `calendar` gives the time zone of the times in log lines.
    LidMode(std::shared_ptr<LidSystem> system, std::shared_ptr<FileLog> log,
            Calendar calendar = Calendar::current());
    LidMode(const LidMode&) = delete;
    LidMode& operator=(const LidMode&) = delete;

    /// Why lid mode cannot be offered; asks whether the owner is an administrator only on a Mac
    /// with a lid.
    std::optional<LidUnavailable> unavailable();
    bool isOn() const { return currentState.isOn; }

    /// Run once per launch, first on the lid queue: finishes what an earlier session left. True
    /// when nothing is left to restore.
    bool recoverAtLaunch();
    /// None when lid mode is on (or already was). `endsAt`, when given, overrides `hours`: a date,
    /// or explicitly no timer.
    std::optional<LidStartRefusal> start(std::int64_t hours, std::int64_t batteryFloor, Date now,
                                         std::optional<std::optional<Date>> endsAt = std::nullopt);
    void stop(LidStopReason reason);
    void setTimer(std::int64_t hours, Date now);
    /// Takes effect at the next tick.
    void setBatteryFloor(std::int64_t value);
    /// One safety check; called once a second while on or while a restore is pending.
    void tick(Date now);

    bool dimDisplay() const { return dim; }
    /// Darkens or restores the built-in display at once when that is due.
    void setDimDisplay(bool value);

    const State& state() const { return currentState; }
    const std::optional<LidStopReason>& lastStop() const { return lastStopReason; }
    const std::optional<LidEnd>& lastEnd() const { return lastEndRecorded; }
    bool restorePending() const { return restoreIsPending; }
    bool guardMissing() const { return guardIsMissing; }

    /// "HH:mm" in the calendar's time zone, for log lines.
    static std::string clock(Date date, const Calendar& calendar);

    /// Stamps `lastEnd`.
    std::function<Date()> now = Date::now;
    /// Called after every change the controller must see.
    std::function<void()> onChange;

private:
    void retryRestore();
    void sleepIfClosedAlone();
    void changed();
    std::optional<LidStartRefusal> restoringRefusal();

    std::shared_ptr<LidSystem> system;
    std::shared_ptr<FileLog> log;
    Calendar calendar;
    bool lidWasClosed = false;
    bool displayDarkened = false;
    std::int64_t batteryFloor = 20;
    bool tookOver = false;
    bool dim = true;
    State currentState;
    std::optional<LidStopReason> lastStopReason;
    std::optional<LidEnd> lastEndRecorded;
    bool restoreIsPending = false;
    bool guardIsMissing = false;
};

} // namespace quorvel
