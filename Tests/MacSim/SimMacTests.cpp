/*
 * Tests for the simulated Mac, whose tools run as real host processes inside a sandbox folder. Its
 * programs include sudo, pmset, visudo, install, launchctl, id, dsmemberutil, sysctl,
 * system_profiler and ps. The fixture makes a fresh temporary machine for each test and runs its
 * programs through `launch`, which supplies the host executable and environment. Other tests check
 * how the machine reads its state files, how `SimState::writeFile` replaces a file whole, what
 * happens when many threads open one folder at the same moment, and whether folder names full of
 * shell and pattern characters still give a working machine.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "MacSim/PropertyList.hpp"
#include "MacSim/SimMac.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"
#include "Tests/Support/HeldFile.hpp"

namespace macsim {
namespace {

namespace fs = std::filesystem;

// The sudoers rule the tests install: the account owner may run pmset disablesleep 1 or 0 as root
// without a password. Its first five characters are "owner", so `substr(5)` swaps in another
// account, and dropping the final character removes the line break for use inside a shell echo.
const std::string quorvelRule =
    "owner ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, /usr/bin/pmset -a disablesleep 0\n";

// Each test gets its own temporary machine, and releasing `mac` deletes its sandbox, as the first
// test checks.
class SimMacTools : public ::testing::Test {
protected:
    void SetUp() override {
        mac = SimMac::makeTemporary();
        // A fatal failure in SetUp keeps the test body from running, so the body never uses a null
        // machine.
        ASSERT_TRUE(mac);
    }

    /// Runs a program of the simulated Mac as a real process, as the owner or as root.
    ProcessResult run(const std::string& path, std::vector<std::string> arguments, bool asRoot = false) {
        // `launch` picks the host executable and environment for the simulated path, as the owner
        // or as root.
        const auto launch = mac->launch(path, asRoot);
        // The simulated path goes in as argv[0], so the tool sees the name a Mac would give it
        // rather than the host executable's path.
        arguments.insert(arguments.begin(), path);
        return runProcess(launch.executable, arguments, launch.environment, mac->sandbox().root());
    }
    ProcessResult sudo(std::vector<std::string> arguments) {
        return run("/usr/bin/sudo", std::move(arguments));
    }
    // Writes through the host path and then sets the mode. The default of 0440 is one sudo
    // accepts, and cases pass other modes to see how sudo rejects a rule.
    void writeRule(const std::string& name, const std::string& text, mode_t mode = 0440) {
        const auto path = mac->hostPath("/etc/sudoers.d/" + name);
        ASSERT_TRUE(SimState::writeFile(path, text));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    std::shared_ptr<SimMac> mac;
};

TEST_F(SimMacTools, SandboxHoldsTheMacsFoldersAndToolsAndGoesWithTheMachine) {
    const fs::path root = mac->sandbox().root();
    for (const char* path :
         {"/usr/bin/sudo", "/usr/bin/pmset", "/bin/launchctl", "/usr/bin/dsmemberutil", "/usr/sbin/visudo",
          "/usr/bin/install", "/bin/sh", "/usr/bin/sed", "/bin/rm", "/usr/bin/mktemp", "/usr/sbin/sysctl",
          "/bin/ps", "/usr/bin/id", "/usr/sbin/system_profiler"})
        EXPECT_EQ(::access(mac->hostPath(path).c_str(), X_OK), 0) << path;
    EXPECT_TRUE(fs::is_directory(mac->hostPath("/etc/sudoers.d")));
    EXPECT_TRUE(fs::is_directory(mac->applicationSupportFolder()));
    EXPECT_EQ(mac->applicationSupportFolder(), root / "Users/owner/Library/Application Support");
    EXPECT_TRUE(mac->bootSession().has_value());
    EXPECT_FALSE(mac->sleepDisabled());
    // This pointer is the machine's last holder, so resetting it removes the whole sandbox root.
    mac.reset();
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(SimMacTools, SudoRefusesWithoutTheRuleAndRunsPmsetWithIt) {
    // With -n, sudo never prompts, so a command no rule allows fails with status 1 and the
    // password message. With -l followed by a command, sudo only checks whether that command is
    // allowed.
    EXPECT_EQ(sudo({"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}),
              (ProcessResult{1, "sudo: a password is required\n"}));
    EXPECT_EQ(sudo({"-n", "-l", "/usr/bin/pmset", "-a", "disablesleep", "1"}).status, 1);
    EXPECT_FALSE(mac->sleepDisabled());

    writeRule("quorvel", quorvelRule);
    // When the command is allowed, -l prints it in full and exits with status 0.
    EXPECT_EQ(sudo({"-n", "-l", "/usr/bin/pmset", "-a", "disablesleep", "1"}),
              (ProcessResult{0, "/usr/bin/pmset -a disablesleep 1\n"}));
    EXPECT_EQ(sudo({"-n", "-l", "/usr/bin/pmset", "-a", "disablesleep", "0"}).status, 0);
    EXPECT_EQ(sudo({"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}), (ProcessResult{0, ""}));
    EXPECT_TRUE(mac->sleepDisabled());
    // A bare "pmset" is resolved on the search path and then matched against the full path the
    // rule names.
    EXPECT_EQ(sudo({"-n", "pmset", "-a", "disablesleep", "0"}).status, 0); // found on the search path
    EXPECT_FALSE(mac->sleepDisabled());
    // Through the Mac's shell, which hands sudo sandbox paths, the rule still matches.
    EXPECT_EQ(mac->runShellCommand("/usr/bin/sudo -n /usr/bin/pmset -a disablesleep 1", false).status, 0);
    EXPECT_TRUE(mac->sleepDisabled());
    mac->setSleepDisabled(false);

    // Nothing beyond the two commands.
    EXPECT_EQ(sudo({"-n", "-l", "/usr/bin/pmset", "-a", "disablesleep", "2"}), (ProcessResult{1, ""}));
    EXPECT_EQ(sudo({"-n", "/usr/bin/pmset", "sleepnow"}).status, 1);
    // Running a shell that would call pmset is refused, because the rule names only the pmset
    // commands.
    EXPECT_EQ(sudo({"-n", "/bin/sh", "-c", "/usr/bin/pmset -a disablesleep 1"}).status, 1);
    // No sleep request was counted, which shows "sleepnow" never reached pmset.
    EXPECT_EQ(mac->state().sleepRequests(), 0);
    // pmset itself wants root.
    EXPECT_EQ(run("/usr/bin/pmset", {"-a", "disablesleep", "1"}).status, 1);
    EXPECT_FALSE(mac->sleepDisabled());
}

TEST_F(SimMacTools, SudoRejectsRulesItCannotTrust) {
    struct Case {
        const char* name;
        std::string file;
        std::string text;
        mode_t mode;
        int status;
        std::string output;
    };
    // Each case expects status 1 and sleep left on. The 0446 mode grants others write access. The
    // broken rule names pmset without a full path, so sudo reads no sudoers source at all.
    const Case cases[] = {
        {"another account", "quorvel", "guest" + quorvelRule.substr(5), 0440, 1,
         "sudo: a password is required\n"},
        {"world writable", "quorvel", quorvelRule, 0446, 1,
         "sudo: /etc/sudoers.d/quorvel is world writable\n"},
        {"broken", "quorvel", "owner ALL=(root) NOPASSWD: pmset\n", 0440, 1,
         "sudo: parse error in /etc/sudoers.d/quorvel near line 1\nsudo: no valid sudoers sources found, "
         "quitting\n"},
        // sudo skips names with a full stop or a trailing tilde.
        {"ignored name", "quorvel.bak", quorvelRule, 0440, 1, "sudo: a password is required\n"},
        {"ignored backup", "quorvel~", quorvelRule, 0440, 1, "sudo: a password is required\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Recreating the folder leaves only this case's rule file for sudo to read.
        fs::remove_all(mac->hostPath("/etc/sudoers.d"));
        fs::create_directories(mac->hostPath("/etc/sudoers.d"));
        writeRule(c.file, c.text, c.mode);
        EXPECT_EQ(sudo({"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}),
                  (ProcessResult{c.status, c.output}));
        EXPECT_FALSE(mac->sleepDisabled());
    }
}

TEST_F(SimMacTools, VisudoChecksSyntaxAndCanBeScriptedToFail) {
    ASSERT_TRUE(SimState::writeFile(mac->hostPath("/tmp/good"), quorvelRule));
    ASSERT_TRUE(SimState::writeFile(mac->hostPath("/tmp/bad"), "owner ALL=(root) NOPASSWD: pmset\n"));
    // visudo accepts both the sandbox path and, on the next line, the host path of the same file.
    EXPECT_EQ(run("/usr/sbin/visudo", {"-cf", "/tmp/good"}), (ProcessResult{0, "/tmp/good: parsed OK\n"}));
    EXPECT_EQ(run("/usr/sbin/visudo", {"-c", "-f", mac->hostPath("/tmp/good")}).status, 0);
    EXPECT_EQ(run("/usr/sbin/visudo", {"-cf", "/tmp/bad"}),
              (ProcessResult{1, "/tmp/bad:1: expected a fully-qualified path name\n"
                                "parse error in /tmp/bad near line 1\n"}));
    EXPECT_EQ(run("/usr/sbin/visudo", {"-cf", "/tmp/missing"}).status, 1);

    // A scripted visudo answers with the set status and output whatever file it is given, yet the
    // call is still recorded in `calls()`.
    mac->state().setToolScript("visudo", ToolScript{1, "visudo: refused by policy\n", 0});
    EXPECT_EQ(run("/usr/sbin/visudo", {"-cf", "/tmp/good"}),
              (ProcessResult{1, "visudo: refused by policy\n"}));
    EXPECT_EQ(mac->state().calls().back(), "visudo -cf /tmp/good");
}

TEST_F(SimMacTools, InstallPlacesTheFileWithItsModeAndNeedsRootForOwners) {
    ASSERT_TRUE(SimState::writeFile(mac->hostPath("/tmp/rule"), quorvelRule));
    const std::vector<std::string> arguments{"-m", "0440",  "-o",        "root",
                                             "-g", "wheel", "/tmp/rule", "/etc/sudoers.d/quorvel"};
    // As the owner, install cannot set the root owner, so it returns 71 and writes nothing.
    EXPECT_EQ(run("/usr/bin/install", arguments),
              (ProcessResult{71, "install: /etc/sudoers.d/quorvel: Operation "
                                 "not permitted\n"}));
    EXPECT_FALSE(fs::exists(mac->hostPath("/etc/sudoers.d/quorvel")));

    // As root, install copies the file with mode 0440 and owner uid 0, and the checks that follow
    // read both back with stat.
    EXPECT_EQ(run("/usr/bin/install", arguments, true), (ProcessResult{0, ""}));
    struct stat info {};
    ASSERT_EQ(::stat(mac->hostPath("/etc/sudoers.d/quorvel").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0440u);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(SimState::readFile(mac->hostPath("/etc/sudoers.d/quorvel")), quorvelRule);
    // Even as root, naming an owner that does not exist fails, with status 67.
    EXPECT_EQ(run("/usr/bin/install", {"-o", "nobody", "/tmp/rule", "/etc/x"}, true).status, 67);
}

TEST_F(SimMacTools, LaunchctlLoadsAndUnloadsAgentsThatTheMacCanRun) {
    const auto plist = mac->libraryFolder() / "LaunchAgents/test.agent.plist";
    // The agent's shell writes the name of the account it runs as to /tmp/ran inside the sandbox.
    const auto agent = PropertyList::dict({
        {"Label", PropertyList::text("test.agent")},
        {"ProgramArguments", PropertyList::list({PropertyList::text("/bin/sh"), PropertyList::text("-c"),
                                                 PropertyList::text("/usr/bin/id -un > /tmp/ran")})},
    });
    ASSERT_TRUE(SimState::writeFile(plist, agent.xml()));

    // gui/501 is the owner's domain (id -u answers 501 below). Loading the same agent a second
    // time gives 5, and domain gui/0 gives 125.
    EXPECT_EQ(run("/bin/launchctl", {"bootstrap", "gui/501", plist.string()}), (ProcessResult{0, ""}));
    EXPECT_EQ(run("/bin/launchctl", {"bootstrap", "gui/501", plist.string()}).status, 5); // already loaded
    EXPECT_EQ(run("/bin/launchctl", {"bootstrap", "gui/0", plist.string()}).status, 125);
    ASSERT_EQ(mac->state().agents().size(), 1u);
    EXPECT_EQ(mac->state().agents()[0].programArguments.at(2), "/usr/bin/id -un > /tmp/ran");

    // `runAgent` runs the loaded agent's program, and the "owner" written to the file shows it ran
    // as the owner.
    const auto ran = mac->runAgent("test.agent");
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->status, 0);
    EXPECT_EQ(SimState::readFile(mac->hostPath("/tmp/ran")), "owner\n");

    // The first bootout unloads the agent. The second finds nothing loaded and returns 3, and
    // after that `runAgent` has nothing to run.
    EXPECT_EQ(run("/bin/launchctl", {"bootout", "gui/501/test.agent"}), (ProcessResult{0, ""}));
    EXPECT_EQ(run("/bin/launchctl", {"bootout", "gui/501/test.agent"}).status, 3);
    EXPECT_FALSE(mac->runAgent("test.agent"));
}

TEST_F(SimMacTools, LaunchctlRefusesAgentsItCannotRead) {
    const auto plist = mac->libraryFolder() / "LaunchAgents/bad.agent.plist";
    const ProcessResult refused{5, "Bootstrap failed: 5: Input/output error\n"};
    // Each text lacks the plist wrapper, the dict or ProgramArguments, and every one gets the same
    // refusal with status 5.
    for (const std::string text :
         {"<dict/>", "<array/>", "", "<plist><dict/></plist>",
          "<plist><dict><key>Label</key><string>bad.agent</string></dict></plist>"}) {
        ASSERT_TRUE(SimState::writeFile(plist, text));
        EXPECT_EQ(run("/bin/launchctl", {"bootstrap", "gui/501", plist.string()}), refused) << text;
    }
    EXPECT_TRUE(mac->state().agents().empty());
}

TEST_F(SimMacTools, SmallToolsAnswerForTheSimulatedMac) {
    EXPECT_EQ(run("/usr/bin/id", {"-u"}).output, "501\n");
    EXPECT_EQ(run("/usr/bin/id", {"-u"}, true).output, "0\n");
    EXPECT_EQ(run("/usr/bin/id", {"-un"}).output, "owner\n");
    EXPECT_EQ(run("/usr/bin/dsmemberutil", {"checkmembership", "-U", "owner", "-G", "admin"}),
              (ProcessResult{0, "user is a member of the group\n"}));
    mac->state().setAdmin(false);
    EXPECT_EQ(run("/usr/bin/dsmemberutil", {"checkmembership", "-U", "owner", "-G", "admin"}).output,
              "user is not a member of the group\n");

    // sysctl answers kern.bootsessionuuid from the value set here, and an unknown key fails with
    // status 1.
    mac->setBootSession("B-1");
    EXPECT_EQ(run("/usr/sbin/sysctl", {"-n", "kern.bootsessionuuid"}), (ProcessResult{0, "B-1\n"}));
    EXPECT_EQ(run("/usr/sbin/sysctl", {"-n", "kern.nothing"}).status, 1);

    // The profiler reports a bridge chip only on a Mac that has one.
    EXPECT_EQ(run("/usr/sbin/system_profiler", {"SPiBridgeDataType"}), (ProcessResult{0, ""}));
    // Only after a bridge chip is set does SPiBridgeDataType print its model name.
    // SPHardwareDataType stays empty either way.
    mac->state().setBridgeChip("Apple T2 Security Chip");
    const auto report = run("/usr/sbin/system_profiler", {"SPiBridgeDataType"});
    EXPECT_EQ(report.status, 0);
    EXPECT_NE(report.output.find("Model Name: Apple T2 Security Chip\n"), std::string::npos);
    EXPECT_EQ(run("/usr/sbin/system_profiler", {"SPHardwareDataType"}), (ProcessResult{0, ""}));

    // ps answers with the path registered for a pid, not with the host's real command.
    mac->state().setProcessPath(::getpid(), "/Applications/Quorvel.app/Contents/MacOS/Quorvel");
    EXPECT_EQ(run("/bin/ps", {"-p", std::to_string(::getpid()), "-o", "comm="}).output,
              "/Applications/Quorvel.app/Contents/MacOS/Quorvel\n");
    // The child leaves at once through _exit, so none of the test framework's exit handling runs
    // in it twice.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // The child is reaped before ps asks, so its pid has no registered path and ps returns status
    // 1 with no output.
    simtest::reaped(child);
    EXPECT_EQ(run("/bin/ps", {"-p", std::to_string(child), "-o", "comm="}), (ProcessResult{1, ""}));
}

// The shell runs with the sandbox as its root: ls lists the sandbox's /etc, whose first entry is
// sudoers.d, and the probe lands in the sandbox's /tmp and not the host's.
TEST_F(SimMacTools, ShellCommandsStayInsideTheSandbox) {
    const auto result =
        mac->runShellCommand("/bin/ls /etc; echo made > /tmp/macsim-probe; cat /etc/hostname", false);
    EXPECT_NE(result.status, 0); // the simulated Mac has no /etc/hostname, whatever the host has
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), "sudoers.d");
    EXPECT_EQ(SimState::readFile(mac->hostPath("/tmp/macsim-probe")), "made\n");
    EXPECT_FALSE(fs::exists("/tmp/macsim-probe"));
}

TEST_F(SimMacTools, ScriptedToolsAnswerAsToldAndEveryCallIsNoted) {
    // A scripted sudo returns the set status and output. Clearing the script with nullopt brings
    // back the real check, which fails because no rule is installed, and both calls are still
    // recorded.
    mac->state().setToolScript("sudo", ToolScript{1, "sudo: no tty present\n", 0});
    EXPECT_EQ(sudo({"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}),
              (ProcessResult{1, "sudo: no tty present\n"}));
    mac->state().setToolScript("sudo", std::nullopt);
    EXPECT_EQ(sudo({"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}).status, 1);
    EXPECT_EQ(mac->state().calls(), (std::vector<std::string>{"sudo -n /usr/bin/pmset -a disablesleep 1",
                                                              "sudo -n /usr/bin/pmset -a disablesleep 1"}));
}

// What the Mac cannot read is not what it does not have: an administrator, sleep left on, or a count
// started again.
TEST_F(SimMacTools, StateThatCannotBeReadIsNotTakenForStateThatIsNotThere) {
    // Each state file is replaced by a folder that is not empty, so reading it fails rather than
    // finding nothing.
    const auto folder = mac->sandbox().stateFolder();
    // Unreadable state gives no administrator, an unknown sleep setting and a failing `pmset -g`.
    // `sleepnow` still succeeds but leaves the folder where the count would be.
    for (const char* name : {"admin", "sleep-disabled", "sleep-requests"}) {
        fs::remove(folder / name);
        fs::create_directories(folder / name / "inside");
    }
    EXPECT_FALSE(mac->state().isAdmin());
    EXPECT_EQ(run("/usr/bin/dsmemberutil", {"checkmembership", "-U", "owner", "-G", "admin"}).output,
              "user is not a member of the group\n");
    EXPECT_EQ(mac->state().sleepDisabled(), std::nullopt);
    EXPECT_EQ(run("/usr/bin/pmset", {"-g"}),
              (ProcessResult{1, "pmset: the power settings could not be read\n"}));
    EXPECT_EQ(run("/usr/bin/pmset", {"sleepnow"}).status, 0);
    EXPECT_TRUE(fs::is_directory(folder / "sleep-requests" / "inside"));

    // Nothing there: the defaults of a new Mac.
    for (const char* name : {"admin", "sleep-disabled", "sleep-requests"})
        fs::remove_all(folder / name);
    EXPECT_TRUE(mac->state().isAdmin());
    EXPECT_EQ(mac->state().sleepDisabled(), false);
    EXPECT_EQ(run("/usr/bin/pmset", {"sleepnow"}).status, 0);
    EXPECT_EQ(mac->state().sleepRequests(), 1);
}

// `readFile(path, error)` returns the text, or nullopt with `error` set. An empty file counts as
// text, and only a missing path gives no_such_file_or_directory.
TEST(SimState, OnlyAFileThatIsNotThereIsMissing) {
    simtest::TemporaryFolder folder;
    const auto place = folder.path / "place";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::optional<std::string> text;
        std::errc error;
    };
    const Case cases[] = {
        {"a file", [&] { simtest::writeFile(place, "kept\n"); }, "kept\n", {}},
        {"an empty file", [&] { simtest::writeFile(place, ""); }, "", {}},
        {"nothing", [] {}, std::nullopt, std::errc::no_such_file_or_directory},
        {"a folder", [&] { fs::create_directories(place); }, std::nullopt, std::errc::is_a_directory},
        // Read without waiting for a writer that never comes.
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0); }, std::nullopt,
         std::errc::invalid_argument},
        {"a link to nothing", [&] { fs::create_symlink(folder.path / "gone", place); }, std::nullopt,
         std::errc::no_link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(place);
        c.make();
        // Preset to a code no case expects, so a successful read that leaves `error` untouched
        // fails the check.
        std::error_code error = std::make_error_code(std::errc::interrupted);
        EXPECT_EQ(SimState::readFile(place, error), c.text);
        if (c.text)
            EXPECT_FALSE(error) << error.message();
        else
            EXPECT_EQ(error, c.error) << error.message();
    }
    // A file where a folder on the way should be.
    fs::remove_all(place);
    // With a regular file where a folder on the path should be, the read fails with
    // not_a_directory.
    simtest::writeFile(place, "x");
    std::error_code error;
    EXPECT_EQ(SimState::readFile(folder.path / "place" / "inside", error), std::nullopt);
    EXPECT_EQ(error, std::errc::not_a_directory);
}

// writeFile first writes a temporary copy named ".machine.plist." plus six letters or digits, then
// renames it into place. Earlier copies matching that form are removed unless another process
// holds them, and the result has mode 0644.
TEST(SimState, ASaveReplacesTheFileWholeAndTakesAwayWhatASaveCutShortLeft) {
    simtest::TemporaryFolder folder;
    const auto file = folder.path / "machine.plist";
    ASSERT_TRUE(SimState::writeFile(file, "old"));
    auto place = [&](const std::string& name) { simtest::writeFile(folder.path / name, "partial"); };
    // A save killed between writing and renaming leaves a whole temporary copy behind; one under
    // way in another process holds its copy locked.
    place(".machine.plist.a1B2c3");
    place(".machine.plist.Zz9Yy8");
    place(".machine.plist.busy01");
    // This copy stays held while the save runs, as one still being written by another process
    // would be, so the save must leave it.
    const testsupport::HeldFile busy(folder.path / ".machine.plist.busy01");
    ASSERT_TRUE(busy.held());
    // Names that are no temporary copy of this file.
    for (const char* other : {".machine.plist.a1B2c", ".machine.plist.a1B2c3d", ".other.plist.a1B2c3",
                              "machine.plist.a1B2c3", ".machine.plist.a1B2-3", "machine.plist.bad"})
        place(other);

    ASSERT_TRUE(SimState::writeFile(file, "new"));
    EXPECT_EQ(simtest::readFile(file), "new");
    // 0644: the owner reads and writes, and group and others only read.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{"machine.plist", ".machine.plist.busy01", ".machine.plist.a1B2c",
                                     ".machine.plist.a1B2c3d", ".other.plist.a1B2c3", "machine.plist.a1B2c3",
                                     ".machine.plist.a1B2-3", "machine.plist.bad"}));
}

// Ten rounds of eight threads, each opening the same new folder, while a watcher checks that tools
// stay executable once any machine is open.
TEST(SimMac, MachinesOpenedAtOnceOnOneFolderAllWorkAndNeverLoseATool) {
    // Processes that start together lay out their machine together; threads race the same way.
    for (int round = 0; round < 10; ++round) {
        simtest::TemporaryFolder parent;
        const fs::path root = parent.path / "machine";
        std::atomic<bool> opening{true};
        std::atomic<bool> laidOut{false};
        std::atomic<int> missingTools{0};
        // Once one machine is open, its tools stay usable whatever the others do.
        std::thread watcher([&] {
            // The watcher uses this Sandbox only to turn tool paths into host paths under the same
            // root.
            const Sandbox box(root);
            while (opening) {
                // The watcher starts checking only after some opener succeeded, since before then
                // the tools may not exist yet.
                if (!laidOut)
                    continue;
                for (const char* tool : {"/usr/bin/sudo", "/bin/sh", "/usr/bin/sed"}) {
                    if (::access(box.hostPath(tool).c_str(), X_OK) != 0)
                        ++missingTools;
                }
            }
        });
        // Every opener must succeed, and no name containing ".partial" may be left anywhere under
        // the root.
        std::vector<std::shared_ptr<SimMac>> macs(8);
        std::vector<std::thread> openers;
        for (auto& mac : macs)
            openers.emplace_back([&mac, &root, &laidOut] {
                mac = SimMac::open(root);
                if (mac)
                    laidOut = true;
            });
        for (auto& opener : openers)
            opener.join();
        opening = false;
        watcher.join();
        for (const auto& mac : macs) {
            ASSERT_TRUE(mac) << "round " << round;
            EXPECT_EQ(mac->loginName(), "owner");
        }
        EXPECT_EQ(missingTools, 0) << "round " << round;
        // One layout: nothing stays behind under a temporary name.
        for (const auto& entry : fs::recursive_directory_iterator(root))
            EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
        EXPECT_EQ(macs.front()->runShellCommand("echo ok", false), (ProcessResult{0, "ok\n"}));
    }
}

// The folder names hold quotes, dollar signs, backquotes, glob and shell operators, a line break
// and a non-ASCII letter. The install script makes a temporary copy, checks it with visudo,
// installs it as root with mode 0440 and exits with install's status after removing the copy.
TEST(SimMac, AFolderOfAnyNameTheHostAllowsHoldsAWorkingMachine) {
    const std::string install = "t=$(/usr/bin/mktemp /tmp/quorvel-sudoers.XXXXXX) && /bin/echo '" +
                                quorvelRule.substr(0, quorvelRule.size() - 1) +
                                "' > \"$t\" && /usr/sbin/visudo -cf \"$t\" >/dev/null && /usr/bin/install -m "
                                "0440 -o root -g wheel \"$t\" "
                                "/etc/sudoers.d/quorvel; s=$?; /bin/rm -f \"$t\"; exit $s";
    // Quotes text for the shell: each single quote becomes the sequence that closes the quote,
    // adds an escaped quote and reopens it, so "it's" becomes 'it'\''s'.
    auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    // Characters of patterns, search paths and shell text, line breaks and letters beyond ASCII.
    for (const std::string name :
         {"a^b+c:d", "it's \"hi\" $HOME `id` \\ *?[x]", "-x ~t;&|<>(){}#!=%", "line\nbreak na\u00EFve"}) {
        SCOPED_TRACE(name);
        simtest::TemporaryFolder parent;
        const fs::path root = parent.path / name;
        auto mac = SimMac::open(root);
        ASSERT_TRUE(mac);
        EXPECT_EQ(mac->sandbox().root(), root);

        // The sudoers rule goes in as the administrator prompt installs it, and sudo then honours it.
        EXPECT_EQ(mac->runShellCommand(install, true), (ProcessResult{0, ""}));
        EXPECT_TRUE(fs::exists(root / "etc/sudoers.d/quorvel"));
        EXPECT_EQ(mac->runShellCommand("/usr/bin/sudo -n /usr/bin/pmset -a disablesleep 1", false).status, 0);
        EXPECT_TRUE(mac->sleepDisabled());
        // Tools named without a folder come from the machine's search path.
        EXPECT_EQ(mac->runShellCommand("echo made > /tmp/probe; cat /tmp/probe | tr a-z A-Z", false),
                  (ProcessResult{0, "MADE\n"}));
        // A file of the owner's named by its folder on this host, as the guard script names its marker.
        const auto marker = mac->homeFolder() / "marker";
        // sed keeps the digits after "pid": in the marker, so the output is 42, even though the
        // marker's host path holds the odd folder name.
        ASSERT_TRUE(SimState::writeFile(marker, "{ \"pid\": 42 }\n"));
        EXPECT_EQ(mac->runShellCommand("m=" + quoted(marker.string()) +
                                           "; /usr/bin/sed -n 's/.*\"pid\": *\\([0-9]*\\).*/\\1/p' \"$m\"",
                                       false),
                  (ProcessResult{0, "42\n"}));
        // When the machine made a search link, it must point at the root. It is removed here so it
        // does not outlive the folder it points to.
        if (const auto link = mac->sandbox().searchLink()) {
            EXPECT_EQ(fs::read_symlink(*link), root);
            fs::remove(*link);
        }
    }
}

} // namespace
} // namespace macsim
