#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/Platform/MacSessionState.hpp"
#include "QuorvelCore/Activity/ActivityEngine.hpp"
#include "QuorvelCore/Activity/EngineState.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// Drives the activity engine on the main thread: one step at every re-arm, then a one-shot timer for
/// the delay the step asks for. System notices (screen lock and unlock, wake, session switches) reach
/// the engine at once and re-arm it. Timer and observers hold the host weakly.
class EngineHost : public std::enable_shared_from_this<EngineHost> {
public:
    static constexpr const char* screenLockedNotice = "com.apple.screenIsLocked";
    static constexpr const char* screenUnlockedNotice = "com.apple.screenIsUnlocked";
    static constexpr const char* didWakeNotice = "NSWorkspaceDidWakeNotification";
    static constexpr const char* sessionResignedNotice = "NSWorkspaceSessionDidResignActiveNotification";
    static constexpr const char* sessionActiveNotice = "NSWorkspaceSessionDidBecomeActiveNotification";

    /// `system` gives the notification centres and the session that the host asks on unlock.
    EngineHost(std::shared_ptr<ActivityEngine> engine, std::shared_ptr<FileLog> log,
               std::shared_ptr<dispatch::RunLoop> mainLoop, const macsim::SimEngineWorld& system);
    /// Leaves no observation behind that could reach a host that is gone.
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    /// Registers the observations, starts the engine and runs the first step.
    void start(const EngineSettings& settings);
    /// Runs one engine step now and schedules the next; the pending wake-up is replaced, never doubled.
    void rearm();
    /// Removes the observations, cancels the timer and stops the engine.
    void stop();

    void screenLocked();
    /// Asks the session again rather than trusting the notice; an unreadable session counts as unlocked.
    void screenUnlocked();

private:
    void observe(const std::shared_ptr<macsim::SimNotificationCenter>& center, const char* name,
                 std::function<void(EngineHost&)> handler);
    void stopObserving();

    std::shared_ptr<ActivityEngine> engine;
    std::shared_ptr<FileLog> log;
    dispatch::Timer timer;
    std::vector<
        std::pair<std::shared_ptr<macsim::SimNotificationCenter>, macsim::SimNotificationCenter::Token>>
        observers;
    std::shared_ptr<dispatch::RunLoop> mainLoop;
    std::shared_ptr<macsim::SimNotificationCenter> distributedCenter;
    std::shared_ptr<macsim::SimNotificationCenter> workspaceCenter;
    MacSessionState session;
};

} // namespace quorvel
