#include <gtest/gtest.h>

#include <algorithm>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "PlatformTestSupport.hpp"
#include "Quorvel/Platform/EngineHost.hpp"
#include "Quorvel/Platform/MacMotionGuard.hpp"
#include "Quorvel/Platform/MacPlatform.hpp"
#include "Quorvel/Platform/OwnEventTag.hpp"
#include "QuorvelCore/Activity/ActivityEngine.hpp"

namespace {

using namespace quorvel;
using macsim::EventField;
using macsim::EventType;

/// The real adapters over the simulated laptop, the engine and its host, on virtual time.
struct HostFixture {
    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    macsim::SimEngineWorld world = macsim::SimEngineWorld::laptop();
    platformtest::TestLog log;
    std::shared_ptr<ActivityEngine> engine;
    std::shared_ptr<EngineHost> host;

    explicit HostFixture(EngineTiming timing = EngineTiming::forTest(120, 60)) {
        world.clock->follow([loop = loop] { return loop->now(); });
        world.input->setRecording(true);
        engine = std::make_shared<ActivityEngine>(MacPlatform::make(log.log, world, loop), timing, log.log);
        host = std::make_shared<EngineHost>(engine, log.log, loop, world);
    }

    static EngineSettings pulses() {
        EngineSettings settings;
        settings.enabled = true;
        settings.cursorMovement = false;
        settings.idleThreshold = 120;
        return settings;
    }

    std::vector<macsim::SimInput::PostedEvent> posted() const { return world.input->posted(); }
    double pendingTolerance() const {
        auto timers = loop->pendingTimers();
        EXPECT_EQ(timers.size(), 1u);
        return timers.empty() ? -1 : timers.front().tolerance;
    }
    bool logged(const std::string& line) const {
        auto lines = log.lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& candidate) {
            return candidate.find(line) != std::string::npos;
        });
    }
    std::size_t observations() const {
        std::size_t count = 0;
        for (const char* name : {EngineHost::screenLockedNotice, EngineHost::screenUnlockedNotice})
            count += world.distributedNotifications->observerCount(name);
        for (const char* name :
             {EngineHost::didWakeNotice, EngineHost::sessionResignedNotice, EngineHost::sessionActiveNotice})
            count += world.workspaceNotifications->observerCount(name);
        return count;
    }
};

TEST(EngineHost, ToleranceIsATenthOfTheDelayAtMostTwentyMilliseconds) {
    // Owner not idle yet: the tick asks for a second.
    HostFixture f;
    f.host->start(HostFixture::pulses());
    EXPECT_DOUBLE_EQ(f.pendingTolerance(), 0.02);

    // Right after a pulse: its check 0.15 s later.
    f.loop->advance(120);
    ASSERT_EQ(f.posted().size(), 2u);
    EXPECT_DOUBLE_EQ(f.pendingTolerance(), 0.015);

    // A re-arm one frame before the idle threshold is reached.
    HostFixture early;
    early.host->start(HostFixture::pulses());
    early.loop->advance(120 - 1.0 / 60);
    early.host->rearm();
    EXPECT_NEAR(early.pendingTolerance(), 1.0 / 600, 1e-9);
}

TEST(EngineHost, TenRearmsLeaveOnePendingTimer) {
    HostFixture f;
    f.host->start(HostFixture::pulses());
    for (int index = 0; index < 10; ++index)
        f.host->rearm();
    EXPECT_EQ(f.loop->pendingTimerCount(), 1u);
}

