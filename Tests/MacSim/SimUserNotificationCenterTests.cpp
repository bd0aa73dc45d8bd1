/*
 * Tests SimUserNotificationCenter: authorization answered on the centre's own queue with the first
 * answer kept, adds refused until authorized and replaced by identifier, clicks reaching a
 * delegate, and the owner's answer kept in a file across launches. Most tests hand the centre a
 * ManualQueue, so completions run only at runAll. The first and fourth use the default queue, a
 * thread of the centre's own, and block in waitUntilIdle. Centres that persist are built from the
 * path fileFor gives plus a reports sink, so damage to that file can be told.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Dispatch/ManualQueue.hpp"
#include "MacSim/SimMac.hpp"
#include "MacSim/SimUserNotificationCenter.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

using namespace macsim;

using Request = SimUserNotificationCenter::Request;

// The default queue is a thread of the centre's own; waiting for it is the point here.
TEST(SimUserNotificationCenter, AnswersOnItsOwnQueueAndKeepsTheFirstAnswer) {
    SimUserNotificationCenter center;
    // The scripted answer is what the simulated owner gives at the next prompt.
    center.scriptAuthorization({.granted = false, .error = std::nullopt});
    std::vector<bool> answers;
    // Atomic because record runs on the centre's thread while the test thread reads the flag after
    // waiting.
    std::atomic<bool> onQueue = true;
    auto record = [&](bool granted, std::optional<ServiceError>) {
        // Stays true only if every completion ran on the service queue.
        onQueue = onQueue && center.onServiceQueue();
        answers.push_back(granted);
    };

    center.requestAuthorization(SimUserNotificationCenter::optionAlert, record);
    center.scriptAuthorization({.granted = true, .error = std::nullopt}); // too late: the owner answered
    // The second request finds the status already decided and answers it without prompting, which
    // is why prompts() is 1 and both answers are false.
    center.requestAuthorization(SimUserNotificationCenter::optionAlert, record);
    center.waitUntilIdle();

    EXPECT_FALSE(center.onServiceQueue());
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(answers, (std::vector{false, false}));
    EXPECT_EQ(center.prompts(), 1);
    EXPECT_EQ(center.authorizationStatus(), SimUserNotificationCenter::AuthorizationStatus::denied);
}

TEST(SimUserNotificationCenter, AddFailsUntilAuthorizedAndReplacesTheSameIdentifier) {
    auto queue = std::make_shared<dispatch::ManualQueue>();
    SimUserNotificationCenter center(queue);
    std::vector<std::optional<ServiceError>> results;
    auto record = [&](std::optional<ServiceError> error) { results.push_back(error); };

    // Sent before authorization, so its completion carries the UNErrorDomain error with code 1.
    center.add({"problem", {"A", "a"}}, record);
    center.setAuthorizationStatus(SimUserNotificationCenter::AuthorizationStatus::authorized);
    // Both requests share the identifier "problem", so only C is left delivered, while
    // addedRequests keeps all three, the refused one included.
    center.add({"problem", {"B", "b"}}, record);
    center.add({"problem", {"C", "c"}}, record);
    EXPECT_TRUE(results.empty()); // completions wait for the centre's queue
    queue->runAll();

    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0],
              (ServiceError{"UNErrorDomain", 1, "Notifications are not allowed for this application"}));
    EXPECT_EQ(results[1], std::nullopt);
    EXPECT_EQ(center.deliveredNotifications(), (std::vector<Request>{{"problem", {"C", "c"}}}));
    EXPECT_EQ(center.addedRequests().size(), 3u);
}

TEST(SimUserNotificationCenter, ClickReachesTheDelegateAndTakesTheNotificationAway) {
    // The delegate calls done at once, which the centre counts as one completed response.
    struct Recorder : SimUserNotificationCenter::Delegate {
        void didReceive(const SimUserNotificationCenter::Response& response,
                        std::function<void()> done) override {
            received.push_back(response.request.identifier + " " + response.actionIdentifier);
            done();
        }
        std::vector<std::string> received;
    };
    SimUserNotificationCenter center(std::make_shared<dispatch::ManualQueue>());
    auto delegate = std::make_shared<Recorder>();
    center.setDelegate(delegate);
    center.setAuthorizationStatus(SimUserNotificationCenter::AuthorizationStatus::authorized);
    // A null completion is accepted.
    center.add({"problem", {"T", "b"}}, nullptr);

    EXPECT_TRUE(center.click("problem"));
    // The first click took the notification away, so there is nothing left to click.
    EXPECT_FALSE(center.click("problem"));
    // A plain click reports the default action identifier.
    EXPECT_EQ(delegate->received,
              std::vector<std::string>{"problem com.apple.UNNotificationDefaultActionIdentifier"});
    EXPECT_EQ(center.completedResponses(), 1);
    EXPECT_TRUE(center.deliveredNotifications().empty());
}

TEST(SimUserNotificationCenter, WorkQueuedByQueuedWorkRunsBeforeIdle) {
    auto center = std::make_shared<SimUserNotificationCenter>();
    std::atomic<int> added = 0;
    // The completion adds a notification while the centre is busy, so waitUntilIdle must also wait
    // for work queued from within queued work. Capturing center keeps it alive inside the lambda.
    center->requestAuthorization(SimUserNotificationCenter::optionAlert, [&added, center](bool, auto) {
        center->add({"problem", {"T", "b"}}, [&added](auto) { ++added; });
    });
    center->waitUntilIdle();
    EXPECT_EQ(added, 1);
}

// Each start of the application opens the machine afresh on the same folder, as the running
// application does.
TEST(SimUserNotificationCenter, TheMacKeepsTheOwnersAnswerWhenTheApplicationEnds) {
    using Permission = SimUserNotificationCenter::AuthorizationStatus;
    simtest::TemporaryFolder folder;
    const auto root = folder.path / ".quorvel-sim";
    simtest::StoreLog told;
    // Each launch opens the Mac afresh on the same root and gives the centre a new ManualQueue.
    auto launch = [&] {
        const auto mac = SimMac::open(root);
        EXPECT_TRUE(mac);
        return std::make_unique<SimUserNotificationCenter>(
            *SimUserNotificationCenter::fileFor(*mac, "example.quorvel.Quorvel"), told.reports(),
            std::make_shared<dispatch::ManualQueue>());
    };
    auto first = launch();
    EXPECT_EQ(first->authorizationStatus(), Permission::notDetermined);
    first->scriptAuthorization({.granted = false, .error = std::nullopt});
    // The queue is never run and the centre is destroyed, yet the next launch reads denied.
    first->requestAuthorization(SimUserNotificationCenter::optionAlert, nullptr);
    first.reset();

    auto second = launch();
    EXPECT_EQ(second->authorizationStatus(), Permission::denied);
    second->requestAuthorization(SimUserNotificationCenter::optionAlert, nullptr);
    EXPECT_EQ(second->prompts(), 0);                        // the answer kept, without a prompt
    second->setAuthorizationStatus(Permission::authorized); // the owner allows them in the system settings
    second.reset();

    EXPECT_EQ(launch()->authorizationStatus(), Permission::authorized);
    const auto mac = SimMac::open(root);
    ASSERT_TRUE(mac);
    // An empty identifier gets no permission file.
    EXPECT_EQ(SimUserNotificationCenter::fileFor(*mac, ""), std::nullopt);
    // Over all three launches nothing went wrong with the file, so nothing was told.
    EXPECT_TRUE(told.lines.empty());
}

TEST(SimUserNotificationCenter, ADamagedPermissionFileIsSetAsideAndTheOwnerIsAskedAgain) {
    auto mac = SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    const auto file = *SimUserNotificationCenter::fileFor(*mac, "example.quorvel.Quorvel");
    // "granted" is not a status the centre keeps, so the file counts as damaged.
    simtest::writeFile(file, "granted\n");
    simtest::StoreLog heard;
    SimUserNotificationCenter center(file, heard.reports(), std::make_shared<dispatch::ManualQueue>());
    EXPECT_EQ(center.authorizationStatus(), SimUserNotificationCenter::AuthorizationStatus::notDetermined);
    EXPECT_EQ(simtest::readFile(std::filesystem::path(file).concat(".bad")), "granted\n");
    // The report starts with "problem: " and names the full path, while the copy is named by the
    // file name plus ".bad".
    EXPECT_EQ(heard.lines,
              std::vector<std::string>{"problem: " + file.string() +
                                       " is damaged; it is kept as example.quorvel.Quorvel.bad and "
                                       "the permission is asked for again."});
    // With no answer scripted, the prompt ends in a grant, which is written back as "authorized".
    center.requestAuthorization(SimUserNotificationCenter::optionAlert, nullptr);
    EXPECT_EQ(center.prompts(), 1);
    EXPECT_EQ(simtest::readFile(file), "authorized\n");
}

} // namespace
