/*
 * Tests a simulated distributed notification centre in which every centre built on the same
 * Sandbox folder reaches the others, with delivery on a real background thread. Inbox is the
 * observer used throughout: it appends what the centre's thread hands it under a mutex, and lets
 * the test block with a timeout until a notification of a given name has arrived. The tests check
 * matching by name and object, delivery of a centre's own post through an injected executor, what
 * removed observers and destroyed centres receive, the clearing of a dead process's mailbox, and
 * the keeping of notifications that arrive before the first observer.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

#include "MacSim/SimDistributedCenter.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

using namespace macsim;
namespace fs = std::filesystem;
using simtest::TemporaryFolder;

const std::string show = "example.quorvel.Quorvel.show";
const std::string quorvel = "example.quorvel.Quorvel";

/// Collects what an observer receives on the centre's thread.
class Inbox {
public:
    // The lambda captures this, so every delivery writes into this Inbox's vector under its lock.
    SimDistributedCenter::Observer observer() {
        return [this](const SimDistributedNotification& notification) {
            std::lock_guard guard(lock);
            received.push_back(notification);
            // Wakes any waitFor so its predicate scans the vector again.
            changed.notify_all();
        };
    }
    /// Waits until a notification of that name arrived (generously: a real thread delivers it).
    bool waitFor(const std::string& name) {
        std::unique_lock guard(lock);
        // The predicate is checked before the first wait, so a notification that arrived earlier
        // counts at once; returns false only when simtest::patience runs out first.
        return changed.wait_for(guard, simtest::patience, [&] {
            for (const auto& notification : received) {
                if (notification.name == name)
                    return true;
            }
            return false;
        });
    }
    std::vector<SimDistributedNotification> all() {
        std::lock_guard guard(lock);
        // Returns a copy taken under the lock, so the caller can compare it while the delivery
        // thread keeps appending.
        return received;
    }

private:
    // Guards received; changed is signalled after each append.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<SimDistributedNotification> received;
};

TEST(SimDistributedCenter, DeliversToTheMatchingObserversOfEveryCentreInTheSandbox) {
    TemporaryFolder sandbox;
    Sandbox box(sandbox.path);
    SimDistributedCenter receiver(box);
    SimDistributedCenter poster(box);
    Inbox fromQuorvel, fromAnyone, otherName;
    // An observer given an object receives only posts whose object equals it.
    ASSERT_TRUE(receiver.addObserver(show, quorvel, fromQuorvel.observer()));
    // With no object the observer takes every object, including none and the empty string; the
    // same Inbox is also registered for "done" below.
    ASSERT_TRUE(receiver.addObserver(show, std::nullopt, fromAnyone.observer()));
    ASSERT_TRUE(receiver.addObserver("other", std::nullopt, otherName.observer()));
    ASSERT_TRUE(receiver.addObserver("done", std::nullopt, fromAnyone.observer()));

    // The third argument is kept in posted(); the post with false is still expected to reach
    // fromAnyone.
    poster.postNotificationName(show, quorvel, true);
    poster.postNotificationName(show, std::string("com.example.other"), true);
    poster.postNotificationName(show, std::nullopt, false);
    poster.postNotificationName(show, std::string(), true);
    // posted() still counts it: its six entries are the four "show" posts, this one and "done".
    poster.postNotificationName(std::string(5000, 'x'), std::nullopt, true); // too long for one record
    // One poster's records arrive in order: once "done" is in, everything before it is.
    poster.postNotificationName("done", std::nullopt, true);
    ASSERT_TRUE(fromAnyone.waitFor("done"));

    EXPECT_EQ(fromQuorvel.all(), (std::vector<SimDistributedNotification>{{show, quorvel}}));
    // No object and the empty string arrive as distinct values, in the order they were posted.
    EXPECT_EQ(fromAnyone.all(), (std::vector<SimDistributedNotification>{{show, quorvel},
                                                                         {show, "com.example.other"},
                                                                         {show, std::nullopt},
                                                                         {show, ""},
                                                                         {"done", std::nullopt}}));
    // Nothing was posted under "other", so this observer hears nothing.
    EXPECT_TRUE(otherName.all().empty());
    EXPECT_EQ(poster.posted().front(), (SimDistributedCenter::Post{{show, quorvel}, true}));
    EXPECT_EQ(poster.posted().size(), 6u);
}

// The executor here only queues work, so the test decides when a delivery runs.
TEST(SimDistributedCenter, APosterThatObservesGetsItsOwnPostThroughItsExecutor) {
    TemporaryFolder sandbox;
    std::mutex lock;
    std::vector<std::function<void()>> queued;
    SimDistributedCenter center(Sandbox(sandbox.path), [&](std::function<void()> work) {
        std::lock_guard guard(lock);
        queued.push_back(std::move(work));
    });
    Inbox inbox;
    ASSERT_TRUE(center.addObserver(show, quorvel, inbox.observer()));
    center.postNotificationName(show, quorvel, true);
    // Polls, because the centre reaches the executor from its own thread after the post returns.
    ASSERT_TRUE(simtest::eventually([&] {
        std::lock_guard guard(lock);
        return queued.size() == 1;
    }));
    EXPECT_TRUE(inbox.all().empty()); // nothing runs until the executor runs it
    // Running the queued work on the test thread is what performs the delivery.
    queued.front()();
    EXPECT_EQ(inbox.all(), (std::vector<SimDistributedNotification>{{show, quorvel}}));
}

TEST(SimDistributedCenter, RemovedObserversAndClosedCentresGetNothingAndLeaveNoMailbox) {
    TemporaryFolder sandbox;
    Sandbox box(sandbox.path);
    SimDistributedCenter poster(box);
    Inbox kept, removed;
    SimDistributedCenter receiver(box);
    ASSERT_TRUE(receiver.addObserver(show, std::nullopt, kept.observer()));
    // The id returned by addObserver is what removeObserver takes.
    auto id = receiver.addObserver(show, std::nullopt, removed.observer());
    ASSERT_TRUE(id);
    receiver.removeObserver(*id);
    {
        // This centre is destroyed at the end of the block, and its observer is expected to hear
        // nothing afterwards.
        SimDistributedCenter closed(box);
        ASSERT_TRUE(closed.addObserver(show, std::nullopt, removed.observer()));
    }
    // A mailbox whose process is gone is cleared by the next post.
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    simtest::reaped(gone);
    // A mailbox is a FIFO named "<pid>-1.fifo" in the sandbox's distributed folder.
    fs::path stale = box.stateFolder() / "distributed" / (std::to_string(gone) + "-1.fifo");
    ASSERT_EQ(mkfifo(stale.c_str(), 0600), 0);

    poster.postNotificationName(show, quorvel, true);
    ASSERT_TRUE(kept.waitFor(show));
    EXPECT_TRUE(removed.all().empty());
    EXPECT_FALSE(fs::exists(stale));
    // One entry remains: the dead process's FIFO is gone and neither the removed observer nor the
    // closed centre left one.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(box.stateFolder() / "distributed"), fs::directory_iterator()),
        1);
}

TEST(SimDistributedCenter, AListeningCentreKeepsWhatArrivesBeforeItsFirstObserver) {
    TemporaryFolder sandbox;
    Sandbox box(sandbox.path);
    SimDistributedCenter receiver(box);
    SimDistributedCenter poster(box);
    // listen() opens the mailbox before any observer exists, so arriving posts are kept in
    // waiting().
    ASSERT_TRUE(receiver.listen());
    // A process that finds this one posts at once, before this one has come to observing.
    poster.postNotificationName(show, quorvel, true);
    poster.postNotificationName("other", std::nullopt, true);
    poster.postNotificationName(show, std::string("com.example.other"), true);
    ASSERT_TRUE(simtest::eventually([&] { return receiver.waiting().size() == 3; }));

    Inbox fromQuorvel, fromAnyone;
    // Adding an observer hands over matching kept notifications at once, with no wait, and takes
    // them out of waiting().
    ASSERT_TRUE(receiver.addObserver(show, quorvel, fromQuorvel.observer()));
    EXPECT_EQ(fromQuorvel.all(), (std::vector<SimDistributedNotification>{{show, quorvel}}));
    // Once observed, the centre delivers as usual and keeps nothing more.
    poster.postNotificationName(show, quorvel, true);
    ASSERT_TRUE(simtest::eventually([&] { return fromQuorvel.all().size() == 2; }));
    ASSERT_TRUE(receiver.addObserver(show, std::nullopt, fromAnyone.observer()));
    // The Quorvel post was already taken by fromQuorvel, so only the other object's post was left
    // for this observer.
    EXPECT_EQ(fromAnyone.all(), (std::vector<SimDistributedNotification>{{show, "com.example.other"}}));
    // The "other" notification stays kept, because no observer for that name has been added.
    EXPECT_EQ(receiver.waiting(), (std::vector<SimDistributedNotification>{{"other", std::nullopt}}));
}

} // namespace
