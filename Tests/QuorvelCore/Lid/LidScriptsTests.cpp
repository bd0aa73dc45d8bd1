/*
 * Checks the text LidScripts builds for a closed-lid session: the sudoers rule line and its
 * account-name filter, the marker and the reader and staleness check over it, and the one-line
 * guard script that turns sleep back on. The string tests compare exact output. The GuardScriptRun
 * fixture then runs the guard script under /bin/sh with its tools swapped for stub scripts. Each
 * case writes files for the boot id, the clock, the process table and sudo's exit status, then
 * checks which calls were logged and which files remain. The marker text from marker() is what the
 * guard script's sed calls parse, so the two halves must agree on its spacing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QuorvelCore/Lid/LidScripts.hpp"
#include "Tests/Support/Patience.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Label handed to guardScript; with no unload command it becomes the launchctl bootout target, and
// with one given it must not appear in the script.
const std::string guardLabel = "example.quorvel.Quorvel.lid-guard";

// The restore command is the second rule command run through sudo -n, so it fails instead of
// prompting when the rule is missing or rejected.
TEST(LidScripts, CommandsAreTheRulesTwoPmsetCallsAndTheirRestore) {
    EXPECT_EQ(LidScripts::ruleCommands()[0], "/usr/bin/pmset -a disablesleep 1");
    EXPECT_EQ(LidScripts::ruleCommands()[1], "/usr/bin/pmset -a disablesleep 0");
    EXPECT_EQ(LidScripts::restoreCommand(), "/usr/bin/sudo -n /usr/bin/pmset -a disablesleep 0");
    EXPECT_EQ(LidScripts::bootSessionCommand(), "/usr/sbin/sysctl -n kern.bootsessionuuid");
}

// ruleLine returns an optional, so comparing it with a string checks both that a line came back
// and its text; the newline check keeps the line a single sudoers entry.
TEST(LidScripts, RuleLineForAnAcceptedName) {
    EXPECT_EQ(
        LidScripts::ruleLine("owner"),
        "owner ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, /usr/bin/pmset -a disablesleep 0");
    const auto line = LidScripts::ruleLine("a.b-c_9");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind("a.b-c_9 ALL=(root) NOPASSWD: ", 0), 0u);
    EXPECT_TRUE(line->ends_with("/usr/bin/pmset -a disablesleep 0"));
    EXPECT_EQ(line->find('\n'), std::string::npos);
}

// Refused are names with blanks, quotes, separators, non-ASCII bytes or a leading % or #, names
// made only of capitals, digits and underscores that begin with a capital, and the exact reserved
// words. The second loop shows that one lower-case letter, a leading digit or underscore, or a dot
// or hyphen lets a name pass.
TEST(LidScripts, RuleLineRefusesNamesSudoWouldNotReadAsThatAccount) {
    const char* refused[] = {
        "", "two words", "o'brien", "a;b", "j\xC3\xBCrgen" /* ü */, "me\xF0\x9F\x98\x80" /* emoji */,
        "own\ner", "a,b", "a:b", "a=b", "(root)", "%admin", "#501",
        // sudoers reads these as ALL or as an (undefined) alias, never as the account.
        "ALL", "OWNER", "A", "ADMIN_2", "X9",
        // ... and these as the start of a setting or of an alias definition.
        "Defaults", "Host_Alias", "User_Alias", "Runas_Alias", "Cmnd_Alias", "Cmd_Alias"};
    for (const char* name : refused)
        EXPECT_EQ(LidScripts::ruleLine(name), std::nullopt) << name;
    // Lower case, mixed case, a leading digit or a full stop keeps a name an account name.
    for (const char* name : {"all", "Owner", "oWNER", "9LIVES", "A.B", "A-B", "_ADMIN", "defaults",
                             "Defaultsx", "Defaults_x", "host_alias", "Cmnd_alias"})
        EXPECT_NE(LidScripts::ruleLine(name), std::nullopt) << name;
}

