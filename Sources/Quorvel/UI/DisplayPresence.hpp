#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/App/Published.hpp"
#include "Quorvel/Platform/MacSessionState.hpp"

namespace quorvel {

/// Whether anybody can see the screens: the displays' sleep and the session's lock, followed through
/// the workspace's and the distributed notifications. Every assignment is announced, also an equal
/// one; readers filter repeats. Main thread only.
class DisplayPresence : public std::enable_shared_from_this<DisplayPresence> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr const char* screensDidSleepNotice = "NSWorkspaceScreensDidSleepNotification";
    static constexpr const char* screensDidWakeNotice = "NSWorkspaceScreensDidWakeNotification";

    /// Reads the main display's sleep and the session's lock (unknown counts as unlocked) and starts
    /// observing the world's notification centres.
    static std::shared_ptr<DisplayPresence> make(const macsim::SimEngineWorld& world);
    DisplayPresence(Private, const macsim::SimEngineWorld& world);
    /// Leaves no observation behind.
    ~DisplayPresence();
    DisplayPresence(const DisplayPresence&) = delete;
    DisplayPresence& operator=(const DisplayPresence&) = delete;

    /// The process's presence, over the Mac the application runs on; none until it is set.
    static const std::shared_ptr<DisplayPresence>& shared();
    /// The application sets it once at start-up; a test may set one over its own world.
    static void setShared(std::shared_ptr<DisplayPresence> presence);

    /// One call for each assignment to either field, after the value is stored.
    [[nodiscard]] Subscription subscribe(std::function<void()> changed);

    void screensDidSleep();
    void screensDidWake();
    void sessionDidResignActive();
    void sessionDidBecomeActive();
    void screenLocked();
    /// Asks the session rather than trusting the notice.
    void screenUnlocked();

    Published<bool> displaysAsleep;
    Published<bool> locked;

private:
    void start();
    bool sessionIsLocked();

    std::shared_ptr<macsim::SimNotificationCenter> workspace;
    std::shared_ptr<macsim::SimNotificationCenter> distributed;
    std::vector<macsim::SimNotificationCenter::Token> observers;
    MacSessionState session;
};

} // namespace quorvel
