#pragma once

#include <memory>

#include "Dispatch/RunLoop.hpp"
#include "Dispatch/Timer.hpp"
#include "QuorvelCore/Activity/ActivityEngine.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// Drives the activity engine on the main run loop: one step at every re-arm, then a one-shot timer
/// for the delay the step asked for. Main thread only.
///
/// This host forwards no system notices yet; screen lock, wake and session switches join it with
/// the Mac's notification centres.
class EngineHost : public std::enable_shared_from_this<EngineHost> {
public:
    EngineHost(std::shared_ptr<ActivityEngine> engine, std::shared_ptr<FileLog> log,
               std::shared_ptr<dispatch::RunLoop> mainLoop);
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    ActivityEngine& engine() const { return *driven; }

    /// Starts the engine with the settings and runs the first step.
    void start(const EngineSettings& settings);
    /// Runs one step now and schedules the next one; the pending timer is replaced.
    void rearm();
    /// Cancels the timer and stops the engine.
    void stop();

    /// The pending wake-up, for tests; invalid before the first re-arm and after stop().
    const dispatch::Timer& pendingTimer() const { return timer; }

private:
    std::shared_ptr<ActivityEngine> driven;
    std::shared_ptr<FileLog> log;
    std::shared_ptr<dispatch::RunLoop> mainLoop;
    dispatch::Timer timer;
};

} // namespace quorvel