TEST(EngineHost, EveryRearmMovesTheOneWakeUpToTheStepsDelay) {
    HostFixture f;
    f.host->start(HostFixture::pulses());
    f.loop->advance(0.5);
    f.host->rearm(); // the owner is not idle long enough yet: the step asks for a second
    auto pending = f.loop->pendingTimers();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_DOUBLE_EQ(pending[0].fireTime, 1.5);

    // The wake-up keeps coming at the steps' pace, one at a time.
    f.loop->advance(3.25);
    pending = f.loop->pendingTimers();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_DOUBLE_EQ(pending[0].fireTime, 4.5);

    // After stop no wake-up remains; a rearm then ticks the stopped engine once and arms one again.
    f.host->stop();
    EXPECT_EQ(f.loop->pendingTimerCount(), 0u);
    f.host->rearm();
    EXPECT_EQ(f.loop->pendingTimerCount(), 1u);
    f.host->stop();
    EXPECT_EQ(f.loop->pendingTimerCount(), 0u);
}

TEST(EngineHost, StopRemovesEveryObserverAndTheTimerAndReleasesKeepAwake) {
    HostFixture f;
    f.host->start(HostFixture::pulses());
    EXPECT_EQ(f.observations(), 5u);
    EXPECT_EQ(f.world.power->assertions().size(), 1u);

    f.host->stop();
    EXPECT_EQ(f.observations(), 0u);
    EXPECT_EQ(f.loop->pendingTimerCount(), 0u);
    EXPECT_TRUE(f.world.power->assertions().empty());

    // Notices no longer reach the engine.
    f.world.session->setLocked(true);
    f.world.distributedNotifications->post(EngineHost::screenLockedNotice);
    f.world.workspaceNotifications->post(EngineHost::didWakeNotice);
    EXPECT_EQ(f.loop->pendingTimerCount(), 0u);

    // A later start registers each observation exactly once again.
    f.world.session->setLocked(false);
    f.host->start(HostFixture::pulses());
    EXPECT_EQ(f.observations(), 5u);
    f.host->stop();
}

TEST(EngineHost, LockNoticesAreHeardWhileTheApplicationIsInactive) {
    HostFixture f;
    f.host->start(HostFixture::pulses());
    f.world.distributedNotifications->setSuspended(true);
    f.world.session->setLocked(true);
    f.world.distributedNotifications->post(EngineHost::screenLockedNotice);
    EXPECT_EQ(f.engine->state().state, EngineState::locked);
    f.host->stop();
}

TEST(EngineHost, UnlockAndSessionNoticesAskTheSessionAgain) {
    struct Case {
        const char* name;
        bool startLocked;
        const char* notice;
        std::function<void(macsim::SimSession&)> session;
        EngineState expected;
    } cases[] = {
        {"unlock while the session still reports locked", true, EngineHost::screenUnlockedNotice,
         [](auto& s) { s.setLocked(true); }, EngineState::locked},
        {"unlock with the session unreadable", true, EngineHost::screenUnlockedNotice,
         [](auto& s) { s.setDictionary(std::nullopt); }, EngineState::active},
        {"unlock with the session unlocked", true, EngineHost::screenUnlockedNotice,
         [](auto& s) { s.setLocked(false); }, EngineState::active},
        {"session resigned while the dictionary says unlocked", false, EngineHost::sessionResignedNotice,
         [](auto& s) { s.setLocked(false); }, EngineState::locked},
        {"session active again but still locked", true, EngineHost::sessionActiveNotice,
         [](auto& s) { s.setLocked(true); }, EngineState::locked},
        {"session active again with the session unreadable", true, EngineHost::sessionActiveNotice,
         [](auto& s) { s.setDictionary(std::nullopt); }, EngineState::active},
    };
    for (const Case& c : cases) {
        HostFixture f;
        f.host->start(HostFixture::pulses());
        if (c.startLocked) {
            f.world.session->setLocked(true);
            f.world.distributedNotifications->post(EngineHost::screenLockedNotice);
            ASSERT_EQ(f.engine->state().state, EngineState::locked) << c.name;
        }
        c.session(*f.world.session);
        bool distributed = std::string(c.notice) == EngineHost::screenUnlockedNotice;
        (distributed ? *f.world.distributedNotifications : *f.world.workspaceNotifications).post(c.notice);
        EXPECT_EQ(f.engine->state().state, c.expected) << c.name;
        f.host->stop();
    }
}

