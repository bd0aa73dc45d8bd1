/*
 * Checks how SingleInstance decides whether to hand over to another copy of the same bundle and
 * what that hand-over leaves behind. Each case builds a fresh ShellSandbox and fills its simulated
 * list of running apps in order, ending some of them. It then compares the distributed posts, app
 * activations and log lines with what is expected. The rule the cases pin down: take the first
 * copy with this bundle identifier that has not ended, and hand over only when that copy is not
 * this process.
 */
#include <gtest/gtest.h>

#include "Quorvel/App/SingleInstance.hpp"
#include "Tests/Quorvel/App/ShellTestSupport.hpp"

namespace {

using namespace quorvel;
using macsim::ProcessID;
using macsim::SimDistributedCenter;
using shelltest::quorvel;
using shelltest::selfPID;
using shelltest::ShellSandbox;

TEST(SingleInstance, ShowRequestIsTheBundleIdentifierWithShow) {
    // The name is the bundle identifier with ".show" appended; the second check expects the very
    // same string object on every call.
    EXPECT_EQ(SingleInstance::showRequest(), "example.quorvel.Quorvel.show");
    EXPECT_EQ(&SingleInstance::showRequest(), &SingleInstance::showRequest());
}

// selfPID is skipped wherever it stands, so {501, selfPID, 502} picks 501. An ended copy drops
// out, so {501, 502} with 501 ended picks 502.
TEST(SingleInstance, HandsOverToTheFirstOtherCopyThatStillRuns) {
    struct Case {
        const char* what;
        std::vector<ProcessID> running;
        std::vector<ProcessID> terminated;
        ProcessID chosen;
    } cases[] = {
        {"one other copy", {500}, {}, 500},
        {"this copy listed after the other", {500, selfPID}, {}, 500},
        {"two other copies: only the first", {501, selfPID, 502}, {}, 501},
        {"a terminating copy does not count", {501, 502}, {501}, 502},
    };
    for (const auto& c : cases) {
        ShellSandbox sandbox;
        for (ProcessID pid : c.running)
            sandbox.platform.runningApps->addSimulated(pid, quorvel);
        for (ProcessID pid : c.terminated)
            sandbox.platform.runningApps->endSimulated(pid);
        // An app with a different identifier is listed in every case, so the chosen pid shows that
        // only copies of this bundle are candidates.
        sandbox.platform.runningApps->addSimulated(900, std::string("com.example.other"));

        EXPECT_TRUE(SingleInstance::handOverToRunningInstance(sandbox.log, sandbox.platform)) << c.what;
        // Exactly one post is expected, the show request addressed with the quorvel identifier.
        EXPECT_EQ(
            sandbox.platform.distributedCenter->posted(),
            (std::vector<SimDistributedCenter::Post>{{{"example.quorvel.Quorvel.show", quorvel}, true}}))
            << c.what;
        // Only the chosen copy is activated, and only once.
        EXPECT_EQ(sandbox.platform.runningApps->activations(), std::vector<ProcessID>{c.chosen}) << c.what;
        EXPECT_EQ(sandbox.logLines(),
                  std::vector<std::string>{"INFO Quorvel is already running (pid " +
                                           std::to_string(c.chosen) + "); asked it to show its window."})
            << c.what;
    }
}

// Here the first live copy of the bundle is this process itself, or nothing is listed, or there is
// no identifier. In each case the call must return false with no side effect.
TEST(SingleInstance, GoesOnWhenNoOtherCopyRunsOrThereIsNoBundleIdentifier) {
    struct Case {
        const char* what;
        std::optional<std::string> identifier;
        std::vector<ProcessID> running;
        std::vector<ProcessID> terminated;
    } cases[] = {
        {"nothing listed", quorvel, {}, {}},
        {"only this copy", quorvel, {selfPID}, {}},
        {"the other copy has terminated", quorvel, {500, selfPID}, {500}},
        // Launched later, the other copy asks this one: two copies starting together never both end.
        {"the other copy listed after this one", quorvel, {selfPID, 500}, {}},
        {"a bare executable never hands over", std::nullopt, {selfPID, 500}, {}},
    };
    for (const auto& c : cases) {
        ShellSandbox sandbox;
        // nullopt leaves the main bundle without an identifier, as for a bare executable.
        sandbox.platform.mainBundle.bundleIdentifier = c.identifier;
        for (ProcessID pid : c.running)
            sandbox.platform.runningApps->addSimulated(pid, quorvel);
        for (ProcessID pid : c.terminated)
            sandbox.platform.runningApps->endSimulated(pid);

        // Returning false means this copy goes on starting, so it must have posted, activated and
        // logged nothing.
        EXPECT_FALSE(SingleInstance::handOverToRunningInstance(sandbox.log, sandbox.platform)) << c.what;
        EXPECT_TRUE(sandbox.platform.distributedCenter->posted().empty()) << c.what;
        EXPECT_TRUE(sandbox.platform.runningApps->activations().empty()) << c.what;
        EXPECT_TRUE(sandbox.logLines().empty()) << c.what;
    }
}

} // namespace
