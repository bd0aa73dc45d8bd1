/*
 * Checks when the notifier asks for notification permission and when it posts a problem
 * notification, driving it with optional problems against a simulated notification centre whose
 * answers wait on a manual queue until the test runs it. An episode is a run of updates that carry
 * a problem, ended by an update with none; at most one notification is posted per episode. The
 * fixture builds the log capture, the queue and the centre before the notifier, because members
 * are initialised in declaration order and the notifier takes the log and the centre. Only the
 * shown centre, queue and log lines are inspected.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/ManualQueue.hpp"
#include "MacSim/SimUserNotificationCenter.hpp"
#include "Quorvel/App/Notifier.hpp"
#include "Tests/Quorvel/App/LogCapture.hpp"

namespace {

using namespace quorvel;
using macsim::ServiceError;
using macsim::SimUserNotificationCenter;

// The callouts a problem snapshot shows.
const Notifier::Problem accessMissing{"Movement couldn’t be confirmed",
                                      "Quorvel needs “Accessibility” to move the cursor."};
// Same title as accessMissing and only the body differs, so tests that tell callouts apart compare
// the body.
const Notifier::Problem notConfirmed{
    "Movement couldn’t be confirmed",
    "macOS didn’t register the movement. Another app may be blocking input."};
const Notifier::Problem stopped{"Couldn’t keep your Mac awake",
                                "Something went wrong. Restart Quorvel, or see the log for details."};

class NotifierTest : public ::testing::Test {
protected:
    // Runs the update, then lets the centre's queue answer.
    void send(const std::optional<Notifier::Problem>& problem) {
        // update only queues the permission request; draining the queue afterwards runs the
        // answer, the add and the delivery, so after send the centre's lists show the final
        // outcome.
        notifier.update(problem);
        serviceQueue->runAll();
    }

    std::vector<SimUserNotificationCenter::Request> added() const { return center->addedRequests(); }

    fixtures::LogCapture capture;
    std::shared_ptr<dispatch::ManualQueue> serviceQueue = std::make_shared<dispatch::ManualQueue>();
    std::shared_ptr<SimUserNotificationCenter> center =
        std::make_shared<SimUserNotificationCenter>(serviceQueue);
    // With a bundle identifier the notifier is able to ask; the bare case below passes none.
    Notifier notifier{capture.log, center, "example.quorvel.Quorvel"};
};

TEST_F(NotifierTest, AsksPermissionOnlyWhenTheFirstNotificationIsDue) {
    // No problem means nothing is due, so no permission is requested yet.
    send(std::nullopt);
    EXPECT_EQ(center->authorizationRequests(), 0);

    send(accessMissing);
    EXPECT_EQ(center->authorizationRequests(), 1);
    // One request shows one prompt here; the refused-permission test shows later requests reuse
    // the kept answer without a new prompt.
    EXPECT_EQ(center->prompts(), 1);
}

TEST_F(NotifierTest, PostsOnlyOnceTheServiceQueueDeliversThePermission) {
    // Calls update directly so the queue's steps can be run one at a time.
    notifier.update(accessMissing);
    EXPECT_EQ(center->authorizationRequests(), 1);
    EXPECT_TRUE(added().empty());
    EXPECT_TRUE(notifier.notifiedEpisode()); // marked on the main thread, before any answer

    // The answer is one queued step and adds the request; delivery is a further step, which is why
    // nothing is delivered until runAll.
    ASSERT_TRUE(serviceQueue->runNext()); // the answer: the request is added from the service's queue
    EXPECT_EQ(added().size(), 1u);
    serviceQueue->runAll();
    EXPECT_EQ(center->deliveredNotifications().size(), 1u);
}

TEST_F(NotifierTest, ShowsTheCalloutTitleAndTextAsTheProblemNotification) {
    // Each pass ends with a problem-free update, closing the episode, so the next callout starts a
    // new one and gets its own notification; the size check of 1 shows earlier ones do not pile
    // up.
    for (const auto& problem : {accessMissing, notConfirmed, stopped}) {
        SCOPED_TRACE(problem.body);
        send(problem);
        auto delivered = center->deliveredNotifications();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0],
                  (SimUserNotificationCenter::Request{"problem", {problem.title, problem.body}}));
        send(std::nullopt);
    }
    // Successful posts write nothing to the log.
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(NotifierTest, NotifiesOncePerEpisode) {
    send(accessMissing);
    send(accessMissing);
    send(accessMissing);
    EXPECT_EQ(added().size(), 1u);
    // The flag stays set across repeated problems, which is what suppresses the second and third
    // post.
    EXPECT_TRUE(notifier.notifiedEpisode());

    send(std::nullopt);
    // A problem-free update ends the episode and clears the flag, so the next problem posts again
    // (2 requests).
    EXPECT_FALSE(notifier.notifiedEpisode());
    send(accessMissing);
    EXPECT_EQ(added().size(), 2u);
}

TEST_F(NotifierTest, CalloutThatChangesWithinAnEpisodeSendsNothingNew) {
    send(accessMissing);
    send(notConfirmed);
    send(stopped);
    ASSERT_EQ(added().size(), 1u);
    // Within one episode the first callout's body is what was sent; later callouts change nothing.
    EXPECT_EQ(added()[0].content.body, accessMissing.body);
}

// The model holds notifications back while the first-run window is open and access is missing.
TEST_F(NotifierTest, HeldBackProblemLeavesTheEpisodeUnmarkedUntilTheHoldIsLifted) {
    // While suppressed, updates neither ask nor mark the episode, so the episode is still unmarked
    // when the hold is lifted and the next update posts.
    notifier.setSuppressed(true);
    send(accessMissing);
    send(accessMissing);
    EXPECT_EQ(center->authorizationRequests(), 0);
    EXPECT_FALSE(notifier.notifiedEpisode());

    notifier.setSuppressed(false);
    send(accessMissing);
    EXPECT_EQ(added().size(), 1u);
    EXPECT_TRUE(notifier.notifiedEpisode());
}

TEST_F(NotifierTest, BareExecutableWithoutBundleIdentifierNeverAsks) {
    // No bundle identifier: the notifier never asks, across episodes, and never marks an episode.
    Notifier bare(capture.log, center, std::nullopt);
    bare.update(accessMissing);
    bare.update(std::nullopt);
    bare.update(stopped);
    serviceQueue->runAll();

    EXPECT_EQ(center->authorizationRequests(), 0);
    EXPECT_FALSE(bare.notifiedEpisode());
}

TEST_F(NotifierTest, RefusedPermissionMarksTheEpisodeSilently) {
    // The centre is scripted to refuse without an error.
    center->scriptAuthorization({.granted = false, .error = std::nullopt});
    send(accessMissing);
    send(accessMissing);

    // A refusal still marks the episode, so the second send in the same episode does not ask again
    // (1 request).
    EXPECT_TRUE(notifier.notifiedEpisode());
    EXPECT_EQ(center->authorizationRequests(), 1);
    EXPECT_TRUE(added().empty());
    // A plain refusal is not logged.
    EXPECT_TRUE(capture.lines().empty());

    send(std::nullopt);
    send(accessMissing); // a new episode asks again; the kept answer is still no
    EXPECT_EQ(center->authorizationRequests(), 2);
    // Two requests across two episodes but one prompt: the second request gets the centre's kept
    // answer.
    EXPECT_EQ(center->prompts(), 1);
    EXPECT_TRUE(added().empty());
}

TEST_F(NotifierTest, PermissionAnswerWithAnErrorIsLoggedAndStillPostsWhenGranted) {
    const ServiceError unavailable{"UNErrorDomain", 1, "Notifications are not allowed for this application"};
    struct Case {
        bool granted;
        std::size_t shown;
    };
    // Both a grant and a refusal arrive with an error; the warning is logged either way, a
    // notification is shown only for a grant (1 or 0), and the episode is marked in both.
    for (auto [granted, shown] : std::vector<Case>{{true, 1}, {false, 0}}) {
        SCOPED_TRACE(granted);
        // Each case gets its own log, queue and centre so counts and log lines do not carry over
        // from the fixture or the previous case.
        fixtures::LogCapture log;
        auto queue = std::make_shared<dispatch::ManualQueue>();
        auto fresh = std::make_shared<SimUserNotificationCenter>(queue);
        fresh->scriptAuthorization({.granted = granted, .error = unavailable});
        Notifier own(log.log, fresh, "example.quorvel.Quorvel");

        own.update(stopped);
        queue->runAll();

        EXPECT_EQ(fresh->deliveredNotifications().size(), shown);
        // The warning is "WARN Notifications are not available: " followed by the error's
        // description.
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{"WARN Notifications are not available: Notifications are "
                                           "not allowed for this application"});
        EXPECT_TRUE(own.notifiedEpisode());
    }
}

TEST_F(NotifierTest, FailedPostIsLoggedAndTheEpisodeStaysMarked) {
    // Every add now fails with this error.
    center->failAdding(ServiceError{"UNErrorDomain", 1401, "The notification could not be scheduled."});
    send(notConfirmed);
    send(notConfirmed);

    EXPECT_TRUE(center->deliveredNotifications().empty());
    // One add for two sends: the failure leaves the episode marked, so the second send does not
    // retry, and one warning is logged.
    EXPECT_EQ(added().size(), 1u);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{
                  "WARN Could not show the problem notification: The notification could not be "
                  "scheduled."});
}

} // namespace
