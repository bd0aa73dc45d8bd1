/*
 * Checks ManualQueue, which holds async work until the test runs it with runNext or runAll. Its
 * sync first runs the queued work, as a serial queue would, unless it is called from the queue's
 * own work.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Dispatch/ManualQueue.hpp"

namespace {

using dispatch::ManualQueue;

TEST(ManualQueue, WorkWaitsUntilTheTestRunsItStepByStep) {
    ManualQueue queue("example.quorvel.lid");
    std::vector<int> ran;
    queue.async([&] { ran.push_back(1); });
    queue.async([&] {
        ran.push_back(2);
        queue.async([&] { ran.push_back(3); });
    });

    EXPECT_EQ(queue.label(), "example.quorvel.lid");
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queue.pendingCount(), 2u);

    EXPECT_TRUE(queue.runNext());
    EXPECT_EQ(ran, (std::vector<int>{1}));

    // runAll also runs work queued during the drain: item 2 queues item 3, and both are counted,
    // giving 2.
    EXPECT_EQ(queue.runAll(), 2u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(queue.runNext());
}

TEST(ManualQueue, SyncRunsBehindQueuedWorkAsASerialQueueWould) {
    ManualQueue queue;
    std::vector<int> ran;
    bool currentInside = false;
    queue.async([&] { ran.push_back(1); });

    queue.sync([&] {
        ran.push_back(2);
        currentInside = queue.isCurrent();
    });

    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_TRUE(currentInside);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(ManualQueue, SyncFromItsOwnWorkRunsAtOnceAndLeavesTheRestQueued) {
    ManualQueue queue;
    std::vector<int> ran;
    queue.async([&] {
        // Called from running work, sync runs at once instead of waiting behind item 3, which
        // stays queued.
        queue.sync([&] { ran.push_back(1); });
        ran.push_back(2);
    });
    queue.async([&] { ran.push_back(3); });

    EXPECT_TRUE(queue.runNext());

    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.pendingCount(), 1u);
}

} // namespace
