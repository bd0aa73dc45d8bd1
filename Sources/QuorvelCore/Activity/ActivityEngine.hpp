#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuorvelCore/Activity/EngineState.hpp"
#include "QuorvelCore/Activity/EngineTiming.hpp"
#include "QuorvelCore/Activity/HumanMotionPlanner.hpp"
#include "QuorvelCore/Activity/MotionStep.hpp"
#include "QuorvelCore/Activity/MoveGate.hpp"
#include "QuorvelCore/Activity/Platform.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// Keeps the Mac awake and its owner from showing as away: a state machine that never waits or
/// starts a timer. Its host calls every operation on the main thread, ticks once right after each
/// of them, and waits as long as the tick says before the next one.
class ActivityEngine final {
public:
    /// Starts nothing and calls no platform object.
    ActivityEngine(EnginePlatform platform, EngineTiming timing, std::shared_ptr<FileLog> log);
    ActivityEngine(const ActivityEngine&) = delete;
    ActivityEngine& operator=(const ActivityEngine&) = delete;

    void start(const EngineSettings& settings);
    /// Drops checks and movement and releases the keep-awake request; publishes nothing.
    void stop();
    void apply(const EngineSettings& settings);
    /// true = locked.
    void screenLockChanged(bool locked);
    void systemDidWake();
    /// The owner's "Check again": a pulse and its check at once.
    void checkNow();
    /// Schedules visible movement to begin after the manual start delay, whether or not the owner is
    /// idle; false = refused.
    bool startByHand();
    /// One step of work; returns the seconds until the next tick, 0.01 to the poll interval.
    double tick();

    /// The last published snapshot.
    const EngineSnapshot& state() const { return published; }

    /// Called synchronously with every new snapshot.
    std::function<void(const EngineSnapshot&)> onStateChange;
    /// Show the hint that a click takes the cursor back.
    std::function<void()> onCursorHint;
    /// A visible-movement session ended (hide the hint).
    std::function<void()> onMotionEnded;

private:
    enum class PulseKind { mouse, key };

    /// The one outstanding pulse check.
    struct PendingCheck {
        PulseKind kind = PulseKind::mouse;
        double sentAt = 0;
        double verifyAt = 0;
        double idleBefore = 0; // system idle time just before the pulse
        bool sent = false;
        double direction = 0; // +1 or -1 for a nudge, 0 for a Shift tap
        std::optional<ScreenPoint> cursorBefore;
        bool secondLook = false;
    };

    /// One running visible-movement session.
    struct MotionSession {
        std::shared_ptr<HumanMotionPlanner> planner; // made for this session alone
        MotionStep step;                             // the step being played
        double stepStartedAt = 0;
        double startedAt = 0;
        std::vector<ScreenPoint> trail;     // the start point and the last posts, oldest first; at most 4
        double lastPostedAt = 0;            // the last cursor move that was posted
        double nextCheckAt = 0;             // from when the next self-check may start
        std::optional<double> verifySentAt; // the post under check while a self-check runs
        double verifyAt = 0;                // when the running self-check is judged
        double nextFullScreenCheckAt = 0;
        bool guarded = false;         // the motion guard accepted begin()
        std::int64_t failedPosts = 0; // cursor moves that failed in a row
        MoveGate moveGate;            // the owner's recent travel, for the "move" way out
        bool stepLanded = false;      // the step's end point is posted and its pause has begun
        double scrolled = 0;          // wheel amount sent during the current step
    };

    std::optional<bool> readLock();
    void setLocked(bool isLocked, double now);
    void rereadLock(double now);
    void resetChecks();
    std::string describe(const EngineSettings& value) const;
    void updateKeepAwake(double now);
    void publish();
    double step(double now);
    void trackOwnerInput(double now, double lastInputAt);
    void sendNudge(double now, double idleBefore);
    void verify(const PendingCheck& check, double now, double idle, double lastInputAt);
    void diagnose();
    void confirm();
    void reportAccessMissing();
    void inputResult(bool ok, const std::string& kind, const std::string& failure);
    void verboseInfo(const std::string& message);

    // Visible movement.
    bool startMotion(double now);
    double motionTick(double now, double lastInputAt);
    std::optional<std::string> ownerReason(MotionSession& session, std::optional<ScreenPoint> actual,
                                           double now);
    void post(ScreenPoint point, MotionSession& session, double now);
    void scroll(MotionSession& session, double elapsed);
    void endMotion(bool ownerTookOver, double now);
    void suspendMotion(const std::string& message);
    void clearMotion();

    EnginePlatform os;
    EngineTiming timing;
    std::shared_ptr<FileLog> log;
    bool verbose = timing.idleThresholdOverride.has_value();
    EngineSettings settings{false, true, 120, false, CursorExit::click};
    bool started = false;
    bool locked = false;
    double nextLockCheckAt = 0;
    bool idleReached = false;
    double lastOwnerInputAt = 0;
    std::optional<double> lastSentAt;
    std::optional<double> lastPulseAt;
    std::optional<PendingCheck> pending;
    std::optional<MotionSession> motion;
    bool motionSuspended = false;
    std::optional<double> manualStartAt;
    std::optional<Date> manualStartWall;
    bool guardFailureLogged = false;
    bool motionFallbackLogged = false;
    std::int64_t misses = 0;
    std::int64_t pulseCount = 0;
    ProblemReason problem = ProblemReason::none;
    bool checking = false;
    bool idleUnreadable = false;
    bool lockUnreadable = false;
    std::set<std::string> inputFailureLogged;
    bool keepAwakeHeld = false;
    bool keepAwakeDisplay = false;
    bool keepAwakeFailed = false;
    double keepAwakeRetryAt = 0;
    std::optional<Date> activeSince;
    std::optional<Date> lastConfirmedPulse;
    EngineSnapshot published = EngineSnapshot::initial();
};

} // namespace quorvel