// until is whole Unix seconds with the fraction dropped (1700000000.9 is written as 1700000000).
// The second case shows Date's raw value is not Unix time: 63113904000 plus 978307200 gives
// 64092211200. A negative pid and an empty boot are written as given.
TEST(LidScripts, MarkerIsFixedText) {
    EXPECT_EQ(LidScripts::marker(4242, Date::fromUnix(1700000000.9), "6F1A-B2"),
              "{ \"pid\": 4242, \"until\": 1700000000, \"boot\": \"6F1A-B2\" }\n");
    // The far future of a lid mode without a timer: 4001-01-01 00:00:00 UTC.
    EXPECT_EQ(LidScripts::marker(-7, Date{63113904000.0}, ""),
              "{ \"pid\": -7, \"until\": 64092211200, \"boot\": \"\" }\n");
}

// value finds the first "key": with the colon right after the closing quote and skips spaces only.
// It then reads either quoted text up to the next quote or the end, or a run of characters it
// counts as numeric. An empty quoted value gives "", but an empty numeric run gives no value.
TEST(LidScripts, ValueReadsQuotedTextAndNumericRuns) {
    const std::string marker = "{ \"pid\": 4242, \"until\": 1700000000, \"boot\": \"6F1A-B2\" }\n";
    struct Case {
        std::string key;
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"pid", marker, "4242"},
        {"until", marker, "1700000000"},
        {"boot", marker, "6F1A-B2"},
        {"absent", marker, std::nullopt},
        {"pid", "{\"pid\":    77}", "77"},                           // several blanks skipped
        {"pid", "{\"pid\":  ", std::nullopt},                        // only blanks follow
        {"boot", "{\"boot\":  \"", ""},                              // a lone quote at the end
        {"boot", "{\"boot\": \"abc", "abc"},                         // no closing quote
        {"boot", "{\"boot\": \"\" }", ""},                           // empty quoted value
        {"pid", "{\"pid\": -5}", std::nullopt},                      // a sign is no digit
        {"pid", "{\"pid\":\t5}", std::nullopt},                      // tabs are not skipped
        {"pid", "{\"pid\" : 5}", std::nullopt},                      // nothing between key and colon
        {"pid", "{\"pid\": \xD9\xA3\xD9\xA4x}", "\xD9\xA3\xD9\xA4"}, // Arabic-Indic digits are numeric
        {"pid", "{\"pid\": 12\"pid\": 3}", "12"},                    // the first occurrence counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(LidScripts::value(c.key, c.text), c.expected) << c.key << " in " << c.text;
}

