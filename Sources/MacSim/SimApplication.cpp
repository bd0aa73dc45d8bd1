/*
 * Drives the application around a main run loop and shared activation state: activation calls pass
 * straight to the shared object, while run, terminate and reopen must be on the main thread and
 * reach the weakly held delegate only while it is alive.
 */
#include "MacSim/SimApplication.hpp"

namespace macsim {

SimApplication::SimApplication(std::shared_ptr<dispatch::RunLoop> mainLoop,
                               std::shared_ptr<SimSharedApplication> shared)
    : loop(std::move(mainLoop)),
      shared(shared ? std::move(shared) : std::make_shared<SimSharedApplication>()) {}

void SimApplication::setDelegate(std::weak_ptr<ApplicationDelegate> newDelegate) {
    delegate = std::move(newDelegate);
}

void SimApplication::setActivationPolicy(SimSharedApplication::ActivationPolicy policy) {
    shared->setActivationPolicy(policy);
}

SimSharedApplication::ActivationPolicy SimApplication::activationPolicy() const {
    return shared->activationPolicy();
}

void SimApplication::activate(bool ignoringOtherApps) {
    shared->activate(ignoringOtherApps);
}

bool SimApplication::isActive() const {
    return shared->isActive();
}

void SimApplication::run() {
    loop->assertMainThread();
    if (terminating)
        return;
    // Posted before the loop runs, so launching is the loop's first turn; a terminate before that
    // turn skips it.
    loop->post([this] {
        if (terminating)
            return;
        if (auto target = currentDelegate())
            target->applicationDidFinishLaunching();
    });
    loop->run();
}

void SimApplication::terminate() {
    loop->assertMainThread();
    if (terminating)
        return;
    // Set before the delegate hears of it, so a terminate from inside applicationWillTerminate
    // returns at once.
    terminating = true;
    if (auto target = currentDelegate())
        target->applicationWillTerminate();
    loop->stop();
}

bool SimApplication::reopen(bool hasVisibleWindows) {
    loop->assertMainThread();
    auto target = currentDelegate();
    // With no live delegate the platform's own reopen handling goes ahead.
    return target ? target->applicationShouldHandleReopen(hasVisibleWindows) : true;
}

} // namespace macsim
