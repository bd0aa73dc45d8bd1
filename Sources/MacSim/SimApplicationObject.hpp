#pragma once

#include <memory>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimSharedApplication.hpp"

namespace macsim {

/// What the application object tells its delegate around the main loop.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    /// The main loop runs; the first thing it does.
    virtual void applicationDidFinishLaunching() {}
    /// The application is about to end.
    virtual void applicationWillTerminate() {}
    /// The owner opened the running application again; false keeps the platform's own handling out.
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) { return hasVisibleWindows; }
};

/// The process's application object: its delegate, its activation and its main loop, which runs
/// until the application is asked to terminate. Main thread only.
class SimApplicationObject {
public:
    /// `shared` is the activation state that code before the application object already used.
    SimApplicationObject(std::shared_ptr<dispatch::RunLoop> mainLoop,
                         std::shared_ptr<SimSharedApplication> shared);

    /// The delegate is held weakly, as the platform holds it; its owner keeps it alive.
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate);
    void setActivationPolicy(SimSharedApplication::ActivationPolicy policy);
    SimSharedApplication::ActivationPolicy activationPolicy() const;
    void activate(bool ignoringOtherApps);
    bool isActive() const;

    /// Finishes launching on the main loop's first turn and runs the loop until `terminate()`; then
    /// returns, and the process ends.
    void run();
    /// The delegate hears that the application ends, then the main loop stops. Only the first request
    /// counts. Safe to call from the delegate's own calls.
    void terminate();
    bool isTerminating() const { return terminating; }
    /// The owner opens the running application again from the Finder or the Dock. True when the
    /// platform would do its own reopen handling.
    bool reopen(bool hasVisibleWindows);

private:
    std::shared_ptr<ApplicationDelegate> currentDelegate() const { return delegate.lock(); }

    std::shared_ptr<dispatch::RunLoop> loop;
    std::shared_ptr<SimSharedApplication> shared;
    std::weak_ptr<ApplicationDelegate> delegate;
    bool terminating = false;
};

} // namespace macsim
