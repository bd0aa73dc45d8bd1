#include "QuorvelCore/Lid/LidController.hpp"

#include <utility>

namespace quorvel {

LidController::LidController(Private, std::shared_ptr<LidWorker> worker, ReadFlag readFlag)
    : worker(std::move(worker)), readFlag(std::move(readFlag)) {}

std::shared_ptr<LidController> LidController::create(std::shared_ptr<LidWorker> worker, ReadFlag readFlag) {
    auto controller = std::make_shared<LidController>(Private{}, std::move(worker), std::move(readFlag));
    std::weak_ptr<LidController> weakController = controller;
    controller->worker->onSnapshot = [weakController](const LidWorker::Snapshot& snapshot) {
        if (auto self = weakController.lock())
            self->apply(snapshot);
    };
    return controller;
}

bool LidController::offByOther() const {
    if (on || isStarting || pendingRestore || !readFlag)
        return false;
    return readFlag().value_or(false);
}

void LidController::recoverAtLaunch(std::function<void()> then) {
    worker->run([](LidMode& mode) { mode.recoverAtLaunch(); },
                [then = std::move(then)] {
                    if (then)
                        then();
                });
}

void LidController::start(std::int64_t hours, std::int64_t batteryFloor, bool dim, Date now,
                          std::optional<std::optional<Date>> endsAt, std::function<bool()> stillWanted) {
    // A start during an owner stop in flight is accepted even while lid mode still shows on.
    if (!isStopping && (isStarting || on))
        return;
    std::int64_t number = ++startNumber;
    isStarting = true;
    isStopping = false;
    changed();
    worker->run(
        [hours, batteryFloor, dim, now, endsAt](LidMode& mode) {
            mode.setDimDisplay(dim);
            return mode.start(hours, batteryFloor, now, endsAt);
        },
        [weakSelf = weak_from_this(), number,
         stillWanted = std::move(stillWanted)](const std::optional<LidStartRefusal>& refusal) {
            if (auto self = weakSelf.lock())
                self->startFinished(number, refusal, stillWanted);
        });
}

void LidController::startFinished(std::int64_t number, const std::optional<LidStartRefusal>& refusal,
                                  const std::function<bool()>& stillWanted) {
    if (number != startNumber)
        return;
    isStarting = false;
    changed();
    if (refusal) {
        notify(LidNotice::refused(*refusal));
        return;
    }
    // The snapshot of this start was applied before this completion, so a stop here sees lid mode on.
    if (stillWanted && !stillWanted())
        stop(LidStopReason::owner);
}

void LidController::stop(LidStopReason reason) {
    if (reason != LidStopReason::owner || !(on || isStarting) || isStopping) {
        worker->run([reason](LidMode& mode) { mode.stop(reason); });
        return;
    }
    std::int64_t number = ++stopNumber;
    isStopping = true;
    changed();
    worker->run([](LidMode& mode) { mode.stop(LidStopReason::owner); },
                [weakSelf = weak_from_this(), number] {
                    if (auto self = weakSelf.lock())
                        self->ownerStopFinished(number);
                });
}

void LidController::ownerStopFinished(std::int64_t number) {
    if (number != stopNumber || !isStopping)
        return;
    isStopping = false;
    changed();
}

void LidController::pause() {
    if (on || isStarting)
        stop(LidStopReason::owner);
}

void LidController::stop(std::function<void()> then) {
    worker->run([](LidMode& mode) { mode.stop(LidStopReason::owner); },
                [then = std::move(then)] {
                    if (then)
                        then();
                });
}

void LidController::quit() {
    worker->runAndWait([](LidMode& mode) { mode.stop(LidStopReason::quit); });
}

void LidController::setTimer(std::int64_t hours, Date now) {
    worker->run([hours, now](LidMode& mode) { mode.setTimer(hours, now); });
}

void LidController::setBatteryFloor(std::int64_t value) {
    worker->run([value](LidMode& mode) { mode.setBatteryFloor(value); });
}

void LidController::setDim(bool value) {
    worker->run([value](LidMode& mode) { mode.setDimDisplay(value); });
}

void LidController::tick(Date now) {
    if (tickInFlight->exchange(true))
        return;
    worker->run([inFlight = tickInFlight, now](LidMode& mode) {
        mode.tick(now);
        inFlight->store(false);
    });
}

void LidController::apply(const LidWorker::Snapshot& snapshot) {
    bool oldGuardMissing = missingGuard;
    bool oldRestorePending = pendingRestore;
    std::optional<LidEnd> oldEnd = end;

    on = snapshot.state.isOn;
    timerEnd = on ? snapshot.state.until : std::nullopt;
    pendingRestore = snapshot.restorePending;
    missingGuard = snapshot.guardMissing;
    end = snapshot.lastEnd;
    changed();

    bool reportedEndWithSleepOff = false;
    if (snapshot.lastEnd && snapshot.lastEnd != oldEnd) {
        reportedEndWithSleepOff = !snapshot.lastEnd->sleepBackOn;
        notify(LidNotice::endedByItself(*snapshot.lastEnd));
    }
    if (snapshot.lastStop == LidStopReason::failed) {
        // An end saying that sleep is not back on already tells the owner.
        if (!reportedEndWithSleepOff)
            notify(LidNotice::ended(LidStopReason::failed));
    } else if (on && missingGuard && !oldGuardMissing) {
        notify(LidNotice::guardMissing());
    } else if (oldRestorePending && !pendingRestore) {
        notify(LidNotice::restoreOver());
    }
}

void LidController::changed() {
    if (onChange)
        onChange();
}

void LidController::notify(const LidNotice& notice) {
    if (onNotice)
        onNotice(notice);
}

} // namespace quorvel
