#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "QuorvelCore/Lid/LidEnd.hpp"
#include "QuorvelCore/Lid/LidNotice.hpp"
#include "QuorvelCore/Lid/LidTypes.hpp"
#include "QuorvelCore/Lid/LidWorker.hpp"
#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// The application's one handle on lid mode, confined to the main thread. It mirrors the worker's
/// latest snapshot, tracks the starts and owner stops still in flight, ignores completions that a
/// newer request has overtaken, and turns state changes into notices. Lid work is only ever queued,
/// never waited for, except by `quit`.
class LidController : public std::enable_shared_from_this<LidController> {
    struct Private {
        explicit Private() = default;
    };

public:
    /// Reads the system's sleep-disabled flag on the calling thread; none when it cannot be read.
    using ReadFlag = std::function<std::optional<bool>()>;

    /// Becomes the worker's receiver of snapshots.
    static std::shared_ptr<LidController> create(std::shared_ptr<LidWorker> worker, ReadFlag readFlag);
    LidController(Private, std::shared_ptr<LidWorker> worker, ReadFlag readFlag);
    LidController(const LidController&) = delete;
    LidController& operator=(const LidController&) = delete;

    bool isOn() const { return on; }
    /// The timer's end while on; none without a timer.
    const std::optional<Date>& until() const { return timerEnd; }
    bool starting() const { return isStarting; }
    bool restorePending() const { return pendingRestore; }
    bool stopping() const { return isStopping; }
    bool guardMissing() const { return missingGuard; }
    const std::optional<LidEnd>& lastEnd() const { return end; }

    /// Whether a lid-mode switch shows on.
    bool switchShowsOn() const { return (on || isStarting) && !isStopping; }
    /// Sleep is switched off by someone else; the flag is read only while lid mode is off, not
    /// starting and not restoring.
    bool offByOther() const;

    /// Finishes what an earlier session left, then calls `then` on the main thread.
    void recoverAtLaunch(std::function<void()> then);
    /// Ignored while starting or on, unless an owner stop is in flight. `endsAt`, when given,
    /// overrides `hours` (a date, or explicitly no timer). When the start succeeds, `stillWanted` is
    /// asked on the main thread, with `isOn()` already current; false stops lid mode for the owner.
    void start(std::int64_t hours, std::int64_t batteryFloor, bool dim, Date now,
               std::optional<std::optional<Date>> endsAt, std::function<bool()> stillWanted);
    /// Never dropped; only an owner stop of a running or starting lid mode is tracked by `stopping`.
    void stop(LidStopReason reason);
    /// An owner stop, when on or starting.
    void pause();
    /// An owner stop, then `then` on the main thread once it has run.
    void stop(std::function<void()> then);
    /// Stops lid mode for quitting and returns once that and all lid work queued before it have run.
    /// Lid work never waits for the main thread, so blocking it here cannot deadlock.
    void quit();
    void setTimer(std::int64_t hours, Date now);
    void setBatteryFloor(std::int64_t value);
    /// Darkens or restores the built-in display at once when that is due.
    void setDim(bool value);
    /// One safety check, skipped while the previous one is still queued or running, so that slow
    /// power-management commands cannot pile ticks up on the lid queue.
    void tick(Date now);

    /// Takes in a snapshot of the worker's state and raises the notices it calls for.
    void apply(const LidWorker::Snapshot& snapshot);

    std::function<void()> onChange;
    std::function<void(const LidNotice&)> onNotice;

private:
    void startFinished(std::int64_t number, const std::optional<LidStartRefusal>& refusal,
                       const std::function<bool()>& stillWanted);
    void ownerStopFinished(std::int64_t number);
    void changed();
    void notify(const LidNotice& notice);

    bool on = false;
    std::optional<Date> timerEnd;
    bool isStarting = false;
    bool pendingRestore = false;
    bool isStopping = false;
    bool missingGuard = false;
    std::optional<LidEnd> end;
    std::shared_ptr<LidWorker> worker;
    ReadFlag readFlag;
    std::int64_t startNumber = 0;
    std::int64_t stopNumber = 0;
    // Shared with the tick on the lid queue, which clears it when done.
    std::shared_ptr<std::atomic<bool>> tickInFlight = std::make_shared<std::atomic<bool>>(false);
};

} // namespace quorvel
