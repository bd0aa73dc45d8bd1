/*
 * Runs MacLidSystem against a temporary simulated MacBook whose tools run as real processes and
 * record each command line, then checks the resulting commands, files and hardware. The MacLid
 * fixture makes that machine current and fixes its boot session at B-1. It also lays out the paths
 * the system writes: the session marker and saved brightness in the support folder, and the guard
 * agent's property list under LaunchAgents. Sleep is switched through sudo and pmset under a
 * sudoers rule. The crash guard writes the marker and a launchd agent and reloads it. Darkening
 * the built-in display keeps its old level in memory and in a file. The last test drives LidMode
 * over all of it from start to timer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MacSim/PropertyList.hpp"
#include "MacSim/SimMac.hpp"
#include "Quorvel/Platform/MacLidSystem.hpp"
#include "QuorvelCore/Lid/LidMode.hpp"
#include "QuorvelCore/Lid/LidScripts.hpp"
#include "Tests/QuorvelCore/Lid/LidTestSupport.hpp"
#include "Tests/Support/HeldFile.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using macsim::Hardware;
using macsim::PowerSource;

// One label names both the agent's property list file and its launchctl target.
const std::string label = "example.quorvel.Quorvel.lid-guard";

/// MacLidSystem on a fresh simulated MacBook whose owner is an administrator; its tools run as
/// real processes in the machine's sandbox.
class MacLid : public ::testing::Test {
protected:
    void SetUp() override {
        mac = macsim::SimMac::makeTemporary();
        ASSERT_TRUE(mac);
        // Made current so calls that take no machine, such as the static bootSession(), reach this
        // one; TearDown clears it again.
        macsim::SimMac::setCurrent(mac);
        // B-1 is the boot session the expected markers in these tests are built with.
        mac->setBootSession("B-1");
        support = mac->applicationSupportFolder() / "Quorvel";
        marker = support / "lid-session.json";
        brightnessFile = support / "lid-brightness";
        plist = mac->libraryFolder() / "LaunchAgents" / (label + ".plist");
        // The settings store has made the support folder by the time lid mode runs.
        fs::create_directories(support);
        // Each test's machine decides whether display services exist, not the first test's.
        system->displayServices = DisplayServicesAPI::load;
    }
    void TearDown() override { macsim::SimMac::setCurrent(nullptr); }

    // The default text is the rule line for the user owner followed by a newline.
    void installRule(const std::string& text = *LidScripts::ruleLine("owner") + "\n") {
        const auto rule = mac->hostPath("/etc/sudoers.d/quorvel");
        ASSERT_TRUE(macsim::SimState::writeFile(rule, text));
        ::chmod(rule.c_str(), 0440);
    }
    void setHardware(const std::function<void(Hardware&)>& change) { mac->updateHardware(change); }
    float brightness() const { return mac->hardware().displays.front().brightness; }
    void setBrightness(float level) {
        mac->updateHardware([&](Hardware& hardware) { hardware.displays.front().brightness = level; });
    }
    std::vector<std::string> calls() const { return mac->state().calls(); }
    /// Calls of the stand-in tools since the last look.
    std::vector<std::string> newCalls() {
        auto all = calls();
        // seenCalls counts the calls already handed out, so only those after it are returned.
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seenCalls), all.end());
        seenCalls = all.size();
        return fresh;
    }
    static std::optional<std::string> read(const fs::path& path) { return macsim::SimState::readFile(path); }

    std::shared_ptr<macsim::SimMac> mac;
    TestLog log;
    // Built with the fixture, before SetUp runs, which is why SetUp resets its displayServices
    // loader for each new machine.
    std::shared_ptr<MacLidSystem> system = std::make_shared<MacLidSystem>(log.shared());
    fs::path support;
    fs::path marker;
    fs::path brightnessFile;
    fs::path plist;
    std::size_t seenCalls = 0;
};

// Sleep switching ---------------------------------------------------------------------------

TEST_F(MacLid, SwitchesSleepThroughSudoAndPmsetAndReadsItBackFromTheRootDomain) {
    installRule();
    EXPECT_EQ(system->sleepDisabled(), false);
    EXPECT_EQ(system->setSleepDisabled(true), std::nullopt);
    EXPECT_EQ(system->sleepDisabled(), true);
    EXPECT_TRUE(mac->sleepDisabled());
    EXPECT_EQ(system->setSleepDisabled(false), std::nullopt);
    EXPECT_EQ(system->sleepDisabled(), false);
    // Each switch records sudo's own call and then the pmset it ran; sudo -n fails rather than
    // asking for a password.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "sudo -n /usr/bin/pmset -a disablesleep 1", "pmset -a disablesleep 1",
                           "sudo -n /usr/bin/pmset -a disablesleep 0", "pmset -a disablesleep 0"}));
}

TEST_F(MacLid, WithoutTheRuleSudoRefusesAndSleepStaysOn) {
    // With no rule, sudo -n refuses, its message becomes the returned error, and pmset never runs.
    EXPECT_EQ(system->setSleepDisabled(true), "sudo: a password is required");
    EXPECT_EQ(system->sleepDisabled(), false);
    EXPECT_EQ(calls(), (std::vector<std::string>{"sudo -n /usr/bin/pmset -a disablesleep 1"}));
}

TEST_F(MacLid, ASudoFailureBecomesTheErrorText) {
    struct Case {
        int status;
        std::string output;
        std::string error;
    };
    // sudo's output is trimmed of surrounding spaces and newlines and used as the error; when
    // nothing is left, the exit status is reported instead.
    const Case cases[] = {
        {1, "", "sudo exited with 1"},
        {1, "\n  sudo: a complaint \n", "sudo: a complaint"},
        {3, " \n", "sudo exited with 3"}, // nothing left once trimmed
    };
    for (const auto& c : cases) {
        mac->state().setToolScript("sudo", macsim::ToolScript{c.status, c.output});
        EXPECT_EQ(system->setSleepDisabled(true), c.error);
    }
}

TEST_F(MacLid, AHangingSudoGivesTheRunnersTimeOutTextAfterFifteenSeconds) {
    installRule();
    // sudo is made to hang, so the runner gives up at 15 s and its own timeout text becomes the
    // error.
    mac->state().setToolScript("sudo", macsim::ToolScript{0, "", 60});
    EXPECT_EQ(system->setSleepDisabled(true), "/usr/bin/sudo did not finish in 15 s");
}

TEST_F(MacLid, SleepNowAsksPmset) {
    // sleepNow reports whether pmset sleepnow succeeded; a failing exit status gives false, but
    // the call is still made.
    EXPECT_TRUE(system->sleepNow());
    EXPECT_EQ(mac->state().sleepRequests(), 1);
    mac->state().setToolScript("pmset", macsim::ToolScript{1, "pmset: refused"});
    EXPECT_FALSE(system->sleepNow());
    EXPECT_EQ(calls(), (std::vector<std::string>{"pmset sleepnow", "pmset sleepnow"}));
}

// The sudoers rule --------------------------------------------------------------------------

TEST_F(MacLid, RuleTestListsBothCommandsWithoutAPassword) {
    EXPECT_FALSE(system->ruleFileExists());
    EXPECT_FALSE(system->ruleAllowsCommands());
    // Each command is checked with sudo -n -l; without a rule the first is refused, so the second
    // is never checked.
    EXPECT_EQ(newCalls(), (std::vector<std::string>{"sudo -n -l /usr/bin/pmset -a disablesleep 1"}));

    installRule();
    EXPECT_TRUE(system->ruleFileExists());
    EXPECT_TRUE(system->ruleAllowsCommands());
    EXPECT_EQ(newCalls(), (std::vector<std::string>{"sudo -n -l /usr/bin/pmset -a disablesleep 1",
                                                    "sudo -n -l /usr/bin/pmset -a disablesleep 0"}));
}

TEST_F(MacLid, RuleTestStopsAtTheFirstRefusedCommand) {
    // Only the second command is allowed: its check never runs.
    installRule("owner ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 0\n");
    EXPECT_FALSE(system->ruleAllowsCommands());
    EXPECT_EQ(calls(), (std::vector<std::string>{"sudo -n -l /usr/bin/pmset -a disablesleep 1"}));

    // A rule file that sudo will not read: it exists but allows nothing.
    installRule();
    ::chmod(mac->hostPath("/etc/sudoers.d/quorvel").c_str(), 0666);
    EXPECT_TRUE(system->ruleFileExists());
    EXPECT_FALSE(system->ruleAllowsCommands());
}

// Readings ----------------------------------------------------------------------------------

TEST_F(MacLid, BatteryPercentIsCurrentDividedByMaximumTimesHundredRounded) {
    struct Case {
        std::vector<PowerSource> sources;
        std::optional<std::string> providing;
        std::optional<BatteryReading> reading;
    };
    const PowerSource ups{"UPS", 10, 100};
    // The percent is current / maximum × 100, rounded half away from zero: 1/3 gives 33, and 1/8
    // gives 12.5 and then 13. A source that is not InternalBattery, has a maximum of 0 or lacks
    // either value is skipped, so 5/0 is passed over and 30/40 gives 75. Battery power counts as
    // on only when the providing type is Battery Power.
    const Case cases[] = {
        {{{"InternalBattery", 57, 100}}, "Battery Power", BatteryReading{57, true}},
        {{{"InternalBattery", 1, 3}}, "Battery Power", BatteryReading{33, true}},
        {{{"InternalBattery", 1, 2}}, "AC Power", BatteryReading{50, false}},
        // Divided first: 57 / 200 × 100 is a hair below 28.5; scaling first would give 29.
        {{{"InternalBattery", 57, 200}}, "AC Power", BatteryReading{28, false}},
        {{{"InternalBattery", 1, 8}}, "AC Power", BatteryReading{13, false}}, // 12.5: halves away from zero
        // Sources that do not qualify are skipped.
        {{ups, {"InternalBattery", 5, 0}, {"InternalBattery", 30, 40}},
         "AC Power",
         BatteryReading{75, false}},
        {{{"InternalBattery", std::nullopt, 100}, {"InternalBattery", 50, std::nullopt}},
         "AC Power",
         std::nullopt},
        {{ups}, "AC Power", std::nullopt},
        // No providing type: not on battery power.
        {{{"InternalBattery", 80, 100}}, std::nullopt, BatteryReading{80, false}},
    };
    for (const auto& c : cases) {
        setHardware([&](Hardware& hardware) {
            hardware.powerSources = c.sources;
            hardware.providingPowerType = c.providing;
        });
        EXPECT_EQ(system->battery(), c.reading) << c.sources.size() << " sources";
    }
    // A desktop has no internal battery, so there is no reading at all.
    mac->setHardware(Hardware::desktop());
    EXPECT_EQ(system->battery(), std::nullopt);
}

TEST_F(MacLid, LidAndClamshellReadings) {
    EXPECT_TRUE(system->hasLid());
    EXPECT_TRUE(MacLidSystem::hasInternalBattery());
    EXPECT_EQ(system->lidClosed(), false);
    setHardware([](Hardware& hardware) { hardware.clamshellClosed = true; });
    EXPECT_EQ(system->lidClosed(), true);

    // A lid needs both the clamshell property and an internal battery.
    setHardware([](Hardware& hardware) { hardware.powerSources = {PowerSource{"UPS", 1, 2}}; });
    EXPECT_FALSE(system->hasLid());
    mac->setHardware(Hardware::desktop());
    // A desktop with a default power source has no lid, and lidClosed then has no value.
    setHardware([](Hardware& hardware) { hardware.powerSources = {PowerSource{}}; });
    EXPECT_FALSE(system->hasLid());
    EXPECT_EQ(system->lidClosed(), std::nullopt);

    struct Case {
        std::vector<macsim::Display> displays;
        std::optional<std::string> providing;
        bool awake;
    };
    const macsim::Display builtIn{1, true, 1.0f};
    const macsim::Display external{2, false, 1.0f};
    std::vector<macsim::Display> seventeen(16, builtIn);
    seventeen.push_back(external); // beyond the first 16: not looked at
    // clamshellAwake is true only with an external display among the first 16 on AC Power. A
    // built-in display alone, battery power, no providing type, no displays, or the external one
    // at index 16 each give false.
    const Case cases[] = {
        {{builtIn, external}, "AC Power", true},
        {{external}, "AC Power", true},
        {{builtIn}, "AC Power", false},
        {{builtIn, external}, "Battery Power", false},
        {{builtIn, external}, std::nullopt, false},
        {{}, "AC Power", false},
        {seventeen, "AC Power", false},
    };
    for (const auto& c : cases) {
        setHardware([&](Hardware& hardware) {
            hardware.displays = c.displays;
            hardware.providingPowerType = c.providing;
        });
        EXPECT_EQ(system->clamshellAwake(), c.awake) << c.displays.size() << " displays";
    }
}

TEST_F(MacLid, ThermalStateAboveCriticalIsCritical) {
    // States 0 to 2 map one to one; 3 and every higher state are critical.
    const std::pair<int, ThermalLevel> cases[] = {
        {0, ThermalLevel::nominal},  {1, ThermalLevel::fair},     {2, ThermalLevel::serious},
        {3, ThermalLevel::critical}, {4, ThermalLevel::critical}, {9, ThermalLevel::critical},
    };
    for (const auto& [state, level] : cases) {
        setHardware([&](Hardware& hardware) { hardware.thermalState = state; });
        EXPECT_EQ(system->thermal(), level) << state;
    }
}

TEST_F(MacLid, AdministratorThroughDsmemberutil) {
    // A true result needs exit status 0 and the member text: the non-member text, or status 2 with
    // the member text, each give false.
    EXPECT_TRUE(system->isAdmin());
    EXPECT_EQ(calls(), (std::vector<std::string>{"dsmemberutil checkmembership -U owner -G admin"}));
    mac->state().setAdmin(false);
    EXPECT_FALSE(system->isAdmin()); // "user is not a member of the group"
    mac->state().setToolScript("dsmemberutil", macsim::ToolScript{2, "user is a member of the group"});
    EXPECT_FALSE(system->isAdmin());
}

TEST_F(MacLid, AdministratorCheckGivesUpAfterFiveSeconds) {
    // The tool outlasts the five-second limit, so even the member text and status 0 give false.
    mac->state().setToolScript("dsmemberutil", macsim::ToolScript{0, "user is a member of the group", 60});
    EXPECT_FALSE(system->isAdmin());
    // The runner ended and reaped the stand-in.
    int status = 0;
    // waitpid(-1, WNOHANG) returns -1 only when this process has no child left to wait for.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
}

TEST_F(MacLid, BootSessionIsTheKernelsText) {
    EXPECT_EQ(MacLidSystem::bootSession(), "B-1");
    mac->setBootSession("B-\xFF");
    // A byte that is not valid UTF-8 comes back as the replacement character's three bytes, and an
    // empty or absent session gives none.
    EXPECT_EQ(MacLidSystem::bootSession(), "B-\xEF\xBF\xBD");
    mac->setBootSession("");
    EXPECT_EQ(MacLidSystem::bootSession(), std::nullopt);
    mac->setBootSession(std::nullopt);
    EXPECT_EQ(MacLidSystem::bootSession(), std::nullopt);
}

// The crash guard ---------------------------------------------------------------------------

TEST_F(MacLid, BeginGuardWritesTheMarkerAndTheAgentThenReloadsIt) {
    const Date until = Date::fromUnix(1709651229.9);
    ASSERT_TRUE(system->beginGuard(until));
    // The marker holds this process id, the end and the boot session, as LidScripts::marker
    // formats them.
    EXPECT_EQ(read(marker), LidScripts::marker(::getpid(), until, "B-1"));

    const auto agent = macsim::PropertyList::fromXml(read(plist).value_or(""));
    ASSERT_TRUE(agent);
    const auto script =
        LidScripts::guardScript(marker.string(), plist.string(), label, "Quorvel",
                                LidScripts::restoreCommand(), LidScripts::bootSessionCommand(), std::nullopt);
    using macsim::PropertyList;
    // The agent runs the guard script through /bin/sh -c once at load and then every 30 s, and
    // names the bundle it belongs to.
    EXPECT_EQ(*agent, PropertyList::dict({
                          {"AssociatedBundleIdentifiers",
                           PropertyList::list({PropertyList::text("example.quorvel.Quorvel")})},
                          {"Label", PropertyList::text(label)},
                          {"ProcessType", PropertyList::text("Background")},
                          {"ProgramArguments",
                           PropertyList::list({PropertyList::text("/bin/sh"), PropertyList::text("-c"),
                                               PropertyList::text(script)})},
                          {"RunAtLoad", PropertyList::flag(true)},
                          {"StartInterval", PropertyList::number(30)},
                      }));
    const std::string macPlist = "/Users/owner/Library/LaunchAgents/" + label + ".plist";
    // Each reload boots out any agent under the label before bootstrapping the file, so beginGuard
    // twice still leaves one agent loaded.
    const std::vector<std::string> reload{"launchctl bootout gui/501/" + label,
                                          "launchctl bootstrap gui/501 " + macPlist};
    EXPECT_EQ(newCalls(), reload);
    EXPECT_EQ(mac->state().agents(),
              (std::vector<macsim::LoadedAgent>{{label, macPlist, {"/bin/sh", "-c", script}}}));

    // A new end rewrites both files and leaves the agent loaded once.
    ASSERT_TRUE(system->beginGuard(LidSystem::distantFuture));
    EXPECT_EQ(read(marker), LidScripts::marker(::getpid(), LidSystem::distantFuture, "B-1"));
    // The end is written as a whole number of Unix seconds.
    EXPECT_NE(read(marker)->find("\"until\": 64092211200,"), std::string::npos);
    EXPECT_EQ(newCalls(), reload);
    EXPECT_EQ(mac->state().agents().size(), 1u);
    EXPECT_EQ(log.lines(), Lines{});

    // launchd runs it at load: it finds this live session and leaves sleep off.
    mac->state().setProcessPath(::getpid(), "/Applications/Quorvel.app/Contents/MacOS/Quorvel");
    mac->setSleepDisabled(true);
    ASSERT_TRUE(mac->runAgent(label));
    EXPECT_TRUE(mac->sleepDisabled());
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(MacLid, GuardAgentNamesTheBundleItRunsFrom) {
    // A bundle identifier given to the constructor replaces the default in
    // AssociatedBundleIdentifiers.
    MacLidSystem bundled(log.shared(), "com.example.Quorvel");
    ASSERT_TRUE(bundled.beginGuard(LidSystem::distantFuture));
    const auto agent = macsim::PropertyList::fromXml(read(plist).value_or(""));
    ASSERT_TRUE(agent);
    EXPECT_EQ(*agent->find("AssociatedBundleIdentifiers"),
              macsim::PropertyList::list({macsim::PropertyList::text("com.example.Quorvel")}));
}

TEST_F(MacLid, GuardFailuresAreLoggedAndLeaveWhatWasWritten) {
    mac->state().setToolScript("launchctl",
                               macsim::ToolScript{5, "Bootstrap failed: 5: Input/output error\n"});
    // launchctl's exit status 5 makes beginGuard fail; its trimmed output goes into one warning,
    // and the files written before it stay.
    EXPECT_FALSE(system->beginGuard(LidSystem::distantFuture));
    EXPECT_EQ(
        log.lines(),
        Lines{"WARN launchctl did not load the lid-mode guard: Bootstrap failed: 5: Input/output error"});
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_TRUE(fs::exists(plist));

    // A file where the LaunchAgents folder belongs: the marker is written, the agent is not.
    mac->state().setToolScript("launchctl", std::nullopt);
    fs::remove_all(plist.parent_path());
    fs::remove(marker);
    // A plain file where the LaunchAgents folder belongs makes writing the property list fail
    // after the marker is already written.
    ASSERT_TRUE(macsim::SimState::writeFile(plist.parent_path(), "in the way"));
    const auto before = calls().size();
    EXPECT_FALSE(system->beginGuard(LidSystem::distantFuture));
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(calls().size(), before); // launchctl is not asked
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // Only the start of the error line is checked, up to the POSIX error domain.
    EXPECT_TRUE(lines[1].starts_with("ERROR Could not write the lid-mode guard. (NSPOSIXErrorDomain "))
        << lines[1];
}

TEST_F(MacLid, EndGuardUnloadsTheAgentAndRemovesItsFiles) {
    ASSERT_TRUE(system->beginGuard(LidSystem::distantFuture));
    // lid-guard-restored is one more support file that endGuard removes.
    ASSERT_TRUE(macsim::SimState::writeFile(support / "lid-guard-restored", ""));
    // Clears the calls beginGuard made, so only endGuard's show below.
    newCalls();
    system->endGuard();
    EXPECT_EQ(newCalls(), (std::vector<std::string>{"launchctl bootout gui/501/" + label}));
    EXPECT_TRUE(mac->state().agents().empty());
    EXPECT_FALSE(fs::exists(plist));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(support / "lid-guard-restored"));

    // Without an agent property list launchctl is not asked.
    ASSERT_TRUE(macsim::SimState::writeFile(marker, "{}"));
    system->endGuard();
    EXPECT_EQ(newCalls(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(log.lines(), Lines{});
}

TEST_F(MacLid, StaleSessionIsAMarkerOfAnotherProcessOrBoot) {
    EXPECT_FALSE(system->staleSession()); // no marker
    ASSERT_TRUE(system->beginGuard(LidSystem::distantFuture));
    EXPECT_FALSE(system->staleSession()); // this process, this boot
    mac->setBootSession("B-2");
    // The same process under a different known boot session is stale.
    EXPECT_TRUE(system->staleSession()); // the Mac restarted
    mac->setBootSession(std::nullopt);
    EXPECT_FALSE(system->staleSession()); // this process; the boot cannot be told

    mac->setBootSession("B-1");
    ASSERT_TRUE(macsim::SimState::writeFile(
        marker, LidScripts::marker(::getpid() + 1, LidSystem::distantFuture, "B-1")));
    // A marker written for another process id is stale even in this boot.
    EXPECT_TRUE(system->staleSession());
    // Text that is not UTF-8 cannot be read as a marker.
    ASSERT_TRUE(macsim::SimState::writeFile(marker, "{ \"pid\": 1, \xFF }\n"));
    EXPECT_FALSE(system->staleSession());
}

TEST_F(MacLid, TheLaunchCheckRemovesWhatInterruptedWritesOfTheGuardFilesLeft) {
    const fs::path agents = plist.parent_path();
    fs::create_directories(agents);
    // Leftovers are a dot, a guard file's name, a dot and six characters. A five-character suffix,
    // another file's name, a missing leading dot or a missing suffix are all kept.
    const fs::path leftovers[] = {support / ".lid-session.json.Ab12Cd", support / ".lid-brightness.x9Y8z7",
                                  agents / ("." + label + ".plist.QwErTy")};
    const fs::path others[] = {support / ".lid-session.json.Ab12C", support / ".settings.json.Ab12Cd",
                               support / "lid-brightness.x9Y8z7",   agents / ("." + label + ".plist"),
                               agents / ".other.plist.QwErTy",      agents / "other.plist"};
    // Written plainly: a save of "other.plist" would take away what a cut-short save of it left.
    for (const auto& file : leftovers)
        std::ofstream(file) << "whole";
    for (const auto& file : others)
        std::ofstream(file) << "kept";
    const fs::path busyFile = support / ".lid-brightness.Busy01";
    ASSERT_TRUE(macsim::SimState::writeFile(busyFile, "0.5"));
    // This leftover stays held through HeldFile while the check runs and must survive it.
    testsupport::HeldFile busy(busyFile);
    ASSERT_TRUE(busy.held());

    // staleSession() is the launch check, and it also sweeps the leftovers; with no marker it
    // still returns false.
    EXPECT_FALSE(system->staleSession());
    for (const auto& file : leftovers)
        EXPECT_FALSE(fs::exists(file)) << file;
    for (const auto& file : others)
        EXPECT_EQ(read(file), "kept") << file;
    EXPECT_TRUE(fs::exists(busyFile));
    EXPECT_EQ(log.lines(), Lines{});
}

// The built-in display ----------------------------------------------------------------------

TEST_F(MacLid, DarkeningKeepsTheBrightnessInAFileAndRestoringSetsItBack) {
    setBrightness(0.75f);
    EXPECT_TRUE(system->setInternalDisplayDark(true));
    EXPECT_EQ(brightness(), 0.0f);
    // Darkening writes the old level to the file before setting 0, and restoring sets it back and
    // deletes the file.
    EXPECT_EQ(read(brightnessFile), "0.75");

    EXPECT_TRUE(system->setInternalDisplayDark(false));
    EXPECT_EQ(brightness(), 0.75f);
    EXPECT_FALSE(fs::exists(brightnessFile));

    // Nothing is kept any more: a second restore sets nothing.
    setBrightness(0.3f);
    EXPECT_TRUE(system->setInternalDisplayDark(false));
    EXPECT_EQ(brightness(), 0.3f);
    EXPECT_EQ(log.lines(), Lines{});
}

TEST_F(MacLid, BrightnessFileHoldsTheShortestTextThatReadsBack) {
    // The level is written as the shortest decimal that parses back to the same float, keeping
    // ".0" for whole numbers and exponent form for 1e-05.
    const std::pair<float, std::string> cases[] = {
        {1.0f, "1.0"}, {0.75f, "0.75"},           {0.1f, "0.1"},
        {0.0f, "0.0"}, {0.3333333f, "0.3333333"}, {1e-05f, "1e-05"},
    };
    for (const auto& [level, text] : cases) {
        setBrightness(level);
        ASSERT_TRUE(system->setInternalDisplayDark(true));
        EXPECT_EQ(read(brightnessFile), text);
        ASSERT_TRUE(system->setInternalDisplayDark(false));
        EXPECT_EQ(brightness(), level) << text; // it reads back exactly
    }
}

TEST_F(MacLid, WithoutDisplayServicesOrABuiltInDisplayDimmingOnlyWarns) {
    const Lines warning{"WARN The built-in display's brightness cannot be changed on this Mac (no built-in "
                        "display online, or "
                        "DisplayServices is missing)."};
    // Each call that cannot reach the display logs the same warning, and no brightness file is
    // written.
    setHardware([](Hardware& hardware) { hardware.displayServicesPresent = false; });
    EXPECT_FALSE(system->setInternalDisplayDark(true));
    EXPECT_FALSE(system->setInternalDisplayDark(false));
    EXPECT_EQ(log.lines(), (Lines{warning[0], warning[0]}));
    EXPECT_FALSE(fs::exists(brightnessFile));

    mac->setHardware(Hardware::desktop());
    EXPECT_FALSE(system->setInternalDisplayDark(true));
    EXPECT_EQ(log.lines().back(), warning[0]);
    // A desktop has no built-in display to find.
    EXPECT_EQ(MacLidSystem::builtInDisplay(), std::nullopt);
}

TEST_F(MacLid, DarkeningFailures) {
    setBrightness(0.75f);
    // A nonzero read status leaves the brightness as it is and writes no file.
    setHardware([](Hardware& hardware) { hardware.brightnessReadStatus = 5; });
    EXPECT_FALSE(system->setInternalDisplayDark(true));
    EXPECT_EQ(brightness(), 0.75f);
    EXPECT_FALSE(fs::exists(brightnessFile));

    setHardware([](Hardware& hardware) {
        hardware.brightnessReadStatus = 0;
        hardware.brightnessWriteStatus = -536870201;
    });
    EXPECT_FALSE(system->setInternalDisplayDark(true));
    EXPECT_EQ(brightness(), 0.75f);

    // A brightness that cannot be saved does not stop the darkening.
    setHardware([](Hardware& hardware) { hardware.brightnessWriteStatus = 0; });
    // Removing the support folder makes saving the file fail; the display is darkened anyway, with
    // the old level kept in memory.
    fs::remove_all(support);
    EXPECT_TRUE(system->setInternalDisplayDark(true));
    EXPECT_EQ(brightness(), 0.0f);
    EXPECT_EQ(
        log.lines(),
        (Lines{
            "WARN Could not read the built-in display's brightness (5), so it is left as it is.",
            "WARN macOS refused to turn the built-in display's brightness down (-536870201).",
            "WARN Could not save the display brightness to a file; after a crash it would not come back by "
            "itself (No such file or directory)."}));
    // The level kept in memory still brings it back.
    EXPECT_TRUE(system->setInternalDisplayDark(false));
    EXPECT_EQ(brightness(), 0.75f);
}

TEST_F(MacLid, ARefusedRestoreReportsFailureAndKeepsTheLevelForTheNextTry) {
    setBrightness(0.75f);
    ASSERT_TRUE(system->setInternalDisplayDark(true));
    setHardware([](Hardware& hardware) { hardware.brightnessWriteStatus = 7; });
    // A refused restore leaves the display dark and keeps both the file and the level in memory,
    // so the next try can succeed and then removes the file.
    EXPECT_FALSE(system->setInternalDisplayDark(false));
    EXPECT_EQ(brightness(), 0.0f);
    EXPECT_EQ(read(brightnessFile), "0.75");
    EXPECT_EQ(log.lines(), Lines{"WARN macOS refused to restore the built-in display's brightness (7)."});

    setHardware([](Hardware& hardware) { hardware.brightnessWriteStatus = 0; });
    EXPECT_TRUE(system->setInternalDisplayDark(false));
    EXPECT_EQ(brightness(), 0.75f);
    EXPECT_FALSE(fs::exists(brightnessFile));
}

TEST_F(MacLid, RestoresTheBrightnessAnEarlierSessionSaved) {
    setBrightness(0.0f);
    ASSERT_TRUE(macsim::SimState::writeFile(brightnessFile, "0.75"));
    // Reads the file an earlier session left, sets that level, deletes the file and logs one line.
    system->restoreSavedBrightness();
    EXPECT_EQ(brightness(), 0.75f);
    EXPECT_FALSE(fs::exists(brightnessFile));
    EXPECT_EQ(log.lines(),
              Lines{"INFO Restored the built-in display's brightness saved by the earlier lid session."});

    // Text that is no number, or no file at all: nothing happens.
    for (const char* text : {"bright", "0.75\n", "nan", ""}) {
        setBrightness(0.0f);
        ASSERT_TRUE(macsim::SimState::writeFile(brightnessFile, text));
        system->restoreSavedBrightness();
        EXPECT_EQ(brightness(), 0.0f) << text;
        EXPECT_EQ(read(brightnessFile), text);
    }
    fs::remove(brightnessFile);
    system->restoreSavedBrightness();
    EXPECT_EQ(brightness(), 0.0f);

    // A refused restore is not reported as done, and the saved level stays.
    ASSERT_TRUE(macsim::SimState::writeFile(brightnessFile, "0.5"));
    setHardware([](Hardware& hardware) { hardware.brightnessWriteStatus = 7; });
    system->restoreSavedBrightness();
    EXPECT_EQ(read(brightnessFile), "0.5");
    // The refused restore adds one warning and no success line.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines().back(), "WARN macOS refused to restore the built-in display's brightness (7).");
}

// Lid mode over the simulated Mac -----------------------------------------------------------

TEST_F(MacLid, LidModeRunsASessionFromStartToItsTimer) {
    installRule();
    mac->state().setProcessPath(::getpid(), "/Applications/Quorvel.app/Contents/MacOS/Quorvel");
    const Calendar utc("UTC", "en_US");
    // LidMode gets the system, the log and a UTC calendar, which the start message's clock text
    // uses.
    LidMode mode(system, log.shared(), utc);
    // The guard script compares the session's end with the real clock.
    const Date start = Date::now();
    mode.now = [&] { return start.addingSeconds(3600); };

    EXPECT_EQ(mode.unavailable(), std::nullopt);
    EXPECT_TRUE(mode.recoverAtLaunch());
    // The end written is start plus 3600 s, and the log line names 20% battery.
    ASSERT_EQ(mode.start(1, 20, start), std::nullopt);
    EXPECT_TRUE(mac->sleepDisabled());
    EXPECT_EQ(read(marker), LidScripts::marker(::getpid(), start.addingSeconds(3600), "B-1"));
    EXPECT_TRUE(mac->state().agent(label));
    // launchd's first run of the guard finds the session alive.
    ASSERT_TRUE(mac->runAgent(label));
    EXPECT_TRUE(mac->sleepDisabled());

    // The owner closes the lid: the display goes dark and its brightness is kept.
    setHardware([](Hardware& hardware) { hardware.clamshellClosed = true; });
    // A tick with the lid closed darkens the display and saves its level of 1.0.
    mode.tick(start.addingSeconds(60));
    EXPECT_TRUE(mode.isOn());
    EXPECT_EQ(brightness(), 0.0f);
    EXPECT_EQ(read(brightnessFile), "1.0");

    // The timer runs out with the lid still closed.
    mode.tick(start.addingSeconds(3600));
    EXPECT_FALSE(mode.isOn());
    EXPECT_FALSE(mac->sleepDisabled());
    EXPECT_EQ(brightness(), 1.0f);
    EXPECT_FALSE(fs::exists(brightnessFile));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(plist));
    EXPECT_TRUE(mac->state().agents().empty());
    EXPECT_EQ(mac->state().sleepRequests(), 1);
    ASSERT_TRUE(mode.lastEnd());
    EXPECT_EQ(mode.lastEnd()->reason, LidEnd::Reason::timer);
    EXPECT_TRUE(mode.lastEnd()->sleepBackOn);
    EXPECT_EQ(log.lines(), (Lines{"INFO Lid mode on until " + LidMode::clock(start.addingSeconds(3600), utc) +
                                      "; sleeps at 20% battery.",
                                  "INFO Lid closed: the Mac stays awake.", "INFO Lid mode off (timer).",
                                  "INFO The lid is closed, so the Mac goes to sleep now."}));
}

} // namespace
} // namespace quorvel
