/*
 * Runs lid mode as a state machine over a LidSystem. `start` checks battery, heat and the sudoers
 * rule, sets the crash guard, turns sleep off and confirms it. `tick` then watches for an outside
 * change, the timer, battery, heat and lid moves, and `stop` restores the display and sleep and
 * records the end. A failed switch back sets `restoreIsPending`, after which `tick` only retries
 * through `retryRestore`. `recoverAtLaunch` must run first, and every change the controller must
 * see ends with `changed`.
 */
#include "QuorvelCore/Lid/LidMode.hpp"

#include <algorithm>

namespace quorvel {

LidMode::LidMode(std::shared_ptr<LidSystem> system, std::shared_ptr<FileLog> log, Calendar calendar)
    : system(std::move(system)), log(std::move(log)), calendar(std::move(calendar)) {}

std::optional<LidUnavailable> LidMode::unavailable() {
    if (!system->hasLid())
        return LidUnavailable::noLid;
    if (!system->isAdmin())
        return LidUnavailable::notAdmin;
    return std::nullopt;
}

std::string LidMode::clock(Date date, const Calendar& calendar) {
    return calendar.format(date, "HH:mm");
}

void LidMode::changed() {
    if (onChange)
        onChange();
}

// Off, or on with the lid open, only the flag changes. displayDarkened is set only when the system
// call reports success, so no restore is sent for a display that never went dark.
void LidMode::setDimDisplay(bool value) {
    dim = value;
    if (value) {
        if (currentState.isOn && lidWasClosed && !displayDarkened && system->setInternalDisplayDark(true))
            displayDarkened = true;
    } else if (displayDarkened) {
        system->setInternalDisplayDark(false);
        displayDarkened = false;
    }
}

void LidMode::setBatteryFloor(std::int64_t value) {
    batteryFloor = std::max(minBatteryFloor, value);
}

bool LidMode::recoverAtLaunch() {
    bool stale = system->staleSession();
    if (stale)
        log->warn(
            "An earlier lid session did not end (Quorvel quit unexpectedly or the Mac restarted); turning "
            "sleep back on.");
    // The guard agent may already have put sleep back on and removed the marker; a display it left
    // dark still has its brightness kept, and without this it would stay dark.
    system->restoreSavedBrightness();
    // An unreadable flag is not proof that sleep is back on, so the command is sent anyway.
    if (stale && system->sleepDisabled().value_or(true)) {
        // An error text means failure: the guard stays, the pending restore makes `tick` retry,
        // and false tells the caller something is left.
        if (auto error = system->setSleepDisabled(false)) {
            log->error("Could not turn sleep back on: " + *error + ". The guard stays and tries again.");
            restoreIsPending = true;
            lastStopReason = LidStopReason::failed;
            changed();
            return false;
        }
    }
    system->endGuard();
    return true;
}

std::optional<LidStartRefusal> LidMode::restoringRefusal() {
    if (system->ruleAllowsCommands())
        return LidStartRefusal::restoring(LidRuleState::works);
    if (system->ruleFileExists())
        return LidStartRefusal::restoring(LidRuleState::rejected);
    return LidStartRefusal::restoring(LidRuleState::missing);
}

std::optional<LidStartRefusal> LidMode::start(std::int64_t hours, std::int64_t requestedFloor, Date now,
                                              std::optional<std::optional<Date>> endsAt) {
    // Starting while already on is not a refusal: it returns none and leaves the timer and floor
    // as they are.
    if (currentState.isOn)
        return std::nullopt;
    if (restoreIsPending)
        return restoringRefusal();

    // Clamped before any check: a floor of 5 becomes 10, and hours of 12 become 8 while -1 becomes
    // 0 (no timer).
    batteryFloor = std::max(minBatteryFloor, requestedFloor);
    hours = std::clamp<std::int64_t>(hours, 0, maxHours);

    // Only on battery counts: at 15% on AC power the start goes ahead whatever the floor.
    if (auto reading = system->battery(); reading && reading->onBattery && reading->percent <= batteryFloor)
        return LidStartRefusal::lowBattery(reading->percent);
    if (system->thermal() == ThermalLevel::critical)
        return LidStartRefusal::tooHot();
    if (!system->ruleAllowsCommands())
        return system->ruleFileExists() ? LidStartRefusal::ruleRejected() : LidStartRefusal::ruleMissing();

    // An unreadable flag counts as not already off; wasOff later decides whether a failed
    // confirmation switches sleep back on and whether this session took over.
    bool wasOff = system->sleepDisabled().value_or(false);
    std::optional<Date> until;
    // endsAt wins even when it holds an explicit no-timer; otherwise 3 hours gives now plus 10800
    // seconds.
    if (endsAt)
        until = *endsAt;
    else if (hours > 0)
        until = now.addingSeconds(static_cast<double>(hours) * 3600);

    // The guard goes in before sleep goes off, so a crash at any point after leaves a way back.
    bool guardSet = system->beginGuard(until.value_or(LidSystem::distantFuture));
    if (!guardSet)
        log->warn(
            "Could not set up the lid-mode guard; the mode still works, but a crash would leave sleep off "
            "until Quorvel starts again.");

    // Sleep never went off, so the guard just set is removed again.
    if (auto error = system->setSleepDisabled(true)) {
        system->endGuard();
        log->error("Could not turn off sleep with the lid closed: " + *error);
        return LidStartRefusal::commandFailed(*error);
    }
    // The read-back must be exactly true, so an unreadable flag also fails the start. Sleep is
    // switched back on only if it was not already off before, leaving another holder's setting as
    // it was.
    if (system->sleepDisabled() != true) {
        if (!wasOff)
            system->setSleepDisabled(false);
        system->endGuard();
        log->error("pmset ran, but macOS still reports sleep enabled.");
        return LidStartRefusal::commandFailed("macOS did not confirm the change.");
    }

    currentState = State::on(until);
    lastStopReason.reset();
    guardIsMissing = !guardSet;
    tookOver = wasOff;
    if (wasOff)
        log->info(
            "Sleep with the lid closed was already off (another app or a manual pmset); lid mode takes it "
            "over and turns sleep back on when it ends.");
    // An unreadable lid counts as open, so the display is not darkened at start.
    lidWasClosed = system->lidClosed().value_or(false);
    std::string floorText = std::to_string(batteryFloor) + "% battery.";
    log->info(until ? "Lid mode on until " + clock(*until, calendar) + "; sleeps at " + floorText
                    : "Lid mode on with no timer; sleeps at " + floorText);
    if (lidWasClosed && dim && !displayDarkened)
        displayDarkened = system->setInternalDisplayDark(true);
    changed();
    return std::nullopt;
}

void LidMode::stop(LidStopReason reason) {
    if (!currentState.isOn)
        return;
    currentState = State::off();
    bool ownersEnd =
        reason == LidStopReason::owner || reason == LidStopReason::quit || reason == LidStopReason::autoOff;
    lastStopReason = ownersEnd ? std::nullopt : std::optional(reason);
    // Read before anything changes; with no reading, the last lid state `tick` saw is used.
    bool closed = system->lidClosed().value_or(lidWasClosed);

    if (displayDarkened) {
        system->setInternalDisplayDark(false);
        displayDarkened = false;
    }

    // After an outside change sleep is already back on: no command, and the guard has nothing to
    // guard. A failed switch back keeps the guard, so a crash still restores sleep.
    std::optional<std::string> error;
    if (reason != LidStopReason::externalChange)
        error = system->setSleepDisabled(false);
    if (error) {
        log->error("Could not turn sleep with the lid closed back on: " + *error +
                   ". Trying again every few seconds.");
        restoreIsPending = true;
        lastStopReason = LidStopReason::failed;
    } else {
        system->endGuard();
    }
    guardIsMissing = false;

    // Only reasons that LidEnd::reasonFor maps are recorded; sleepBackOn is false while a restore
    // is pending, and a battery end keeps the floor that triggered it.
    if (auto endReason = LidEnd::reasonFor(reason)) {
        LidEnd end;
        end.reason = *endReason;
        end.at = now();
        end.sleepBackOn = !restoreIsPending;
        if (*endReason == LidEnd::Reason::battery)
            end.batteryLevel = batteryFloor;
        lastEndRecorded = end;
    }

    std::string line = "Lid mode off (" + std::string(toText(reason)) + ").";
    // The take-over note appears only when this stop actually switched sleep back on.
    if (reason != LidStopReason::externalChange && tookOver && !restoreIsPending)
        line += " It had taken over lid sleep from another app or setting; that is off now too.";
    log->info(line);
    tookOver = false;

    // Quitting never puts the Mac to sleep.
    if (reason != LidStopReason::quit && closed)
        sleepIfClosedAlone();
    changed();
}

// Clamshell mode is checked first so no sleep command is sent while an external display and AC
// power keep the Mac awake.
void LidMode::sleepIfClosedAlone() {
    if (system->clamshellAwake()) {
        log->info(
            "The lid is closed, but an external display and AC power keep the Mac awake (clamshell mode), so "
            "it does not sleep.");
    } else if (system->sleepNow()) {
        log->info("The lid is closed, so the Mac goes to sleep now.");
    } else {
        log->warn("The lid is closed, but pmset sleepnow failed.");
    }
}

void LidMode::setTimer(std::int64_t hours, Date now) {
    if (!currentState.isOn)
        return;
    std::optional<Date> until;
    if (hours > 0)
        until = now.addingSeconds(static_cast<double>(std::min(hours, maxHours)) * 3600);
    // Only an unchanged no-timer state can match here, and it returns early without rewriting the
    // guard.
    if (State::on(until) == currentState)
        return;
    bool guardSet = system->beginGuard(until.value_or(LidSystem::distantFuture));
    guardIsMissing = !guardSet;
    if (!guardSet)
        log->warn("Could not update the lid-mode guard for the new time.");
    currentState = State::on(until);
    log->info(until ? "Lid mode now ends at " + clock(*until, calendar) + "." : "Lid mode now has no timer.");
    changed();
}

// The first check that fires stops lid mode and ends the tick, so an outside change outranks the
// timer, the timer outranks battery, and battery outranks heat.
void LidMode::tick(Date now) {
    if (restoreIsPending) {
        retryRestore();
        return;
    }
    if (!currentState.isOn)
        return;
    // Only a confirmed false counts; an unreadable flag leaves lid mode on.
    if (system->sleepDisabled() == false) {
        log->warn("Sleep with the lid closed was turned back on by something else.");
        stop(LidStopReason::externalChange);
        return;
    }
    // A tick exactly at `until` already stops it.
    if (currentState.until && now >= *currentState.until) {
        stop(LidStopReason::timer);
        return;
    }
    if (auto reading = system->battery(); reading && reading->onBattery && reading->percent <= batteryFloor) {
        stop(LidStopReason::battery);
        return;
    }
    if (system->thermal() == ThermalLevel::critical) {
        stop(LidStopReason::thermal);
        return;
    }

    auto closed = system->lidClosed();
    if (!closed || *closed == lidWasClosed)
        return;
    lidWasClosed = *closed;
    log->info(*closed ? "Lid closed: the Mac stays awake." : "Lid opened.");
    // An opened lid always brings the display back, even with dimming since switched off.
    if ((dim || !*closed) && displayDarkened != *closed) {
        // A failed darkening leaves displayDarkened false so a later close tries again; on
        // opening, the display counts as lit whether or not the call succeeded.
        bool done = system->setInternalDisplayDark(*closed);
        if (done || !*closed)
            displayDarkened = *closed;
    }
}

void LidMode::retryRestore() {
    // An unreadable flag is treated as still off, so one command is sent; an error leaves
    // everything pending for the next tick.
    if (system->sleepDisabled() != false) {
        if (system->setSleepDisabled(false))
            return; // the next tick tries again
    }
    log->info("Sleep with the lid closed is back on.");
    restoreIsPending = false;
    // Only the `failed` mark set by the failing restore is cleared.
    if (lastStopReason == LidStopReason::failed)
        lastStopReason.reset();
    if (lastEndRecorded && !lastEndRecorded->sleepBackOn)
        lastEndRecorded->sleepBackOn = true;
    system->endGuard();
    // A lid still closed once sleep is back puts the Mac to sleep, as `stop` would have.
    if (system->lidClosed() == true)
        sleepIfClosedAlone();
    changed();
}

} // namespace quorvel
