#include "QuorvelCore/Activity/ActivityEngine.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include "QuorvelCore/Activity/OwnerDetection.hpp"
#include "QuorvelCore/Activity/PulseMath.hpp"
#include "QuorvelCore/Support/Numeric.hpp"

namespace quorvel {

namespace {

constexpr double lockRecheckInterval = 5;
constexpr double shortestDelay = 0.01;
// A pulse counts as registered when the system saw input no earlier than this before it.
constexpr double registrationSlack = 0.05;
// Newer system input by less than this is not taken as the owner's.
constexpr double ownerInputSlack = 0.1;

constexpr const char* furtherCasesNote = " (Further cases are not logged until it works again.)";
constexpr const char* accessMissingLine = "Movement couldn't be confirmed: Accessibility access is off, so "
                                          "macOS drops the cursor movement from Quorvel.";

/// Seconds as whole milliseconds, halves away from zero.
std::string ms(double seconds) {
    return std::to_string(saturatingInt64(std::round(seconds * 1000)));
}

std::string pointText(const std::optional<ScreenPoint>& point) {
    return point ? point->description() : "unknown";
}

// Visible movement keeps this many of its last posted points to tell its cursor from the owner's.
constexpr std::size_t trailLength = 4;
// A self-check starts only while a move was posted within this time.
constexpr double recentPostAge = 1;
// Input the system saw up to this long before the checked move still confirms it.
constexpr double movementCheckSlack = 1;
// An unguarded session whose system saw no input since this long before its start was not applied.
constexpr double appliedSlack = 1;
// Pointer travel from which the owner is shown how to get the cursor back, in points.
constexpr double leastTravelForHint = 1;

/// The pulse count plus the wall clock's milliseconds since 1970, each cut to its low 32 bits, so two
/// sessions start from different points of the generator. Any clock value gives a seed: the
/// milliseconds saturate, and not-a-number counts as 0.
std::uint32_t motionSeed(std::int64_t pulseCount, Date wallNow) {
    std::int64_t milliseconds = saturatingInt64(wallNow.unixSeconds() * 1000);
    // Converting to an unsigned type keeps the low bits, negative values included; the sum wraps.
    return static_cast<std::uint32_t>(pulseCount) + static_cast<std::uint32_t>(milliseconds);
}

} // namespace

ActivityEngine::ActivityEngine(EnginePlatform platform, EngineTiming timing, std::shared_ptr<FileLog> log)
    : os(std::move(platform)), timing(timing), log(std::move(log)) {}

// Lifecycle and owner commands

void ActivityEngine::start(const EngineSettings& newSettings) {
    double now = os.clock->now();
    settings = newSettings;
    started = true;
    locked = readLock() == true; // unknown counts as unlocked
    nextLockCheckAt = now + lockRecheckInterval;
    auto idle = os.idle->idleTime();
    double lastInputAt = idle ? now - *idle : now;
    idleReached = now - lastInputAt >= settings.idleThreshold;
    lastOwnerInputAt = lastInputAt;
    activeSince = settings.enabled ? std::optional(os.clock->wallNow()) : std::nullopt;
    log->info("Activity engine started: " + describe(settings) + (locked ? "; the screen is locked" : "") +
              ".");
    updateKeepAwake(now);
    publish();
}

void ActivityEngine::stop() {
    if (!started)
        return;
    started = false;
    pending.reset();
    // The owner's check ends with the check it was waiting for; it would otherwise stay shown.
    checking = false;
    clearMotion();
    if (!keepAwakeHeld && !keepAwakeFailed)
        return;
    keepAwakeHeld = false;
    keepAwakeFailed = false;
    if (auto err = os.keepAwake->release())
        log->warn("macOS did not accept the end of the keep-awake request (" + *err +
                  "); it ends when Quorvel quits.");
    else
        verboseInfo("Keep-awake off.");
}

void ActivityEngine::apply(const EngineSettings& newSettings) {
    EngineSettings old = settings;
    settings = newSettings;
    if (!started || newSettings == old)
        return;
    if (newSettings.enabled != old.enabled) {
        if (newSettings.enabled) {
            activeSince = os.clock->wallNow();
            log->info("Resumed.");
        } else {
            activeSince.reset();
            log->info("Paused.");
        }
        resetChecks();
    }
    if (newSettings.keepScreenOnWhileLocked != old.keepScreenOnWhileLocked ||
        newSettings.cursorMovement != old.cursorMovement || newSettings.idleThreshold != old.idleThreshold) {
        log->info("Settings changed: " + describe(newSettings) + ".");
        if (newSettings.cursorMovement != old.cursorMovement)
            resetChecks();
    }
    updateKeepAwake(os.clock->now());
    publish();
}

void ActivityEngine::screenLockChanged(bool isLocked) {
    if (!started || isLocked == locked)
        return;
    verboseInfo(isLocked ? "Screen locked: no pulses until it is unlocked." : "Screen unlocked.");
    setLocked(isLocked, os.clock->now());
    publish();
}

void ActivityEngine::systemDidWake() {
    if (!started)
        return;
    verboseInfo("The Mac woke from sleep.");
    double now = os.clock->now();
    pending.reset();
    clearMotion();
    misses = 0;
    checking = false;
    lastPulseAt.reset();
    nextLockCheckAt = now + lockRecheckInterval;
    rereadLock(now);
    keepAwakeRetryAt = now;
    updateKeepAwake(now);
    publish();
}

void ActivityEngine::checkNow() {
    if (!started || !settings.enabled || locked || motion)
        return;
    log->info("Check again: running the self-check now.");
    checking = true;
    if (!pending) {
        misses = 0;
        double now = os.clock->now();
        if (os.access->isGranted()) {
            sendNudge(now, os.idle->idleTime().value_or(0));
        } else {
            reportAccessMissing();
            checking = false;
        }
    }
    publish();
}

double ActivityEngine::tick() {
    if (!started)
        return timing.pollInterval;
    double now = os.clock->now();
    if (now >= nextLockCheckAt) {
        nextLockCheckAt = now + lockRecheckInterval;
        rereadLock(now);
    }
    updateKeepAwake(now);
    double delay = timing.pollInterval;
    if (settings.enabled && !locked)
        delay = std::fmin(step(now), timing.pollInterval);
    publish();
    return std::fmax(delay, shortestDelay);
}

// Lock state

std::optional<bool> ActivityEngine::readLock() {
    auto reading = os.session->isLocked();
    if (!reading && !lockUnreadable)
        log->warn("macOS did not report whether the screen is locked; Quorvel keeps the last known state.");
    if (reading && lockUnreadable)
        log->info("macOS reports the lock state again.");
    lockUnreadable = !reading;
    return reading;
}

void ActivityEngine::setLocked(bool isLocked, double now) {
    locked = isLocked;
    nextLockCheckAt = now + lockRecheckInterval;
    resetChecks();
    updateKeepAwake(now);
}

void ActivityEngine::rereadLock(double now) {
    auto reading = readLock();
    if (!reading || *reading == locked)
        return;
    log->info(*reading
                  ? "macOS reports the screen locked although no lock notification arrived; pausing."
                  : "macOS reports the screen unlocked although no unlock notification arrived; resuming.");
    setLocked(*reading, now);
}

void ActivityEngine::resetChecks() {
    pending.reset();
    clearMotion();
    misses = 0;
    problem = ProblemReason::none;
    checking = false;
    idleReached = false;
    lastPulseAt.reset();
}

std::string ActivityEngine::describe(const EngineSettings& value) const {
    return std::string(value.enabled ? "on" : "paused") + ", cursor movement " +
           (value.cursorMovement ? "on" : "off") + ", start after " + PulseMath::format(value.idleThreshold) +
           " without input, one pulse every " + PulseMath::format(timing.pulseInterval) + ", screen " +
           (value.keepScreenOnWhileLocked ? "kept on" : "may turn off") + " while locked, cursor back by " +
           std::string(toText(value.cursorExit));
}

// Keep-awake

void ActivityEngine::updateKeepAwake(double now) {
    if (!settings.enabled) {
        if (!keepAwakeHeld && !keepAwakeFailed)
            return;
        keepAwakeHeld = false;
        keepAwakeFailed = false;
        if (auto err = os.keepAwake->release())
            log->warn("macOS did not accept the end of the keep-awake request (" + *err + ").");
        else
            verboseInfo("Keep-awake off.");
        return;
    }
    // The display stays awake unless the screen is locked and the owner lets it sleep.
    bool want = !locked || settings.keepScreenOnWhileLocked;
    if (keepAwakeHeld && keepAwakeDisplay == want) {
        keepAwakeFailed = false;
        return;
    }
    if (keepAwakeFailed && now < keepAwakeRetryAt)
        return;
    bool wasHeld = keepAwakeHeld;
    bool wasFailed = keepAwakeFailed;
    if (auto err = os.keepAwake->hold(want)) {
        if (!wasFailed) {
            std::string retry =
                " Quorvel tries again every " + PulseMath::format(timing.keepAwakeRetry) + ".";
            log->error(wasHeld ? "macOS refused to change the keep-awake request (" + *err +
                                     "); the previous one still holds." + retry
                               : "macOS refused the keep-awake request (" + *err +
                                     "), so the Mac may sleep." + retry);
        }
        // An earlier request, if any, still holds.
        keepAwakeFailed = true;
        keepAwakeRetryAt = now + timing.keepAwakeRetry;
        return;
    }
    if (wasFailed)
        log->info("Keep-awake works again.");
    else if (!wasHeld)
        verboseInfo(
            want
                ? "Keep-awake on: the system and the display stay on."
                : "Keep-awake on: the system stays on; the display may turn off while the screen is locked.");
    else
        verboseInfo(want ? "Keep-awake: the display stays on again."
                         : "Keep-awake: the display may turn off while the screen is locked.");
    keepAwakeHeld = true;
    keepAwakeDisplay = want;
    keepAwakeFailed = false;
}

// Publishing

void ActivityEngine::publish() {
    EngineState word = EngineState::active;
    if (!settings.enabled)
        word = EngineState::paused;
    else if (locked)
        word = EngineState::locked;
    else if (problem != ProblemReason::none)
        word = EngineState::problem;
    else if (settings.cursorMovement && !idleReached && !motion && !manualStartAt)
        word = EngineState::waitingForIdle;

    // A refused change while an earlier request still holds is not shown.
    bool shownFailure = keepAwakeFailed && !keepAwakeHeld;
    EngineSnapshot next{word,
                        problem,
                        settings.cursorMovement,
                        settings.idleThreshold,
                        activeSince,
                        lastConfirmedPulse,
                        shownFailure,
                        checking,
                        manualStartWall};
    if (next == published)
        return;
    EngineState oldWord = published.state;
    published = next;
    if (word != oldWord)
        verboseInfo("State: " + std::string(toText(oldWord)) + " -> " + std::string(toText(word)) + ".");
    if (onStateChange)
        onStateChange(published);
}

// The step and its pulses

double ActivityEngine::step(double now) {
    auto idleReading = os.idle->idleTime();
    if (!idleReading) {
        if (!idleUnreadable)
            log->warn("macOS did not report the time since the last input, so Quorvel sends nothing until it "
                      "does.");
        idleUnreadable = true;
        checking = false;
        return timing.pollInterval;
    }
    double idle = *idleReading;
    if (idleUnreadable) {
        log->info("macOS reports the time since the last input again.");
        idleUnreadable = false;
    }
    if (problem == ProblemReason::accessibilityMissing && os.access->isGranted()) {
        log->info("Accessibility access is on again.");
        problem = ProblemReason::none;
        lastPulseAt.reset(); // a pulse follows as soon as the owner is idle
    }
    double lastInputAt = now - idle;

    if (pending) {
        if (pending->verifyAt > now)
            return pending->verifyAt - now;
        // A copy: verify drops the pending check before it reads it.
        PendingCheck due = *pending;
        verify(due, now, idle, lastInputAt);
        if (pending)
            return std::fmax(pending->verifyAt - now, 0.0);
        return timing.pollInterval;
    }

    if (motion)
        return motionTick(now, lastInputAt);

    if (manualStartAt) {
        if (*manualStartAt > now)
            return *manualStartAt - now;
        manualStartAt.reset();
        manualStartWall.reset();
        if (os.access->isGranted() && settings.cursorMovement && problem == ProblemReason::none &&
            !motionSuspended && !pending && startMotion(now)) {
            // The owner is at the Mac and should see how to get the cursor back.
            if (settings.cursorExit == CursorExit::click && onCursorHint)
                onCursorHint();
            return timing.motionFrame;
        }
    }

    trackOwnerInput(now, lastInputAt);
    double elapsed = now - lastOwnerInputAt;
    idleReached = elapsed >= settings.idleThreshold;
    if (!idleReached)
        return settings.idleThreshold - elapsed;

    if (!os.access->isGranted()) {
        reportAccessMissing();
        return timing.pollInterval;
    }
    if (settings.cursorMovement && problem == ProblemReason::none && !motionSuspended && !pending &&
        startMotion(now))
        return timing.motionFrame;
    if (lastPulseAt && *lastPulseAt >= lastOwnerInputAt && now - *lastPulseAt < timing.pulseInterval)
        return *lastPulseAt + timing.pulseInterval - now;
    sendNudge(now, idle);
    return timing.verifyDelay;
}

void ActivityEngine::trackOwnerInput(double now, double lastInputAt) {
    if (lastInputAt <= lastOwnerInputAt + ownerInputSlack)
        return;
    if (lastSentAt && lastInputAt <= *lastSentAt + timing.ownInputWindow)
        return; // the engine's own event
    double previous = lastOwnerInputAt;
    lastOwnerInputAt = lastInputAt;
    misses = 0;
    if (now - previous >= settings.idleThreshold)
        verboseInfo("Owner input detected: waiting for " + PulseMath::format(settings.idleThreshold) +
                    " without input.");
}

void ActivityEngine::sendNudge(double now, double idleBefore) {
    auto cursor = os.cursor->position();
    double direction = 1;
    bool sent = false;
    if (cursor) {
        direction = PulseMath::nudgeDirection(cursor, os.cursor->displayBounds(*cursor));
        sent = os.input->sendMouseNudge(*cursor, direction);
    }
    pulseCount += 1;
    lastSentAt = now;
    lastPulseAt = now;
    inputResult(sent, "mouse",
                cursor ? "macOS could not create the pulse events."
                       : "The cursor position is unknown, so no pulse was sent.");
    // A pulse that could not be sent still gets its check, so it counts as a miss.
    pending = PendingCheck{PulseKind::mouse, now,  now + timing.verifyDelay, idleBefore, sent, direction,
                           cursor,           false};
}

void ActivityEngine::verify(const PendingCheck& check, double now, double idle, double lastInputAt) {
    pending.reset();
    bool registered = check.sent && lastInputAt >= check.sentAt - registrationSlack;
    if (check.sent && !registered && !check.secondLook) {
        PendingCheck later = check;
        later.verifyAt = check.sentAt + timing.lateVerifyDelay;
        later.secondLook = true;
        pending = later;
        return;
    }

    std::string timings = "idle " + ms(check.idleBefore) + " ms -> " + ms(idle) + " ms (checked after " +
                          ms(now - check.sentAt) + " ms";
    if (check.kind == PulseKind::key) {
        verboseInfo("Pulse " + std::to_string(pulseCount) + " fallback: Shift key, " + timings +
                    "): " + (registered ? "confirmed" : "not confirmed"));
        checking = false;
        if (registered)
            confirm();
        else
            diagnose();
        return;
    }

    auto cursorAfter = check.cursorBefore ? os.cursor->position() : std::nullopt;
    misses = registered ? 0 : misses + 1;
    verboseInfo(
        "Pulse " + std::to_string(pulseCount) + ": cursor " + (check.direction > 0 ? "right" : "left") +
        " and back, " + timings + "; " + os.idle->detail() + "): " +
        (registered ? std::string("confirmed") : "not confirmed (" + std::to_string(misses) + " in a row)") +
        "; cursor " + pointText(check.cursorBefore) + " -> " + pointText(cursorAfter));
    if (registered) {
        checking = false;
        confirm();
    } else if (misses > 1) {
        if (misses == 2)
            log->warn("Two pulses in a row did not register; trying the Shift key.");
        bool ok = os.input->sendShiftTap();
        lastSentAt = now;
        inputResult(ok, "key", "macOS could not create the Shift key events.");
        // The Shift tap does not count as a pulse.
        pending =
            PendingCheck{PulseKind::key, now, now + timing.verifyDelay, idle, ok, 0, std::nullopt, false};
    } else if (checking) {
        // The owner asked to check now, so the second pulse does not wait for the pulse interval.
        sendNudge(now, idle);
    }
}

void ActivityEngine::diagnose() {
    ProblemReason reason = ProblemReason::unknown;
    if (!os.access->isGranted())
        reason = ProblemReason::accessibilityMissing;
    else if (os.session->isLocked() == true)
        reason = ProblemReason::screenLocked;
    if (reason == problem)
        return;
    switch (reason) {
    case ProblemReason::accessibilityMissing:
        log->warn(accessMissingLine);
        break;
    case ProblemReason::screenLocked:
        log->warn("Movement couldn't be confirmed: the screen is locked.");
        break;
    default:
        log->warn("Movement couldn't be confirmed: macOS did not register the input; another app may be "
                  "blocking it.");
        break;
    }
    problem = reason;
}

void ActivityEngine::confirm() {
    lastConfirmedPulse = os.clock->wallNow();
    motionSuspended = false;
    if (problem != ProblemReason::none) {
        log->info("Movement is confirmed again; the problem is cleared.");
        problem = ProblemReason::none;
    }
}

void ActivityEngine::reportAccessMissing() {
    if (problem != ProblemReason::accessibilityMissing)
        log->warn(accessMissingLine);
    problem = ProblemReason::accessibilityMissing;
    pending.reset();
    misses = 0;
}

void ActivityEngine::inputResult(bool ok, const std::string& kind, const std::string& failure) {
    if (ok) {
        inputFailureLogged.erase(kind);
        return;
    }
    if (inputFailureLogged.insert(kind).second)
        log->warn(failure + furtherCasesNote);
}

void ActivityEngine::verboseInfo(const std::string& message) {
    if (verbose)
        log->info(message);
}

// Visible movement

bool ActivityEngine::startByHand() {
    if (!started || !settings.enabled || locked || motion || !settings.cursorMovement ||
        problem != ProblemReason::none || motionSuspended || pending || !os.access->isGranted())
        return false;
    auto position = os.cursor->position();
    if (!position || !os.cursor->safeArea(*position) || os.cursor->isFullScreenContent(*position))
        return false;
    double now = os.clock->now();
    manualStartAt = now + timing.manualStartDelay;
    // Published as motionStartsAt, so the interface can count down.
    manualStartWall = os.clock->wallNow().addingSeconds(timing.manualStartDelay);
    verboseInfo("Started by hand: the cursor moves in " + PulseMath::format(timing.manualStartDelay) + ".");
    publish();
    return true;
}

bool ActivityEngine::startMotion(double now) {
    auto position = os.cursor->position();
    if (!position)
        return false;
    auto area = os.cursor->safeArea(*position);
    if (!area || os.cursor->isFullScreenContent(*position))
        return false;
    bool guarded = os.motionGuard->begin();
    if (guarded) {
        guardFailureLogged = false;
    } else if (!guardFailureLogged) {
        guardFailureLogged = true;
        log->warn("macOS refused to watch the mouse during the movement: any touch ends it, clicks reach the "
                  "apps, nothing is scrolled.");
    }
    // Without the guard the owner's wheel could not be told from ours, so an unguarded session never
    // scrolls.
    HumanMotionPlanner::ScrollRule rule = [guarded, cursor = os.cursor](ScreenPoint point) {
        return guarded && cursor->canScroll(point);
    };
    auto planner = std::make_shared<HumanMotionPlanner>(
        *area, *position, motionSeed(pulseCount, os.clock->wallNow()), std::move(rule));
    MotionSession session;
    session.step = planner->next();
    session.planner = std::move(planner);
    session.stepStartedAt = now;
    session.startedAt = now;
    session.trail = {*position};
    session.lastPostedAt = now;
    session.nextCheckAt = now + timing.pulseInterval;
    session.nextFullScreenCheckAt = now + timing.fullScreenRecheck;
    session.guarded = guarded;
    motion = std::move(session);
    verboseInfo("Visible movement started at " + position->description() + ".");
    // Nothing is posted yet: the first frame comes with the next tick.
    return true;
}

double ActivityEngine::motionTick(double now, double lastInputAt) {
    if (!motion)
        return timing.pollInterval;
    if (!os.access->isGranted()) {
        reportAccessMissing();
        endMotion(false, now);
        return timing.pollInterval;
    }
    // Every way out below ends the session, which drops this reference; each returns at once.
    MotionSession& session = *motion;
    auto cursor = os.cursor->position();

    if (!session.guarded && cursor && !OwnerDetection::cursorIsOurs(*cursor, session.trail) &&
        lastInputAt < session.startedAt - appliedSlack) {
        // The system saw no input at all since the start, so the cursor is elsewhere because our moves
        // never reached it.
        suspendMotion("macOS did not apply the visible movement; back to pulses and their self-check.");
        return timing.pollInterval;
    }
    if (auto reason = ownerReason(session, cursor, now)) {
        verboseInfo(*reason + ".");
        endMotion(true, now);
        return timing.pollInterval;
    }
    if (now >= session.nextFullScreenCheckAt) {
        session.nextFullScreenCheckAt = now + timing.fullScreenRecheck;
        if (cursor && os.cursor->isFullScreenContent(*cursor)) {
            // Not a suspension: the next idle step tries again and refuses while the content stays.
            verboseInfo("Full-screen content: visible movement stops, invisible pulses go on.");
            endMotion(false, now);
            return timing.pollInterval;
        }
    }

    // The self-check proves that the system still registers the moves: the input it last saw must be
    // no older than a second before a move posted shortly before the check began.
    if (!session.verifySentAt) {
        if (now >= session.nextCheckAt && now - session.lastPostedAt < recentPostAge) {
            session.verifySentAt = session.lastPostedAt;
            session.verifyAt = now + timing.lateVerifyDelay;
        }
    } else if (now >= session.verifyAt) {
        double limit = *session.verifySentAt - movementCheckSlack;
        session.verifySentAt.reset();
        session.nextCheckAt = now + timing.pulseInterval;
        bool confirmed = lastInputAt >= limit;
        verboseInfo(std::string("Visible movement check: ") + (confirmed ? "confirmed" : "not confirmed") +
                    " (" + os.idle->detail() + ").");
        if (confirmed) {
            misses = 0;
            motionFallbackLogged = false;
            confirm();
        } else if (++misses >= 2) {
            suspendMotion(
                "macOS did not register the visible movement; back to pulses and their self-check.");
            return timing.pollInterval;
        }
    }

    double elapsed = now - session.stepStartedAt;
    double duration = session.step.duration;
    double pause = session.step.pause;
    double delay = timing.motionFrame;
    if (elapsed < duration) {
        post(session.step.position(elapsed), session, now);
        scroll(session, elapsed);
    } else if (elapsed < duration + pause) {
        if (!session.stepLanded) {
            session.stepLanded = true;
            post(session.step.to, session, now);
            scroll(session, duration);
        }
        // The owner is still watched ten times a second during long rests.
        delay = std::fmin(std::fmax(duration + pause - elapsed, shortestDelay), timing.motionPausePoll);
    } else {
        // The owner moved the cursor a little without taking it back: go on from where it is.
        if (session.guarded && cursor && !OwnerDetection::cursorIsOurs(*cursor, session.trail))
            session.planner->continueFrom(*cursor);
        session.step = session.planner->next();
        session.stepStartedAt = now;
        session.stepLanded = false;
        session.scrolled = 0;
        verboseInfo("Visible movement: " + std::string(toText(session.step.kind)) + ", " +
                    ms(session.step.duration) + " ms, pause " + ms(session.step.pause) + " ms.");
        post(session.step.position(0), session, now);
    }
    if (session.failedPosts >= 2) {
        suspendMotion("macOS could not create the movement events; back to pulses and their self-check.");
        return timing.pollInterval;
    }
    return delay;
}

std::optional<std::string> ActivityEngine::ownerReason(MotionSession& session,
                                                       std::optional<ScreenPoint> actual, double now) {
    double since = now - session.startedAt;
    if (!session.guarded) {
        if (actual && !OwnerDetection::cursorIsOurs(*actual, session.trail))
            return "Cursor is at " + actual->description() + ", the movement put it at " +
                   (session.trail.empty() ? std::string("unknown") : session.trail.back().description());
        if (auto age = os.idle->nonMoveInputAge(); age && *age < since)
            return "A key, click or scroll arrived during the movement";
        return std::nullopt;
    }
    OwnerSignals signals = os.motionGuard->drain();
    if (signals.clicked)
        return "A click took the cursor back and reached nothing"; // the guard swallowed that click
    if (signals.wheel)
        return "The wheel took the cursor back";
    if (auto age = os.idle->keyInputAge(); age && *age < since)
        return "A key took the cursor back";
    if (settings.cursorExit == CursorExit::move) {
        if (session.moveGate.add(signals.travel, now))
            return "A deliberate move took the cursor back";
        return std::nullopt;
    }
    // A move alone never ends the session when a click is the way out; it shows how to get the cursor back.
    if (signals.travel >= leastTravelForHint && onCursorHint)
        onCursorHint();
    return std::nullopt;
}

void ActivityEngine::post(ScreenPoint point, MotionSession& session, double now) {
    if (!os.input->sendMouseMove(point)) {
        inputResult(false, "mouse", "macOS could not create the movement events.");
        session.failedPosts += 1;
        return;
    }
    session.failedPosts = 0;
    inputResult(true, "mouse", {});
    session.trail.push_back(point);
    if (session.trail.size() > trailLength)
        session.trail.erase(session.trail.begin());
    session.lastPostedAt = now;
    lastSentAt = now; // so the owner-input test discounts the move
}

void ActivityEngine::scroll(MotionSession& session, double elapsed) {
    const MotionStep& step = session.step;
    if (step.scrollBy == 0)
        return;
    // Whole wheel amounts that follow the step's easing and never run past its own amount.
    double amount = std::trunc(step.scrollBy * step.progress(elapsed) - session.scrolled);
    if (amount == 0)
        return;
    if (!os.input->sendScroll(amount)) {
        // Not counted as a failed post; the amount is tried again with the next frame.
        inputResult(false, "scroll", "macOS could not create the scroll events.");
        return;
    }
    inputResult(true, "scroll", {});
    session.scrolled += amount;
}

void ActivityEngine::endMotion(bool ownerTookOver, double now) {
    clearMotion();
    lastPulseAt.reset();
    if (!ownerTookOver) {
        verboseInfo("Visible movement stopped.");
        return;
    }
    // The owner's idle time counts from now, so neither movement nor pulses come back before the full
    // threshold.
    lastOwnerInputAt = now;
    idleReached = false;
    misses = 0;
    verboseInfo("The owner took over: waiting for " + PulseMath::format(settings.idleThreshold) +
                " without input.");
}

void ActivityEngine::suspendMotion(const std::string& message) {
    if (!motionFallbackLogged)
        log->warn(message);
    motionFallbackLogged = true;
    motionSuspended = true;
    clearMotion();
    lastPulseAt.reset(); // a pulse follows as soon as the owner is idle
    verboseInfo("Visible movement stopped.");
}

void ActivityEngine::clearMotion() {
    manualStartAt.reset();
    manualStartWall.reset();
    if (!motion)
        return;
    motion.reset();
    os.motionGuard->end();
    if (onMotionEnded)
        onMotionEnded();
}

} // namespace quorvel
