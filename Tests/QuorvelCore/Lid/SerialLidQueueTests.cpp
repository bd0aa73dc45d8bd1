#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Dispatch/AsioRunLoop.hpp"
#include "Dispatch/VirtualRunLoop.hpp"
#include "QuorvelCore/Lid/LidController.hpp"
#include "QuorvelCore/Lid/LidMode.hpp"
#include "QuorvelCore/Lid/LidWorker.hpp"
#include "QuorvelCore/Lid/SerialLidQueue.hpp"
#include "Tests/QuorvelCore/Lid/FakeLidSystem.hpp"
#include "Tests/QuorvelCore/Lid/LidTestSupport.hpp"
#include "Tests/Support/Patience.hpp"

// Lid work on a real thread. The fake Mac has no lock: the test reads it only after a sync on the
// lid queue, or after the queue has gone.

namespace {

using namespace quorvel;
using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// 2024-03-05 14:07:09 UTC
const Date startTime = Date::fromUnix(1709647629);

std::vector<int> upTo(int count) {
    std::vector<int> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    return numbers;
}

/// A fake Mac whose next read of the sleep flag can be held until the test lets it go (a hold that
/// outlasts the test's patience fails it), like a power-management command that hangs until its
/// time-out.
class SlowLidSystem : public FakeLidSystem {
public:
    bool holdNextFlagRead = false;
    std::promise<void> entered;
    std::shared_future<void> release;
    int flagReads = 0;

    std::optional<bool> sleepDisabled() override {
        ++flagReads;
        if (holdNextFlagRead) {
            holdNextFlagRead = false;
            entered.set_value();
            EXPECT_TRUE(testsupport::readyWithin(release)) << "the flag read was never released";
        }
        return FakeLidSystem::sleepDisabled();
    }
};

/// A controller whose lid work runs on the real lid queue, with the real run loop as the main side.
struct ThreadRig {
    std::shared_ptr<dispatch::AsioRunLoop> loop = std::make_shared<dispatch::AsioRunLoop>();
    std::shared_ptr<SlowLidSystem> system = std::make_shared<SlowLidSystem>();
    TestLog log;
    std::shared_ptr<LidMode> mode = std::make_shared<LidMode>(system, log.shared(), Calendar("UTC", "en_US"));
    std::shared_ptr<SerialLidQueue> queue = std::make_shared<SerialLidQueue>(loop);
    std::shared_ptr<LidController> controller =
        LidController::create(LidWorker::create(mode, queue), [] { return std::optional<bool>(false); });

    void start(std::function<bool()> stillWanted = [] { return true; }) {
        controller->start(0, 20, true, startTime, std::nullopt, std::move(stillWanted));
    }
    /// Runs the main loop until every hand-back posted so far has run.
    void runMainSide() {
        loop->post([this] { loop->stop(); });
        loop->run();
    }
    /// Waits for all queued lid work, then runs the hand-backs it posted.
    void settle() {
        queue->sync([] {});
        runMainSide();
    }
};

/// Lid work that waits until the test opens the gate; a gate still shut when the test's patience runs
/// out fails the test and lets the queue go on.
struct Gate {
    std::promise<void> opener;
    std::shared_future<void> opened = opener.get_future().share();

    std::function<void()> wait() const {
        return [opened = opened] { EXPECT_TRUE(testsupport::readyWithin(opened)) << "never opened"; };
    }
    void open() { opener.set_value(); }
};

// --- the queue -------------------------------------------------------------------------------------

TEST(SerialLidQueue, IsTheUserInitiatedLidQueue) {
    SerialLidQueue queue(std::make_shared<dispatch::VirtualRunLoop>());
    EXPECT_EQ(queue.label(), "example.quorvel.lid");
    EXPECT_EQ(queue.quality(), dispatch::QualityOfService::userInitiated);
}

TEST(SerialLidQueue, RunsWorkFirstInFirstOutOffTheMainThreadAndHandsBackInOrder) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    SerialLidQueue queue(loop);
    constexpr int count = 2000;
    std::vector<int> ran;        // lid thread only
    bool allOffMain = true;      // lid thread only
    std::vector<int> handedBack; // main thread only
    bool allOnMain = true;       // main thread only
    for (int item = 0; item < count; ++item) {
        queue.async([&, item] {
            ran.push_back(item);
            allOffMain = allOffMain && !loop->isMainThread();
            queue.main([&, item] {
                handedBack.push_back(item);
                allOnMain = allOnMain && loop->isMainThread();
            });
        });
    }
    queue.sync([] {});
    EXPECT_EQ(ran, upTo(count));
    EXPECT_TRUE(allOffMain);
    EXPECT_TRUE(handedBack.empty());

    loop->runUntilIdle();
    EXPECT_EQ(handedBack, upTo(count));
    EXPECT_TRUE(allOnMain);
}