TEST(EngineHost, AWakeNoticeReachesTheEngineBeforeItsTick) {
    HostFixture f;
    f.host->start(HostFixture::pulses());
    f.loop->advance(120.05); // a pulse went out at 120 s; its check is due at 120.15 s
    ASSERT_EQ(f.posted().size(), 2u);
    f.world.workspaceNotifications->post(EngineHost::didWakeNotice);
    // Waking dropped the pending check, so the tick right after it pulses again at once.
    EXPECT_TRUE(f.logged("INFO The Mac woke from sleep."));
    EXPECT_EQ(f.posted().size(), 4u);
    f.host->stop();
}

TEST(EngineHost, AHostThatIsGoneLeavesNoTimerOrObserverBehind) {
    HostFixture f;
    f.host->start(HostFixture::pulses());
    f.host.reset();
    EXPECT_EQ(f.loop->pendingTimerCount(), 0u);
    EXPECT_EQ(f.observations(), 0u);
    f.world.distributedNotifications->post(EngineHost::screenLockedNotice);
    f.loop->advance(300);
    EXPECT_TRUE(f.posted().empty());
}

// --- The whole road: real adapters, MacSim and the engine on virtual time ---

TEST(EngineOnMacSim, IdleOwnerGetsAnUntaggedNudgeConfirmedAfterOneHundredFiftyMilliseconds) {
    HostFixture f;
    f.host->start(HostFixture::pulses());
    f.loop->advance(119.9);
    EXPECT_TRUE(f.posted().empty());
    f.loop->advance(0.1);
    auto posted = f.posted();
    ASSERT_EQ(posted.size(), 2u);
    for (const auto& entry : posted) {
        EXPECT_EQ(entry.event.type, EventType::mouseMoved);
        EXPECT_EQ(entry.event.integerValueField(EventField::eventSourceUserData), 0);
        EXPECT_TRUE(entry.registered);
    }
    EXPECT_FALSE(f.engine->state().lastConfirmedPulse);
    f.loop->advance(0.15);
    EXPECT_TRUE(f.engine->state().lastConfirmedPulse);
    EXPECT_TRUE(f.logged("(checked after 150 ms; session 150 ms, HID 150 ms): confirmed"));
    f.host->stop();
}

TEST(EngineOnMacSim, NudgesThatDoNotRegisterLeadToAShiftTapAfterTwoMisses) {
    HostFixture f;
    f.world.input->setPostsRegister(EventType::mouseMoved, false);
    f.host->start(HostFixture::pulses());
    f.loop->advance(120 + 60 + 2.5);
    EXPECT_TRUE(f.logged("WARN Two pulses in a row did not register; trying the Shift key."));
    std::vector<EventType> types;
    for (const auto& entry : f.posted()) {
        types.push_back(entry.event.type);
        EXPECT_EQ(entry.event.integerValueField(EventField::eventSourceUserData), 0);
    }
    EXPECT_EQ(types,
              (std::vector<EventType>{EventType::mouseMoved, EventType::mouseMoved, EventType::mouseMoved,
                                      EventType::mouseMoved, EventType::keyDown, EventType::keyUp}));
    f.loop->advance(0.15);
    EXPECT_TRUE(f.logged(
        "INFO Pulse 2 fallback: Shift key, idle 182500 ms -> 150 ms (checked after 150 ms): confirmed"));
    EXPECT_TRUE(f.engine->state().lastConfirmedPulse);
    EXPECT_EQ(f.engine->state().problem, ProblemReason::none);
    f.host->stop();
}

TEST(EngineOnMacSim, WithoutAccessTheEngineReportsItAndPostsNothing) {
    HostFixture f;
    f.world.session->setPostEventAccess(false);
    f.world.session->setTrusted(false);
    f.host->start(HostFixture::pulses());
    f.loop->advance(300);
    EXPECT_EQ(f.engine->state().state, EngineState::problem);
    EXPECT_EQ(f.engine->state().problem, ProblemReason::accessibilityMissing);
    EXPECT_TRUE(f.posted().empty());
    f.host->stop();
}

