/*
 * Runs the lid guard script as a launchd agent on a simulated Mac and checks what it does when its
 * session marker names a live process or a dead one. SetUp makes a temporary Mac current and
 * installs the sudoers rule for owner with mode 0440. It also starts the Mac with boot session B-1
 * and sleep disabled. arm writes the marker, builds the script into a plist run by /bin/sh -c and
 * bootstraps it. Each test then runs the agent and inspects the sleep setting, the marker, the
 * plist and the agent's registration.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "MacSim/PropertyList.hpp"
#include "MacSim/SimMac.hpp"
#include "Quorvel/Platform/Shell.hpp"
#include "QuorvelCore/Lid/LidScripts.hpp"
#include "Tests/Support/Patience.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// One label names the plist file and fills its Label key. It is also passed to the script and is
// what runAgent and agent() look up.
const std::string label = "example.quorvel.Quorvel.lid-guard";

// The crash guard as launchd runs it on the simulated Mac: the script through its /bin/sh, with
// its sudo, pmset, ps, sysctl and launchctl.
class GuardAgent : public ::testing::Test {
protected:
    void SetUp() override {
        mac = macsim::SimMac::makeTemporary();
        ASSERT_TRUE(mac);
        macsim::SimMac::setCurrent(mac);
        const auto rule = mac->hostPath("/etc/sudoers.d/quorvel");
        ASSERT_TRUE(macsim::SimState::writeFile(rule, *LidScripts::ruleLine("owner") + "\n"));
        ::chmod(rule.c_str(), 0440);
        mac->setBootSession("B-1");
        // Sleep starts disabled so that the dead-application test can see it switched back on.
        mac->setSleepDisabled(true);
        marker = mac->applicationSupportFolder() / "Quorvel/lid-session.json";
        plist = mac->libraryFolder() / "LaunchAgents" / (label + ".plist");
    }
    void TearDown() override { macsim::SimMac::setCurrent(nullptr); }

    void arm(int pid) {
        ASSERT_TRUE(macsim::SimState::writeFile(
            marker, LidScripts::marker(pid, Date::now().addingSeconds(3600), "B-1")));
        const auto script = LidScripts::guardScript(marker.string(), plist.string(), label, "Quorvel",
                                                    LidScripts::restoreCommand(),
                                                    LidScripts::bootSessionCommand(), std::nullopt);
        const auto agent = macsim::PropertyList::dict(
            {{"Label", macsim::PropertyList::text(label)},
             {"ProgramArguments", macsim::PropertyList::list({macsim::PropertyList::text("/bin/sh"),
                                                              macsim::PropertyList::text("-c"),
                                                              macsim::PropertyList::text(script)})}});
        ASSERT_TRUE(macsim::SimState::writeFile(plist, agent.xml()));
        // The bootstrap must succeed within 5 seconds before runAgent can find the agent by its
        // label.
        ASSERT_EQ(Shell::run("/bin/launchctl", {"bootstrap", "gui/501", plist.string()}, 5).status, 0);
    }

    std::shared_ptr<macsim::SimMac> mac;
    fs::path marker;
    fs::path plist;
};

TEST_F(GuardAgent, LeavesALiveSessionAlone) {
    // Giving the test's own pid the application's executable path makes it the live process the
    // marker names.
    mac->state().setProcessPath(::getpid(), "/Applications/Quorvel.app/Contents/MacOS/Quorvel");
    arm(::getpid());
    ASSERT_EQ(mac->runAgent(label), (macsim::ProcessResult{0, ""}));
    EXPECT_TRUE(mac->sleepDisabled());
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_TRUE(fs::exists(plist));
    EXPECT_TRUE(mac->state().agent(label));
}

TEST_F(GuardAgent, PutsSleepBackOnAndRemovesItselfWhenTheApplicationDied) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // The child has exited and is reaped before arming, so the marker names a pid with no process
    // behind it.
    testsupport::reaped(child);
    arm(child);
    ASSERT_EQ(mac->runAgent(label), (macsim::ProcessResult{0, ""}));
    EXPECT_FALSE(mac->sleepDisabled());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(plist));
    EXPECT_FALSE(mac->state().agent(label));
}

} // namespace
} // namespace quorvel
