#include "Quorvel/Platform/EngineHost.hpp"

#include <algorithm>

namespace quorvel {

EngineHost::EngineHost(std::shared_ptr<ActivityEngine> engine, std::shared_ptr<FileLog> log,
                       std::shared_ptr<dispatch::RunLoop> mainLoop, const macsim::SimEngineWorld& system)
    : engine(std::move(engine)), log(std::move(log)), mainLoop(std::move(mainLoop)),
      distributedCenter(system.distributedNotifications), workspaceCenter(system.workspaceNotifications),
      session(system.session) {}

EngineHost::~EngineHost() {
    stopObserving();
}

void EngineHost::start(const EngineSettings& settings) {
    mainLoop->assertMainThread();
    std::weak_ptr<EngineHost> weakSelf = weak_from_this();
    // Delivered at once, so the lock notices arrive while the application is inactive too.
    distributedCenter->addObserver(
        this,
        [weakSelf](const macsim::SimNotification&) {
            if (auto self = weakSelf.lock())
                self->screenLocked();
        },
        screenLockedNotice, std::nullopt, macsim::SuspensionBehavior::deliverImmediately);
    distributedCenter->addObserver(
        this,
        [weakSelf](const macsim::SimNotification&) {
            if (auto self = weakSelf.lock())
                self->screenUnlocked();
        },
        screenUnlockedNotice, std::nullopt, macsim::SuspensionBehavior::deliverImmediately);

    observe(workspaceCenter, didWakeNotice, [](EngineHost& host) {
        host.engine->systemDidWake();
        host.rearm();
    });
    // Fast user switching: another session took the screen.
    observe(workspaceCenter, sessionResignedNotice, [](EngineHost& host) {
        host.engine->screenLockChanged(true);
        host.rearm();
    });
    observe(workspaceCenter, sessionActiveNotice, [](EngineHost& host) {
        host.engine->screenLockChanged(host.session.isLocked().value_or(false));
        host.rearm();
    });

    engine->start(settings);
    rearm();
}

void EngineHost::observe(const std::shared_ptr<macsim::SimNotificationCenter>& center, const char* name,
                         std::function<void(EngineHost&)> handler) {
    std::weak_ptr<EngineHost> weakSelf = weak_from_this();
    auto token = center->addObserver(
        name, std::nullopt, [weakSelf, handler = std::move(handler)](const macsim::SimNotification&) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            self->mainLoop->assertMainThread();
            handler(*self);
        });
    observers.emplace_back(center, token);
}

void EngineHost::rearm() {
    mainLoop->assertMainThread();
    // The pending wake-up is off while the step runs, so no step runs inside another; then the same
    // timer is armed again, so a step makes and destroys no timer.
    timer.disarm();
    double delay = engine->tick();
    // A tenth of the delay, at most 20 ms: the system may coalesce wake-ups without disturbing the
    // 1/60 s movement frames.
    double tolerance = std::min(delay / 10, 0.02);
    if (mainLoop->reschedule(timer, delay, tolerance))
        return;
    std::weak_ptr<EngineHost> weakSelf = weak_from_this();
    timer = mainLoop->makeReusableTimer([weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->mainLoop->assertMainThread();
            self->rearm();
        }
    });
    mainLoop->reschedule(timer, delay, tolerance);
}

void EngineHost::stop() {
    mainLoop->assertMainThread();
    distributedCenter->removeObserver(this);
    timer.invalidate();
    stopObserving();
    engine->stop();
}

void EngineHost::stopObserving() {
    distributedCenter->removeObserver(this);
    for (auto& [center, token] : observers)
        center->removeObserver(token);
    observers.clear();
}

void EngineHost::screenLocked() {
    mainLoop->assertMainThread();
    engine->screenLockChanged(true);
    rearm();
}

void EngineHost::screenUnlocked() {
    mainLoop->assertMainThread();
    engine->screenLockChanged(session.isLocked().value_or(false));
    rearm();
}

} // namespace quorvel
