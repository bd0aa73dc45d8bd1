/*
 * Runs the application object on a main run loop. Activation calls forward to a shared state that
 * may already have been used before this object existed, and launching, ending and reopening run
 * on the main thread, where they reach the weakly held delegate only while its owner keeps it
 * alive.
 */
#include "MacSim/SimApplicationObject.hpp"

namespace macsim {

SimApplicationObject::SimApplicationObject(std::shared_ptr<dispatch::RunLoop> mainLoop,
                                           std::shared_ptr<SimSharedApplication> shared)
    : loop(std::move(mainLoop)),
      shared(shared ? std::move(shared) : std::make_shared<SimSharedApplication>()) {}

void SimApplicationObject::setDelegate(std::weak_ptr<ApplicationDelegate> newDelegate) {
    delegate = std::move(newDelegate);
}

void SimApplicationObject::setActivationPolicy(SimSharedApplication::ActivationPolicy policy) {
    shared->setActivationPolicy(policy);
}

SimSharedApplication::ActivationPolicy SimApplicationObject::activationPolicy() const {
    return shared->activationPolicy();
}

void SimApplicationObject::activate(bool ignoringOtherApps) {
    shared->activate(ignoringOtherApps);
}

bool SimApplicationObject::isActive() const {
    return shared->isActive();
}

void SimApplicationObject::run() {
    loop->assertMainThread();
    if (terminating)
        return;
    // Launching waits for the loop's first turn; a terminate that comes earlier turns the posted
    // work into nothing.
    loop->post([this] {
        if (terminating)
            return;
        if (auto target = currentDelegate())
            target->applicationDidFinishLaunching();
    });
    loop->run();
}

void SimApplicationObject::terminate() {
    loop->assertMainThread();
    if (terminating)
        return;
    // Marked first, so a nested terminate from the delegate does nothing.
    terminating = true;
    if (auto target = currentDelegate())
        target->applicationWillTerminate();
    loop->stop();
}

bool SimApplicationObject::reopen(bool hasVisibleWindows) {
    loop->assertMainThread();
    auto target = currentDelegate();
    // No delegate means true: the platform handles the reopen itself.
    return target ? target->applicationShouldHandleReopen(hasVisibleWindows) : true;
}

} // namespace macsim