TEST(EngineOnMacSim, ALockedScreenGetsNoInputAndOnlyTheSystemKeptAwake) {
    HostFixture f;
    f.host->start(HostFixture::pulses());
    f.world.session->setLocked(true);
    f.world.distributedNotifications->post(EngineHost::screenLockedNotice);
    f.loop->advance(600);
    EXPECT_EQ(f.engine->state().state, EngineState::locked);
    EXPECT_TRUE(f.posted().empty());
    ASSERT_EQ(f.world.power->assertions().size(), 1u);
    EXPECT_EQ(f.world.power->assertions()[0].type, "PreventUserIdleSystemSleep");
    f.host->stop();
}

// --- Visible movement on the simulated Mac: the engine, its host, the input sender, the cursor reader
// and the motion guard's event tap together ---

/// The laptop's owner, idle from the start, gets visible movement with the given way out.
struct MovementFixture : HostFixture {
    explicit MovementFixture(CursorExit exit) {
        engine->onMotionEnded = [this] { ++motionEnds; };
        engine->onCursorHint = [this] { ++cursorHints; };
        EngineSettings settings = pulses();
        settings.cursorMovement = true;
        settings.cursorExit = exit;
        host->start(settings);
    }
    ~MovementFixture() { host->stop(); }

    /// Advances to the idle threshold, where the session begins, and plays its first half second.
    void startSession() {
        loop->advance(120);
        ASSERT_TRUE(logged("INFO Visible movement started at "));
        ASSERT_TRUE(posted().empty()); // the first frame comes one frame later
        ASSERT_EQ(world.input->installedTaps().size(), 1u);
        loop->advance(0.5);
    }

    /// The posted events that carry the own-event tag, all of them moves.
    std::vector<double> taggedMoveTimes() const {
        std::vector<double> times;
        for (const auto& entry : posted()) {
            if (entry.event.integerValueField(EventField::eventSourceUserData) != ownEventTag)
                continue;
            EXPECT_EQ(entry.event.type, EventType::mouseMoved);
            EXPECT_TRUE(entry.registered);
            times.push_back(entry.at);
        }
        return times;
    }
    bool tapInstalled() const { return !world.input->installedTaps().empty(); }
    bool lastDeliverySwallowed() const { return world.input->deliveries().back().swallowed; }

    int motionEnds = 0;
    int cursorHints = 0;
};

TEST(VisibleMovementOnMacSim, StartsAtTheIdleThresholdAndPostsTaggedMovesEveryFrame) {
    MovementFixture f(CursorExit::click);
    f.loop->advance(119.9);
    EXPECT_FALSE(f.tapInstalled());
    EXPECT_EQ(f.engine->state().state, EngineState::waitingForIdle);

    // At the threshold the session begins behind the guard's tap; the first frame comes one frame later,
    // and the host wakes for it with a tenth of a frame as tolerance.
    f.loop->advance(0.1);
    EXPECT_TRUE(f.logged("INFO Visible movement started at 720.0,450.0."));
    EXPECT_EQ(f.engine->state().state, EngineState::active);
    ASSERT_EQ(f.world.input->installedTaps().size(), 1u);
    EXPECT_EQ(f.world.input->installedTaps()[0].mask, MacMotionGuard::eventMask);
    EXPECT_TRUE(f.posted().empty());
    EXPECT_NEAR(f.pendingTolerance(), 1.0 / 600, 1e-9);

    // The opening step moves for at least 0.4 s: a move every 1/60 s from one frame after the start,
    // each tagged, registered and let through by the guard.
    f.loop->advance(0.5);
    EXPECT_EQ(f.posted().size(), f.taggedMoveTimes().size()); // no untagged pulse beside the movement
    auto times = f.taggedMoveTimes();
    ASSERT_GE(times.size(), 24u);
    EXPECT_NEAR(times[0], 120 + 1.0 / 60, 1e-9);
    for (std::size_t index = 1; index < 24; ++index)
        EXPECT_NEAR(times[index] - times[index - 1], 1.0 / 60, 1e-9) << "frame " << index;
    for (const auto& delivery : f.world.input->deliveries())
        EXPECT_FALSE(delivery.swallowed);
    EXPECT_EQ(f.motionEnds, 0);
    EXPECT_TRUE(f.tapInstalled());
}