TEST(SerialLidQueue, DestructionRunsQueuedWorkFirst) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    std::vector<int> ran;
    std::vector<int> handedBack;
    {
        SerialLidQueue queue(loop);
        Gate gate;
        queue.async(gate.wait());
        for (int item = 0; item < 100; ++item) {
            queue.async([&, item] {
                ran.push_back(item);
                queue.main([&, item] { handedBack.push_back(item); });
            });
        }
        gate.open();
    }
    EXPECT_EQ(ran, upTo(100));
    loop->runUntilIdle();
    EXPECT_EQ(handedBack, upTo(100));
}

// --- the controller on the lid thread --------------------------------------------------------------

TEST(LidControllerOnThreads, StartCompletionSeesLidModeOn) {
    ThreadRig rig;
    std::optional<bool> onWhenAsked;
    rig.start([&] {
        onWhenAsked = rig.controller->isOn();
        rig.loop->stop();
        return true;
    });
    rig.loop->runFor(60); // ends as soon as the completion has run

    EXPECT_EQ(onWhenAsked, true);
    EXPECT_FALSE(rig.controller->starting());
}

TEST(LidControllerOnThreads, QuitWaitsBehindEarlierWorkWhileHandBacksWait) {
    ThreadRig rig;
    Gate gate;
    rig.queue->async(gate.wait());
    rig.start();
    rig.controller->setTimer(2, startTime);
    std::jthread opener([&] {
        std::this_thread::sleep_for(20ms);
        gate.open();
    });

    rig.controller->quit(); // the main loop does not run meanwhile

    EXPECT_EQ(rig.system->actions(), (Calls{"beginGuard", "setSleepDisabled(true)", "beginGuard",
                                            "setSleepDisabled(false)", "endGuard"}));
    EXPECT_FALSE(rig.mode->isOn());
    EXPECT_TRUE(rig.controller->starting()); // no hand-back has run yet

    rig.runMainSide();
    EXPECT_FALSE(rig.controller->starting());
    EXPECT_FALSE(rig.controller->isOn());
}

TEST(LidControllerOnThreads, DestroyingTheControllerWithWorkInFlightIsHarmless) {
    auto loop = std::make_shared<dispatch::AsioRunLoop>();
    auto system = std::make_shared<FakeLidSystem>();
    TestLog log;
    auto mode = std::make_shared<LidMode>(system, log.shared(), Calendar("UTC", "en_US"));
    int changes = 0;
    int notices = 0;
    int questions = 0;
    int recoveries = 0;
    {
        auto queue = std::make_shared<SerialLidQueue>(loop);
        Gate gate;
        queue->async(gate.wait());
        auto controller = LidController::create(LidWorker::create(mode, queue), [] { return std::nullopt; });
        controller->onChange = [&] { ++changes; };
        controller->onNotice = [&](const LidNotice&) { ++notices; };
        controller->recoverAtLaunch([&] { ++recoveries; });
        controller->start(1, 20, true, startTime, std::nullopt, [&] {
            ++questions;
            return true;
        });
        controller->tick(startTime.addingSeconds(1));
        controller->stop(LidStopReason::owner);
        controller->start(0, 20, true, startTime, std::nullopt, [&] {
            ++questions;
            return true;
        });
        ASSERT_EQ(changes, 3); // start, owner stop, start
        controller.reset();
        gate.open();
    } // the last owner of the queue: its work runs before it goes

    loop->post([&] { loop->stop(); });
    loop->run(); // every hand-back finds neither worker nor controller

    EXPECT_EQ(changes, 3);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(recoveries, 1); // the caller's own completion does not depend on the controller
    EXPECT_EQ(system->count("setSleepDisabled(true)"), 2);
    EXPECT_TRUE(mode->isOn());
    EXPECT_FALSE(static_cast<bool>(mode->onChange)); // let go once the worker had gone
}

TEST(LidControllerOnThreads, TicksDoNotPileUpBehindASlowTick) {
    ThreadRig rig;
    rig.start();
    rig.settle();
    ASSERT_TRUE(rig.controller->isOn());
    Gate gate;
    rig.system->release = gate.opened;
    rig.system->holdNextFlagRead = true;
    int readsBefore = rig.system->flagReads;
    auto entered = rig.system->entered.get_future();

    rig.controller->tick(startTime.addingSeconds(1));
    ASSERT_TRUE(testsupport::readyWithin(entered)); // the tick hangs in the power-management call
    for (int second = 2; second <= 100; ++second)
        rig.controller->tick(startTime.addingSeconds(second));
    gate.open();
    rig.queue->sync([] {});
    EXPECT_EQ(rig.system->flagReads - readsBefore, 1);

    rig.controller->tick(startTime.addingSeconds(101)); // the slow tick is over: this one runs
    rig.queue->sync([] {});
    EXPECT_EQ(rig.system->flagReads - readsBefore, 2);
    EXPECT_TRUE(rig.mode->isOn());
}

} // namespace
