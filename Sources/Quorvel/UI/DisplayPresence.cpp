/*
 * Tracks two flags, displays asleep and session locked, from workspace and distributed
 * notifications, and lets callers subscribe to changes of either flag. make constructs the object
 * and then calls start, which registers the observers. A process-wide instance lives in a
 * function-local static, read through shared() and replaced through setShared(). The destructor
 * removes every observer.
 */
#include "Quorvel/UI/DisplayPresence.hpp"

#include <utility>

#include "Quorvel/Platform/EngineHost.hpp"

namespace quorvel {

namespace {

std::shared_ptr<DisplayPresence>& sharedPresence() {
    // Empty until setShared is called.
    static std::shared_ptr<DisplayPresence> presence;
    return presence;
}

} // namespace

std::shared_ptr<DisplayPresence> DisplayPresence::make(const macsim::SimEngineWorld& world) {
    auto presence = std::make_shared<DisplayPresence>(Private{}, world);
    // start cannot run in the constructor, because weak_from_this is empty until make_shared
    // returns.
    presence->start();
    return presence;
}

DisplayPresence::DisplayPresence(Private, const macsim::SimEngineWorld& world)
    : workspace(world.workspaceNotifications), distributed(world.distributedNotifications),
      session(world.session) {
    // The starting values come from the world, so both flags are correct before the first
    // notification arrives.
    displaysAsleep.set(world.displays->displayIsAsleep(world.displays->mainDisplayID()));
    locked.set(sessionIsLocked());
}

DisplayPresence::~DisplayPresence() {
    // Workspace observers are removed by token, and distributed ones by the `this` pointer they
    // were registered under.
    for (auto token : observers)
        workspace->removeObserver(token);
    distributed->removeObserver(this);
}

const std::shared_ptr<DisplayPresence>& DisplayPresence::shared() {
    return sharedPresence();
}

void DisplayPresence::setShared(std::shared_ptr<DisplayPresence> presence) {
    sharedPresence() = std::move(presence);
}

void DisplayPresence::start() {
    std::weak_ptr<DisplayPresence> weakSelf = weak_from_this();
    // Each observer captures weakSelf and a member pointer, so after the object is gone the
    // callbacks do nothing.
    auto observe = [this, weakSelf](const char* name, void (DisplayPresence::*effect)()) {
        observers.push_back(workspace->addObserver(name, std::nullopt, [weakSelf, effect](const auto&) {
            if (auto self = weakSelf.lock())
                ((*self).*effect)();
        }));
    };
    observe(screensDidSleepNotice, &DisplayPresence::screensDidSleep);
    observe(screensDidWakeNotice, &DisplayPresence::screensDidWake);
    observe(EngineHost::sessionResignedNotice, &DisplayPresence::sessionDidResignActive);
    observe(EngineHost::sessionActiveNotice, &DisplayPresence::sessionDidBecomeActive);

    // Delivered at once, so the lock is heard while the application is in the background too.
    auto registerFor = [this, weakSelf](const char* name, void (DisplayPresence::*effect)()) {
        // Registered under `this`, which the destructor uses to remove them.
        distributed->addObserver(
            this,
            [weakSelf, effect](const auto&) {
                if (auto self = weakSelf.lock())
                    ((*self).*effect)();
            },
            name, std::nullopt, macsim::SuspensionBehavior::deliverImmediately);
    };
    registerFor(EngineHost::screenLockedNotice, &DisplayPresence::screenLocked);
    registerFor(EngineHost::screenUnlockedNotice, &DisplayPresence::screenUnlocked);
}

Subscription DisplayPresence::subscribe(std::function<void()> changed) {
    // Both flag subscriptions share one callback, and the callback ignores the new bool. A change
    // to both flags therefore calls `changed` twice.
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto call = [shared](bool) { (*shared)(); };
    auto both = std::make_shared<std::pair<Subscription, Subscription>>(displaysAsleep.subscribe(call),
                                                                        locked.subscribe(call));
    // Cancelling the returned subscription resets both inner subscriptions.
    return Subscription([both] {
        both->first.reset();
        both->second.reset();
    });
}

void DisplayPresence::screensDidSleep() {
    displaysAsleep.set(true);
}

void DisplayPresence::screensDidWake() {
    displaysAsleep.set(false);
}

// Fast user switching away: another session has the screen.
void DisplayPresence::sessionDidResignActive() {
    // Another session holding the screen counts as locked.
    locked.set(true);
}

void DisplayPresence::sessionDidBecomeActive() {
    // Becoming active does not by itself mean unlocked, so the session's own lock state decides.
    locked.set(sessionIsLocked());
}

void DisplayPresence::screenLocked() {
    locked.set(true);
}

void DisplayPresence::screenUnlocked() {
    // Re-reads the session's lock state instead of assuming the screen is unlocked.
    locked.set(sessionIsLocked());
}

bool DisplayPresence::sessionIsLocked() {
    // An unknown state, an empty optional, counts as unlocked.
    return session.isLocked().value_or(false);
}

} // namespace quorvel
