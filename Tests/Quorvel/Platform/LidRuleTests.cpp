/*
 * Tests LidRule, which builds and runs the administrator commands that install or remove a sudoers
 * rule letting the owner run pmset disablesleep through sudo. The first tests pin the exact shell
 * command and script text, including how scriptSource escapes backslashes and quotes. The fixture
 * makes a simulated Mac current for one owner, holds work posted to the main queue in a deque and
 * collects completion answers in a vector. install() starts LidRule::install, checks that nothing
 * answered synchronously, drains the queue and expects exactly one answer. The remaining tests
 * check the installed file, the prompts, leftover temporary files and each way installation can
 * fail.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <filesystem>

#include "MacSim/SimMac.hpp"
#include "Quorvel/Platform/LidRule.hpp"
#include "Quorvel/Platform/Shell.hpp"
#include "QuorvelCore/Lid/LidScripts.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The rule expected for the default simulated owner, whose account name is owner, as the install
// test's file contents show.
const std::string ownerLine =
    "owner ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, /usr/bin/pmset -a disablesleep 0";

TEST(LidRule, CommandsAreTheScriptsRuleCommands) {
    EXPECT_EQ(LidRule::commands(), LidScripts::ruleCommands());
}

TEST(LidRule, InstallCommandAndScriptSourcesHaveTheirFixedForm) {
    // The install step is followed by ; rather than &&, so the temporary file is removed whichever
    // step failed. s=$? keeps the status of the && chain as the exit status.
    EXPECT_EQ(
        LidRule::installCommand(ownerLine),
        "t=$(/usr/bin/mktemp /tmp/quorvel-sudoers.XXXXXX) && /bin/echo 'owner ALL=(root) NOPASSWD: "
        "/usr/bin/pmset -a disablesleep 1, /usr/bin/pmset -a disablesleep 0' > \"$t\" && /usr/sbin/visudo "
        "-cf "
        "\"$t\" >/dev/null && /usr/bin/install -m 0440 -o root -g wheel \"$t\" /etc/sudoers.d/quorvel; s=$?; "
        "/bin/rm -f \"$t\"; exit $s");
    EXPECT_EQ(
        LidRule::scriptSource(LidRule::removalCommand, LidRule::removalPrompt),
        "do shell script \"/bin/rm -f /etc/sudoers.d/quorvel\" with prompt \"Quorvel needs your password to "
        "remove its lid-mode rule.\" with administrator privileges");
    // A backslash is doubled first, then each quote escaped.
    EXPECT_EQ(LidRule::scriptSource(R"(echo "a\b")", "P"),
              R"(do shell script "echo \"a\\b\"" with prompt "P" with administrator privileges)");
    // Worked case: the two characters backslash and quote become backslash backslash, then
    // backslash quote, four characters in all.
    EXPECT_EQ(LidRule::scriptSource(R"(\")", "P"),
              R"(do shell script "\\\"" with prompt "P" with administrator privileges)");
}

// The rule installed and removed through the simulated Mac's administrator prompt.
class LidRuleOnMac : public ::testing::Test {
protected:
    void SetUp() override { useMac({}); }
    void TearDown() override { macsim::SimMac::setCurrent(nullptr); }

    void useMac(const macsim::MacOwner& owner) {
        mac = macsim::SimMac::makeTemporary(owner);
        ASSERT_TRUE(mac);
        macsim::SimMac::setCurrent(mac);
        rule = mac->hostPath("/etc/sudoers.d/quorvel");
    }

    LidRule::MainQueue mainQueue() {
        // Work is only recorded here, so the test decides when posted work runs and can check what
        // answered before it did.
        return [this](std::function<void()> work) { posted.push_back(std::move(work)); };
    }
    LidRule::Completion record() {
        return [this](const std::optional<std::string>& error) { answers.push_back(error); };
    }
    /// Runs the main loop's posted work, in order, as later turns of the loop would.
    void turnMainLoop() {
        // The queue is checked again after each item, so work posted by running work also runs in
        // this turn.
        while (!posted.empty()) {
            auto work = std::move(posted.front());
            posted.pop_front();
            work();
        }
    }
    std::optional<std::string> install() {
        LidRule::install(mainQueue(), record());
        EXPECT_TRUE(answers.empty()); // nothing before install has returned
        turnMainLoop();
        EXPECT_EQ(answers.size(), 1u);
        // Returning an error text when no answer came keeps back() off an empty vector and makes
        // the caller's comparison fail.
        return answers.empty() ? std::optional<std::string>("no answer") : answers.back();
    }
    bool leftTemporaryFiles() const {
        for (const auto& entry : fs::directory_iterator(mac->hostPath("/tmp"))) {
            if (entry.path().filename().string().starts_with("quorvel-sudoers."))
                return true;
        }
        return false;
    }

    std::shared_ptr<macsim::SimMac> mac;
    std::string rule;
    std::deque<std::function<void()>> posted;
    std::vector<std::optional<std::string>> answers;
};

TEST_F(LidRuleOnMac, InstallCreatesTheRuleThatLetsSudoRunPmset) {
    // Before install, sudo -n -l refuses the pmset command with status 1, so the later success
    // comes from the new rule.
    EXPECT_EQ(
        Shell::run("/usr/bin/sudo", {"-n", "-l", "/usr/bin/pmset", "-a", "disablesleep", "1"}, 5).status, 1);

    EXPECT_EQ(install(), std::nullopt);

    EXPECT_EQ(macsim::SimState::readFile(rule), ownerLine + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(rule.c_str(), &info), 0);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    EXPECT_EQ(info.st_mode & 07777, 0440u);
    EXPECT_FALSE(leftTemporaryFiles());
    ASSERT_EQ(mac->prompts().size(), 1u);
    EXPECT_EQ(mac->prompts()[0].prompt, LidRule::installPrompt);
    EXPECT_EQ(mac->prompts()[0].command, LidRule::installCommand(ownerLine));

    for (const auto& command : LidRule::commands()) {
        std::vector<std::string> arguments{"-n", "-l"};
        // Splits the command on single spaces: /usr/bin/pmset -a disablesleep 1 gives four
        // arguments. next becomes the size when no space remains, which ends the loop.
        for (std::size_t at = 0, next; at < command.size(); at = next + 1) {
            next = std::min(command.find(' ', at), command.size());
            arguments.push_back(command.substr(at, next - at));
        }
        EXPECT_EQ(Shell::run("/usr/bin/sudo", arguments, 5), (Shell::Result{0, command}));
    }
    EXPECT_EQ(Shell::run("/usr/bin/sudo", {"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}, 15),
              (Shell::Result{0, ""}));
    EXPECT_TRUE(mac->sleepDisabled());
}

TEST_F(LidRuleOnMac, FailingVisudoLeavesTheRuleFileAsItWas) {
    ASSERT_TRUE(macsim::SimState::writeFile(rule, "# the earlier rule\n"));
    mac->state().setToolScript("visudo", macsim::ToolScript{1, ">>> syntax error near line 1 <<<\n", 0});

    EXPECT_EQ(install(), ">>> syntax error near line 1 <<<");

    // The && chain stops at visudo, so install never runs and the earlier file stays as written.
    EXPECT_EQ(macsim::SimState::readFile(rule), "# the earlier rule\n");
    EXPECT_FALSE(leftTemporaryFiles());
}

TEST_F(LidRuleOnMac, PromptAnswersOtherThanAcceptInstallNothing) {
    mac->setPromptAnswer(macsim::PromptAnswer::cancel);
    EXPECT_EQ(install(), "Cancelled.");
    mac->setPromptAnswer(macsim::PromptAnswer::wrongPassword);
    answers.clear();
    const auto refused = install();
    ASSERT_TRUE(refused);
    // A wrong password reports an error whose text carries the code -60005, and neither answer
    // creates the rule file.
    EXPECT_NE(refused->find("-60005"), std::string::npos);
    EXPECT_FALSE(fs::exists(rule));
}

TEST_F(LidRuleOnMac, RefusedAccountNamesShowNoPrompt) {
    for (const char* name : {"two words", "ALL", "OWNER"}) {
        // Each name gets a fresh simulated Mac, so the prompt list and the rule file start empty
        // for it.
        useMac({name, 501, true});
        answers.clear();
        EXPECT_EQ(install(), "This account name cannot be used in a sudoers rule.") << name;
        EXPECT_TRUE(mac->prompts().empty());
        EXPECT_FALSE(fs::exists(rule));
    }
}

TEST_F(LidRuleOnMac, RemovalDeletesTheRule) {
    ASSERT_EQ(install(), std::nullopt);
    LidRule::runPrivileged(std::string(LidRule::removalCommand), std::string(LidRule::removalPrompt),
                           mainQueue(), record());
    // The one answer so far is install's; the removal answers only after the loop turns.
    EXPECT_EQ(answers.size(), 1u); // runs on a later turn of the main loop
    turnMainLoop();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers.back(), std::nullopt);
    EXPECT_FALSE(fs::exists(rule));
    EXPECT_EQ(mac->prompts().back().prompt, LidRule::removalPrompt);
}

TEST_F(LidRuleOnMac, BackslashesAndQuotesReachTheShellUnchanged) {
    // The shell's test holds only when it sees both words exactly as written here.
    const std::string command = R"(test "x\\y\"" = 'x\y"')";
    LidRule::runPrivileged(command, "P", mainQueue(), record());
    turnMainLoop();
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::nullopt}));
    ASSERT_EQ(mac->prompts().size(), 1u);
    EXPECT_EQ(mac->prompts()[0].command, command);
}

TEST_F(LidRuleOnMac, WithoutTheScriptingServiceTheCommandFails) {
    // Without a current simulated Mac the scripting service is absent, so runPrivileged answers
    // with the generic failure text.
    macsim::SimMac::setCurrent(nullptr);
    LidRule::runPrivileged("true", "P", mainQueue(), record());
    turnMainLoop();
    EXPECT_EQ(answers,
              (std::vector<std::optional<std::string>>{"The command with administrator rights failed."}));
}

} // namespace
} // namespace quorvel