TEST(VisibleMovementOnMacSim, AnOwnerClickIsSwallowedAndEndsTheSessionOnce) {
    struct Case {
        const char* name;
        double releaseAfter; // seconds after the press
        bool releaseSwallowed;
        bool tapAfterTheEnd; // the tap still waits for the release when the session has ended
    };
    const Case cases[] = {
        {"released at once", 0, true, false},
        {"released within the release wait", 2, true, true},
        {"released after the release wait", 6, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovementFixture f(CursorExit::click);
        f.startSession();

        f.world.input->ownerButton(macsim::MouseButton::left, true);
        EXPECT_TRUE(f.lastDeliverySwallowed());
        double pressedAt = f.loop->now();
        if (c.releaseAfter == 0) {
            f.world.input->ownerButton(macsim::MouseButton::left, false);
            EXPECT_TRUE(f.lastDeliverySwallowed());
        }
        // The next frame drains the click; frames are at most 0.1 s apart.
        f.loop->advance(0.1);
        EXPECT_EQ(f.motionEnds, 1);
        EXPECT_TRUE(f.logged("INFO A click took the cursor back and reached nothing."));
        EXPECT_EQ(f.tapInstalled(), c.tapAfterTheEnd);
        auto movesAtTheEnd = f.taggedMoveTimes().size();

        if (c.releaseAfter > 0) {
            f.loop->advanceTo(pressedAt + c.releaseAfter);
            EXPECT_EQ(f.tapInstalled(), c.releaseAfter < MacMotionGuard::releaseWait);
            f.world.input->ownerButton(macsim::MouseButton::left, false);
            EXPECT_EQ(f.lastDeliverySwallowed(), c.releaseSwallowed);
        }
        EXPECT_FALSE(f.tapInstalled());

        // The owner is back: nothing moves before a full idle threshold has passed again.
        f.loop->advanceTo(pressedAt + 110);
        EXPECT_EQ(f.taggedMoveTimes().size(), movesAtTheEnd);
        EXPECT_EQ(f.motionEnds, 1);
        EXPECT_EQ(f.engine->state().state, EngineState::waitingForIdle);
    }
}

TEST(VisibleMovementOnMacSim, WithTheMoveWayOutTwoMovesOfSixtyPointsWithinASecondEndIt) {
    struct Case {
        const char* name;
        double gap; // seconds between the owner's two moves
        bool ends;
    };
    const Case cases[] = {
        {"within a second", 0.5, true},
        {"more than a second apart", 1.3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovementFixture f(CursorExit::move);
        f.startSession();

        f.world.input->ownerMove(60, 0);
        EXPECT_FALSE(f.lastDeliverySwallowed());
        f.loop->advance(c.gap);
        EXPECT_EQ(f.motionEnds, 0);
        f.world.input->ownerMove(0, 60);
        f.loop->advance(0.1);

        EXPECT_EQ(f.motionEnds, c.ends ? 1 : 0);
        EXPECT_EQ(f.logged("INFO A deliberate move took the cursor back."), c.ends);
        EXPECT_EQ(f.tapInstalled(), !c.ends); // nothing held: the tap goes with the session
        EXPECT_EQ(f.cursorHints, 0);          // the hint belongs to the click way out
        auto moves = f.taggedMoveTimes().size();
        f.loop->advance(1);
        EXPECT_EQ(f.taggedMoveTimes().size() == moves, c.ends);
    }
}

} // namespace