// isStale compares the marker's pid with the caller's. It compares the marker's boot only when the
// current boot id is known, and then a missing boot entry counts as different. A missing or
// overflowing pid reads as 0, so it matches a caller pid of 0.
TEST(LidScripts, StaleWhenAnotherProcessOrBootWroteTheMarker) {
    const std::string own = LidScripts::marker(4242, Date::fromUnix(1700000000), "B-1");
    struct Case {
        std::string marker;
        std::int32_t pid;
        std::optional<std::string> boot;
        bool stale;
    };
    const Case cases[] = {
        {own, 4242, "B-1", false},
        {own, 4243, "B-1", true},
        {own, 4243, std::nullopt, true},
        {own, 4242, std::nullopt, false}, // the current boot is unknown: trust the pid
        {own, 4242, "B-2", true},
        {"{ \"pid\": 4242 }", 4242, "B-1", true}, // no boot entry while the boot is known
        {"{ \"boot\": \"B-1\" }", 4242, "B-1", true},
        {"{ \"boot\": \"B-1\" }", 0, "B-1", false},                       // a missing pid reads as 0
        {"{ \"pid\": 99999999999, \"boot\": \"B-1\" }", 0, "B-1", false}, // overflow reads as 0
        {"", 0, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LidScripts::isStale(c.marker, c.pid, c.boot), c.stale) << c.marker << " pid " << c.pid;
}

// With no marker file the script exits 0 at once. It keeps the session only if the marker has a
// pid, its boot matches sysctl, now is at most 120 s past until, and ps names a process ending in
// the app name. Otherwise it runs the restore, and only if that succeeds removes the marker, the
// plist and the launchd job.
TEST(LidScripts, GuardScriptMatchesItsFixedForm) {
    const std::string markerPath = "/Users/owner/Library/Application Support/Quorvel/lid-session.json";
    const std::string plistPath = "/Users/owner/Library/LaunchAgents/example.quorvel.Quorvel.lid-guard.plist";
    std::string expected =
        R"GUARD(m=M; [ -f "$m" ] || exit 0; pid=$(/usr/bin/sed -n 's/.*"pid": *\([0-9]*\).*/\1/p' "$m"); end=$(/usr/bin/sed -n 's/.*"until": *\([0-9]*\).*/\1/p' "$m"); boot=$(/usr/bin/sed -n 's/.*"boot": *"\([^"]*\)".*/\1/p' "$m"); now=$(/bin/date +%s); if [ -n "$pid" ] && [ "$boot" = "$(/usr/sbin/sysctl -n kern.bootsessionuuid)" ] && [ "$now" -le "$((${end:-0} + 120))" ] &&    /bin/ps -p "$pid" -o comm= 2>/dev/null | /usr/bin/grep -q 'Quorvel$'; then exit 0; fi; /usr/bin/sudo -n /usr/bin/pmset -a disablesleep 0 && /bin/rm -f "$m" && /bin/rm -f P && /bin/launchctl bootout gui/$(/usr/bin/id -u)/example.quorvel.Quorvel.lid-guard)GUARD";
    // Splicing in shellQuoted output keeps this expectation matching whatever quoting the script
    // gives the paths, which contain spaces.
    expected.replace(expected.find("m=M;"), 4, "m=" + LidScripts::shellQuoted(markerPath) + ";");
    expected.replace(expected.find(" -f P "), 6, " -f " + LidScripts::shellQuoted(plistPath) + " ");
    const auto script =
        LidScripts::guardScript(markerPath, plistPath, guardLabel, "Quorvel", LidScripts::restoreCommand(),
                                LidScripts::bootSessionCommand(), std::nullopt);
    EXPECT_EQ(script, expected);
    EXPECT_EQ(script.find('\n'), std::string::npos);
}

// With every value empty, the length is the fixed text alone: 2+2+270+110+3+19+34+2+4 = 446, where
// 3 is the grep pattern '$' built from the empty app name. An empty but present unload command
// leaves nothing after the last " && ", unlike nullopt, which brings in launchctl bootout.
TEST(LidScripts, GuardScriptFixedPiecesHaveTheirLengths) {
    // Built from empty values, the script is the fixed pieces alone plus the quotes of three values.
    const auto script = LidScripts::guardScript("", "", "", "", "", "", std::string());
    const std::string quotedName = "'$'";
    EXPECT_EQ(script.size(), 2 + 2 + 270 + 110 + quotedName.size() + 19 + 34 + 2 + 4);
    EXPECT_TRUE(script.ends_with("'' && "));
}

// shellQuoted closes the quote, writes an escaped quote and reopens it, so an apostrophe in a path
// or app name reaches the shell intact. A given unload command replaces the whole launchctl step,
// which is why neither the label nor launchctl appears.
TEST(LidScripts, GuardScriptQuotesPathsAndTakesAnUnloadCommand) {
    EXPECT_EQ(LidScripts::shellQuoted("/tmp/it's/lid-session.json"), R"('/tmp/it'\''s/lid-session.json')");
    const auto script = LidScripts::guardScript("/tmp/it's/lid-session.json", "/p'l", guardLabel, "Quo'rvel",
                                                "RESTORE", "BOOT", std::string("UNLOAD"));
    EXPECT_EQ(script.rfind(R"(m='/tmp/it'\''s/lid-session.json'; )", 0), 0u);
    EXPECT_NE(script.find(R"(grep -q 'Quo'\''rvel$'; then)"), std::string::npos);
    EXPECT_NE(script.find(R"(; fi; RESTORE && /bin/rm -f "$m" && /bin/rm -f '/p'\''l' && UNLOAD)"),
              std::string::npos);
    EXPECT_TRUE(script.ends_with(" && UNLOAD"));
    EXPECT_EQ(script.find(guardLabel), std::string::npos);
    EXPECT_EQ(script.find("launchctl"), std::string::npos);
}

// The guard script under the system's plain POSIX shell, with the tools it calls replaced by stubs
// that read their answers from files and note their calls.
class GuardScriptRun : public ::testing::Test {
protected:
    // Each test gets a fresh folder with defaults of boot B-1, sudo exiting 0 and a plist present.
    // The stubs reread the folder's files on every call, so a case only rewrites files. ps prints
    // proc/<pid> when called as -p pid -o comm= and exits 1 otherwise, which the script reads as a
    // dead process. sudo and launchctl append their arguments to calls.
    void SetUp() override {
        char pattern[] = "/tmp/quorvel-guard-XXXXXX";
        // mkdtemp fills in the X's in place, so pattern names the created folder afterwards.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        stubs = dir / "stubs";
        fs::create_directories(stubs);
        fs::create_directories(dir / "proc");
        // A quote in the folder proves the script's own quoting under the shell.
        fs::create_directories(dir / "it's");
        markerPath = dir / "it's" / "lid-session.json";
        plistPath = dir / "it's" / "guard.plist";
        const std::string d = dir.string();
        stub("sysctl", "cat '" + d + "/boot'");
        stub("date", "cat '" + d + "/now'");
        stub("ps", "[ \"$1\" = -p ] && [ \"$3\" = -o ] && [ \"$4\" = comm= ] && [ -f '" + d +
                       "/proc/'\"$2\" ] && exec cat '" + d + "/proc/'\"$2\"\nexit 1");
        stub("sudo", "echo \"sudo $*\" >> '" + d + "/calls'\nexit \"$(cat '" + d + "/sudo-status')\"");
        stub("launchctl", "echo \"launchctl $*\" >> '" + d + "/calls'");
        stub("id", "[ \"$1\" = -u ] && echo 501");
        write("boot", "B-1\n");
        write("sudo-status", "0\n");
        write(plistPath, "<plist/>");
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const fs::path& path, const std::string& text) {
        // Relative paths land inside the test folder; absolute ones such as markerPath are used as
        // given.
        std::ofstream file(path.is_absolute() ? path : dir / path, std::ios::binary);
        file << text;
    }
    // A missing file reads as an empty string, so a case with no logged calls compares equal to
    // "".
    std::string read(const fs::path& path) {
        std::ifstream file(dir / path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void stub(const std::string& name, const std::string& body) {
        write(stubs / name, "#!/bin/sh\n" + body + "\n");
        // owner_all gives the owner read, write and execute, enough for the shell to run the stub
        // found on PATH.
        fs::permissions(stubs / name, fs::perms::owner_all);
    }
    void setNow(long long seconds) { write("now", std::to_string(seconds) + "\n"); }
    void runsAs(int pid, const std::string& command) {
        write(fs::path("proc") / std::to_string(pid), command + "\n");
    }

    /// The script with its absolute tool paths cut to bare names, so the stubs on PATH answer.
    int runGuard() {
        // nullopt as the unload command keeps the launchctl bootout step, which then reaches the
        // launchctl stub.
        std::string script = LidScripts::guardScript(markerPath.string(), plistPath.string(), guardLabel,
                                                     "Quorvel", LidScripts::restoreCommand(),
                                                     LidScripts::bootSessionCommand(), std::nullopt);
        // Each path is matched with its trailing space and becomes the bare name, so PATH finds
        // the stub first; sed, grep and rm have no stub and resolve to the system copies. For
        // example, /usr/bin/sudo -n /usr/bin/pmset ... becomes sudo -n /usr/bin/pmset ..., which
        // is the line the sudo stub logs.
        for (const char* tool : {"/usr/bin/sed ", "/bin/date ", "/bin/ps ", "/usr/bin/grep ", "/bin/rm ",
                                 "/usr/bin/sudo ", "/bin/launchctl ", "/usr/bin/id ", "/usr/sbin/sysctl "}) {
            const std::string path = tool;
            const std::string bare = path.substr(path.rfind('/') + 1);
            // The search resumes after the inserted bare name, so text already replaced is not
            // scanned again.
            for (auto at = script.find(path); at != std::string::npos;
                 at = script.find(path, at + bare.size()))
                script.replace(at, path.size(), bare);
        }
        write("guard.sh", script);
        // Bounded: a script that hangs is ended (status 124, or 137 when it ignores the request).
        const std::string command = "PATH='" + stubs.string() + ":/usr/bin:/bin' timeout -k 5 " +
                                    std::to_string(testsupport::patience.count()) + " /bin/sh '" +
                                    (dir / "guard.sh").string() + "' </dev/null >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // A run ended by a signal returns -1, which no case expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
    fs::path stubs;
    fs::path markerPath;
    fs::path plistPath;
};

// Each case rebuilds the files an earlier case may have removed and runs the script. It then
// checks the logged calls, whether the marker and plist remain, and that the status is 0 exactly
// when sudo succeeded.
TEST_F(GuardScriptRun, RestoresSleepOnlyWhenTheSessionIsGone) {
    const long long until = 1700000000;
    const std::string quorvel = "/Applications/Quorvel.app/Contents/MacOS/Quorvel";
    // A full restore logs sudo with the pmset path untouched, then bootout for uid 501 from the id
    // stub and guardLabel.
    const std::string restored = "sudo -n /usr/bin/pmset -a disablesleep 0\n"
                                 "launchctl bootout gui/501/example.quorvel.Quorvel.lid-guard\n";
    struct Case {
        const char* name;
        std::optional<std::string> marker; // none: no marker file
        long long now;
        std::optional<std::string> process; // what ps prints for pid 4242
        int sudoStatus;
        std::string calls;
        bool filesStay;
    };
    const std::string marker = LidScripts::marker(4242, Date::fromUnix(until), "B-1");
    // until+120 still passes now <= end+120, while until+121 does not. A missing until reads as 0
    // through ${end:-0}, so now is far past it. A missing pid or boot entry fails its own test.
    // When sudo exits 1 the && chain stops, so nothing more is logged and both files stay.
    const Case cases[] = {
        {"live owner", marker, until - 3600, quorvel, 0, "", true},
        {"within the grace period", marker, until + 120, quorvel, 0, "", true},
        {"no timer", LidScripts::marker(4242, Date{63113904000.0}, "B-1"), until, quorvel, 0, "", true},
        {"expired", marker, until + 121, quorvel, 0, restored, false},
        {"other boot", LidScripts::marker(4242, Date::fromUnix(until), "B-0"), until, quorvel, 0, restored,
         false},
        {"no boot entry", "{ \"pid\": 4242, \"until\": 1700000000 }\n", until, quorvel, 0, restored, false},
        {"dead pid", marker, until, std::nullopt, 0, restored, false},
        {"pid of another program", marker, until, "/Applications/Other.app/Contents/MacOS/Other", 0, restored,
         false},
        {"no pid", "{ \"until\": 1700000000, \"boot\": \"B-1\" }\n", until, quorvel, 0, restored, false},
        {"no until", "{ \"pid\": 4242, \"boot\": \"B-1\" }\n", until, quorvel, 0, restored, false},
        {"restore fails", marker, until + 121, quorvel, 1, "sudo -n /usr/bin/pmset -a disablesleep 0\n",
         true},
        {"no marker", std::nullopt, until + 121, std::nullopt, 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing calls, the ps answer and the marker, and rewriting the plist, keeps one case's
        // leftovers from deciding the next.
        fs::remove(dir / "calls");
        fs::remove(dir / "proc" / "4242");
        fs::remove(markerPath);
        write(plistPath, "<plist/>");
        if (c.marker)
            write(markerPath, *c.marker);
        setNow(c.now);
        if (c.process)
            runsAs(4242, *c.process);
        write("sudo-status", std::to_string(c.sudoStatus) + "\n");

        const int status = runGuard();

        EXPECT_EQ(read("calls"), c.calls);
        // The marker can only remain if the case wrote one.
        EXPECT_EQ(fs::exists(markerPath), c.filesStay && c.marker.has_value());
        EXPECT_EQ(fs::exists(plistPath), c.filesStay);
        // Keeping the session and a successful restore chain both exit 0, so only a failing sudo
        // gives a nonzero status.
        EXPECT_EQ(status == 0, c.sudoStatus == 0);
    }
}

} // namespace
} // namespace quorvel
