#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>

#include "MacSim/SimRunningApps.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

extern char** environ;

namespace {

using namespace macsim;
namespace fs = std::filesystem;
using simtest::eventually;
using simtest::TemporaryFolder;
using simtest::writeFile;

const std::string quorvel = "example.quorvel.Quorvel";

/// A real process that lives until it is stopped, reaped at the end.
class SleepingProcess {
public:
    SleepingProcess() {
        char sleep[] = "/bin/sleep";
        char seconds[] = "120";
        char* argv[] = {sleep, seconds, nullptr};
        posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ);
    }
    ~SleepingProcess() {
        if (!reaped) {
            ::kill(pid, SIGKILL);
            reap();
        }
    }
    /// Waits for its end: one that does not come within the test's patience is brought about.
    void reap() {
        simtest::reaped(pid);
        reaped = true;
    }
    pid_t pid = 0;

private:
    bool reaped = false;
};

TEST(SimRunningApps, SimulatedCopiesAreListedInLaunchOrderAndEndWhenTold) {
    TemporaryFolder sandbox;
    SimRunningApps apps(Sandbox(sandbox.path), 400);
    apps.addSimulated(500, quorvel, "/Applications/Quorvel.app");
    apps.addSimulated(501, std::string("com.example.other"));
    apps.addSimulated(502, quorvel);
    apps.addSimulated(503, std::nullopt);

    EXPECT_EQ(apps.currentProcessIdentifier(), 400);
    EXPECT_EQ(apps.runningApplications(quorvel),
              (std::vector<SimRunningApplication>{{500, quorvel, "/Applications/Quorvel.app", false},
                                                  {502, quorvel, std::nullopt, false}}));
    apps.endSimulated(500);
    EXPECT_TRUE(apps.isTerminated(500));
    EXPECT_TRUE(apps.runningApplications(quorvel).front().isTerminated);
    EXPECT_TRUE(apps.isTerminated(999)); // never listed

    EXPECT_TRUE(apps.activate(502));
    EXPECT_FALSE(apps.activate(500));
    EXPECT_EQ(apps.frontmost(), 502);
    EXPECT_EQ(apps.activations(), (std::vector<ProcessID>{502, 500}));
    EXPECT_TRUE(apps.terminate(502));
    EXPECT_FALSE(apps.isTerminated(502)); // a polite request: the copy quits in its own time
    EXPECT_FALSE(apps.terminate(500));
    EXPECT_EQ(apps.terminateRequests(), (std::vector<ProcessID>{502, 500}));
}

TEST(SimRunningApps, RealProcessesAreSeenByEveryProcessOfTheSandboxUntilTheyEnd) {
    TemporaryFolder sandbox;
    Sandbox box(sandbox.path);
    SleepingProcess other;
    auto registration =
        SimRunningApps(box, other.pid).registerCurrentProcess(quorvel, "/Applications/Quorvel.app");
    ASSERT_TRUE(registration);

    SimRunningApps apps(box);
    EXPECT_EQ(apps.runningApplications(quorvel),
              (std::vector<SimRunningApplication>{{other.pid, quorvel, "/Applications/Quorvel.app", false}}));
    EXPECT_TRUE(apps.activate(other.pid));
    EXPECT_EQ(SimRunningApps(box).frontmost(), other.pid);

    // Asked to quit, the process ends; until it is reaped it is a zombie, which counts as ended.
    EXPECT_TRUE(apps.terminate(other.pid));
    EXPECT_TRUE(eventually([&] { return apps.isTerminated(other.pid); }));
    other.reap();
    EXPECT_TRUE(apps.runningApplications(quorvel).at(0).isTerminated);
    EXPECT_FALSE(apps.terminate(other.pid));

    registration.reset();
    EXPECT_TRUE(apps.runningApplications(quorvel).empty());
}

TEST(SimRunningApps, AnEntryWhoseIdentifierAnotherProcessTookCountsAsEndedAndIsPrunedAtRegistration) {
    TemporaryFolder sandbox;
    Sandbox box(sandbox.path);
    SleepingProcess other;
    // An entry left behind by an earlier process with this identifier: the start time does not match.
    writeFile(box.stateFolder() / "apps" / (std::to_string(other.pid) + ".entry"),
              "pid=" + std::to_string(other.pid) + "\nstart=1\nlaunched=1\nbundleIdentifier=" + quorvel +
                  "\n");
    writeFile(box.stateFolder() / "apps" / "damaged.entry", "pid=x\n");

    SimRunningApps apps(box);
    ASSERT_EQ(apps.runningApplications(quorvel).size(), 1u);
    EXPECT_TRUE(apps.runningApplications(quorvel).front().isTerminated);
    EXPECT_FALSE(apps.terminate(other.pid)); // no signal to a stranger

    auto registration = apps.registerCurrentProcess(quorvel, std::nullopt);
    ASSERT_TRUE(registration);
    EXPECT_EQ(apps.runningApplications(quorvel),
              (std::vector<SimRunningApplication>{{::getpid(), quorvel, std::nullopt, false}}));
    EXPECT_FALSE(apps.registerCurrentProcess(std::string("bad\nidentifier"), std::nullopt));
}

} // namespace
