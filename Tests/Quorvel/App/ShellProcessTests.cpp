/*
 * Runs the shell helper as real processes to check, across processes, the handover from a second
 * launch to a running copy and the restart after moving a bundle off a disk image. The processes
 * coordinate through marker files in a folder inside the simulated Mac's sandbox, and the tests
 * then read the helper's log and the Mac's recorded calls. Helper owns each spawned process and
 * makes sure it is killed and reaped.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include "MacSim/SimMac.hpp"
#include "Quorvel/App/SingleInstance.hpp"
#include "Tests/Quorvel/App/ShellTestSupport.hpp"

// Passed to posix_spawn so the helper inherits the test's environment.
extern char** environ;

namespace {

using namespace quorvel;
namespace fs = std::filesystem;
using shelltest::quorvel;
using simtest::eventually;
using simtest::readFile;

/// One run of the helper program as a process of its own, killed and reaped if the test ends early.
class Helper {
public:
    explicit Helper(std::vector<std::string> arguments) {
        // argv[0] is the helper program's path, followed by the mode and its arguments.
        std::vector<std::string> words{QUORVEL_SHELL_HELPER};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The argument pointers point into words, which lives until the spawn has returned.
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // started is false when the spawn fails, and then the destructor leaves pid alone.
        started = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    }
    ~Helper() {
        // Only a process not yet waited for is killed, then waited for so its status is taken.
        if (started && !status) {
            ::kill(pid, SIGKILL);
            wait();
        }
    }
    /// The exit status (or -1 for another end), once the process has ended; -1 also for a process
    /// that has not ended within the test's patience (it is killed then).
    int wait() {
        // The status is kept, so later calls do not wait on the process again.
        if (!status) {
            const auto raw = simtest::reaped(pid);
            // A process that did not exit normally, or was not reaped in time, reports -1.
            status = raw && WIFEXITED(*raw) ? WEXITSTATUS(*raw) : -1;
        }
        return *status;
    }

    bool started = false;
    pid_t pid = 0;

private:
    std::optional<int> status;
};

std::vector<std::string> messages(const fs::path& log) {
    std::vector<std::string> found;
    std::istringstream lines(readFile(log));
    for (std::string line; std::getline(lines, line);)
        found.push_back(line.substr(line.find(" INFO ") == std::string::npos ? 0 : line.find(" INFO ") + 1));
    return found;
}

TEST(ShellProcesses, ASecondLaunchAsksTheRunningCopyToShowItselfAndEnds) {
    auto mac = macsim::SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    fs::path root = mac->hostPath("/Users/owner/markers");
    fs::create_directories(root);
    ASSERT_TRUE(macsim::SimBundle::make(
        mac->sandbox(), "/Applications/Quorvel.app",
        macsim::PropertyList::dict({{"CFBundleIdentifier", macsim::PropertyList::text(quorvel)}})));

    Helper first({"observe", root.string(), mac->sandbox().rootText()});
    ASSERT_TRUE(first.started);
    // The second launch must come after the first listens, or there is no copy to hand over to.
    ASSERT_TRUE(eventually([&] { return fs::exists(root / "ready"); }));

    Helper second({"handover", root.string(), mac->sandbox().rootText()});
    // Exit 0 means the second launch handed over and did not go on starting.
    EXPECT_EQ(second.wait(), 0);
    ASSERT_TRUE(eventually([&] { return fs::exists(root / "shown"); }));
    // The shown marker holds the observing process's pid, so the request reached that copy.
    EXPECT_EQ(readFile(root / "shown"), std::to_string(first.pid));
    EXPECT_EQ(macsim::SimRunningApps(mac->sandbox()).frontmost(), first.pid);
    // The done marker lets the observer stop; it exits 0 because it was asked to show.
    std::ofstream(root / "done").close();
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(messages(root / "Logs/quorvel.log"),
              std::vector<std::string>{"INFO Quorvel is already running (pid " + std::to_string(first.pid) +
                                       "); asked it to show its window."});

    // With the first copy gone, a launch goes on starting.
    Helper third({"handover", root.string(), mac->sandbox().rootText()});
    // Exit 1: no running copy was found, so it would go on starting.
    EXPECT_EQ(third.wait(), 1);
}

TEST(ShellProcesses, AfterAMoveTheNewCopyStartsOnlyOnceTheOldProcessHasEndedAndTheDiskImageIsDetached) {
    auto mac = macsim::SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    fs::path root = mac->hostPath("/Users/owner/markers");
    fs::create_directories(root);
    // Mounted as a disk image so that the move is followed by detaching it.
    ASSERT_TRUE(macsim::SimVolumes(mac->sandbox()).mount("Quorvel", macsim::SimVolumes::Kind::diskImage));
    // The new copy notes whether the process that moved it still ran when it started.
    std::string folder = root.string();
    // The moved bundle's program records whether the pid in old.pid still runs, using kill -0, and
    // writes the marker through a partial file and a rename so it appears whole.
    std::string program = "#!/bin/sh\nold=$(cat '" + folder +
                          "/old.pid')\n"
                          "if kill -0 \"$old\" 2>/dev/null; then echo alive; else echo gone; fi > '" +
                          folder + "/started.partial'\nmv '" + folder + "/started.partial' '" + folder +
                          "/started'\n";
    ASSERT_TRUE(macsim::SimBundle::make(
        mac->sandbox(), "/Volumes/Quorvel/Quorvel.app",
        macsim::PropertyList::dict({{"CFBundleIdentifier", macsim::PropertyList::text(quorvel)}}), program));

    Helper mover({"move", folder, mac->sandbox().rootText(), "/Volumes/Quorvel/Quorvel.app"});
    ASSERT_TRUE(mover.started);
    // Exit 0 comes from the move's exit, which the helper delays by 1.5 s; if nothing moved it
    // would be 1.
    EXPECT_EQ(mover.wait(), 0);

    ASSERT_TRUE(eventually([&] { return fs::exists(root / "started"); }));
    // "gone" means the new copy started only after the old process had ended, despite its delay.
    EXPECT_EQ(readFile(root / "started"), "gone\n");
    EXPECT_TRUE(eventually([&] { return !fs::exists(mac->hostPath("/Volumes/Quorvel")); }));
    // Waits for both recorded calls, which must be opening the new copy and then detaching the
    // image.
    EXPECT_TRUE(eventually([&] { return mac->state().calls().size() == 2; }));
    EXPECT_EQ(mac->state().calls(), (std::vector<std::string>{"open /Applications/Quorvel.app",
                                                              "hdiutil detach /Volumes/Quorvel -quiet"}));
    EXPECT_EQ(messages(root / "Logs/quorvel.log"),
              std::vector<std::string>{"INFO Moved to /Applications/Quorvel.app; starting from there."});
}

} // namespace
