/*
 * Checks SerialQueue, which runs work one item at a time on its own thread, and BackgroundQueue,
 * which runs pieces off the calling thread. The tests cover submission order across threads, and
 * sync that either waits behind queued work or runs at once from the queue's own work. They also
 * cover destruction that first finishes queued work, release of the last owner from inside the
 * queue's work, and worker threads that block process signals. Promise gates hold the first item
 * back so later work piles up behind it, and readyWithin bounds each wait.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

#include "Dispatch/BackgroundQueue.hpp"
#include "Dispatch/SerialQueue.hpp"
#include "Tests/Support/Patience.hpp"

namespace {

using dispatch::BackgroundQueue;
using dispatch::QualityOfService;
using dispatch::SerialQueue;

// With a null new set, pthread_sigmask only reads the calling thread's mask, so this checks that
// SIGTERM is blocked on whichever thread calls it.
bool sigtermBlockedHere() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGTERM) == 1;
}

TEST(SerialQueue, KeepsItsLabelAndQuality) {
    SerialQueue queue("example.quorvel.lid", QualityOfService::userInitiated);

    EXPECT_EQ(queue.label(), "example.quorvel.lid");
    EXPECT_EQ(queue.quality(), QualityOfService::userInitiated);
}

TEST(SerialQueue, RunsWorkFromSeveralThreadsInSubmissionOrder) {
    SerialQueue queue("test");
    constexpr int threadCount = 4;
    constexpr int itemsPerThread = 500;
    std::mutex ticketMutex;
    int nextTicket = 0;
    std::vector<int> ran; // touched only on the queue's thread
    bool allOnQueue = true;
    {
        // The enclosing scope ends the jthreads, joining them, so all 2000 items are submitted
        // before the queue is drained.
        std::vector<std::jthread> submitters;
        for (int thread = 0; thread < threadCount; ++thread) {
            submitters.emplace_back([&] {
                for (int item = 0; item < itemsPerThread; ++item) {
                    // The ticket and the submission happen together, so tickets give the submission order.
                    std::lock_guard lock(ticketMutex);
                    queue.async([&, ticket = nextTicket++] {
                        ran.push_back(ticket);
                        allOnQueue = allOnQueue && queue.isCurrent();
                    });
                }
            });
        }
    }
    queue.waitUntilDrained();

    ASSERT_EQ(ran.size(), static_cast<std::size_t>(threadCount * itemsPerThread));
    for (int ticket = 0; ticket < threadCount * itemsPerThread; ++ticket) {
        ASSERT_EQ(ran[ticket], ticket);
    }
    EXPECT_TRUE(allOnQueue);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncWaitsBehindQueuedWorkAndRunsOnTheQueue) {
    SerialQueue queue("test");
    std::promise<void> gate;
    std::vector<int> ran;
    // The first item blocks until the gate opens, so the sync below is issued while queued work is
    // still ahead of it.
    queue.async([&, opened = gate.get_future().share()] {
        EXPECT_TRUE(testsupport::readyWithin(opened)) << "the gate never opened";
        ran.push_back(1);
    });
    bool onQueue = false;
    // The gate opens from another thread, so the test thread can go straight into sync while the
    // first item may still be waiting.
    std::jthread opener([&] { gate.set_value(); });

    queue.sync([&] {
        ran.push_back(2);
        onQueue = queue.isCurrent();
    });

    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_TRUE(onQueue);
}

TEST(SerialQueue, SyncFromItsOwnWorkRunsAtOnce) {
    std::vector<int> ran;
    {
        SerialQueue queue("test");
        // Item 3 is queued before the sync, yet 1 comes before 3: sync from the queue's own work
        // does not wait behind queued work. Destroying the queue at the closing brace finishes
        // item 3 before ran is checked.
        queue.async([&] {
            queue.async([&] { ran.push_back(3); });
            queue.sync([&] { ran.push_back(1); });
            ran.push_back(2);
        });
    }

    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueue, DestructionFinishesQueuedWorkFirst) {
    int ran = 0;
    std::promise<void> gate;
    {
        SerialQueue queue("test");
        // While the gate is shut the first item blocks, so the hundred increments are still queued
        // when the gate opens just before the queue goes out of scope.
        queue.async([opened = gate.get_future().share()] {
            EXPECT_TRUE(testsupport::readyWithin(opened)) << "the gate never opened";
        });
        for (int item = 0; item < 100; ++item) {
            queue.async([&] { ++ran; });
        }
        gate.set_value();
    }
    EXPECT_EQ(ran, 100);
}

TEST(SerialQueue, MayBeReleasedByItsOwnWork) {
    auto queue = std::make_shared<SerialQueue>("test");
    std::promise<void> gate;
    std::promise<void> lastRan;
    auto finished = lastRan.get_future();
    // queue is captured by reference to the test's only shared_ptr, so reset() below releases the
    // queue from its own thread.
    queue->async([&queue, opened = gate.get_future().share()] {
        EXPECT_TRUE(testsupport::readyWithin(opened)) << "the gate never opened";
        queue.reset();
    });
    // Queued behind the releasing item; finished becoming ready shows the release did not drop it.
    queue->async([&lastRan] { lastRan.set_value(); });
    gate.set_value();

    EXPECT_TRUE(testsupport::readyWithin(finished));
    EXPECT_EQ(queue, nullptr);
}

TEST(SerialQueue, ThreadTakesNoProcessSignals) {
    SerialQueue queue("test");
    bool blocked = false;

    // sync runs the lambda on the queue's thread, so the mask it reads is that thread's.
    queue.sync([&] { blocked = sigtermBlockedHere(); });

    EXPECT_TRUE(blocked);
}

TEST(BackgroundQueue, RunsEveryPieceOffTheCallingThreadAndFinishesBeforeItGoes) {
    std::mutex mutex;
    int ran = 0;
    bool offCaller = true;
    bool signalsBlocked = true;
    auto caller = std::this_thread::get_id();
    {
        BackgroundQueue queue(QualityOfService::utility, 3);
        EXPECT_EQ(queue.quality(), QualityOfService::utility);
        for (int item = 0; item < 200; ++item) {
            queue.async([&] {
                // Pieces may run at the same time, so every shared counter and flag is touched
                // only under the mutex.
                std::lock_guard lock(mutex);
                ++ran;
                offCaller = offCaller && std::this_thread::get_id() != caller;
                signalsBlocked = signalsBlocked && sigtermBlockedHere();
            });
        }
        queue.waitUntilIdle();
        // lock is declared after queue, so at the closing brace it is released before the queue's
        // destruction waits for the 50 pieces below, each of which needs the mutex.
        std::lock_guard lock(mutex);
        EXPECT_EQ(ran, 200);
        // These are not waited for: the queue's destruction must finish them, which the 250 below
        // checks.
        for (int item = 0; item < 50; ++item) {
            queue.async([&] {
                std::lock_guard inner(mutex);
                ++ran;
            });
        }
    }
    EXPECT_EQ(ran, 250);
    EXPECT_TRUE(offCaller);
    EXPECT_TRUE(signalsBlocked);
}

} // namespace
