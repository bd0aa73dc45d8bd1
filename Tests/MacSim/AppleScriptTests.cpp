/*
 * Runs AppleScript source through NSAppleScript against the simulated Mac the fixture provides as
 * `mac`, and checks what `do shell script` does with and without administrator privileges. A
 * privileged run first shows a prompt, which `mac->prompts()` records, and its outcome follows the
 * answer set with `setPromptAnswer`: accepted runs the command as root inside the sandbox, while
 * cancel or a wrong password runs nothing and yields an error. A failing command yields its exit
 * status and error output, and a script with no simulated Mac cannot be made at all.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "MacSim/AppleScript.hpp"
#include "MacSim/SimMac.hpp"
#include "Tests/MacSim/CurrentMacTest.hpp"

namespace macsim {
namespace {

class AdministratorPrompt : public simtest::CurrentMacTest {
protected:
    // A source that cannot be made fails the test here yet still returns no result, leaving
    // `error` as the caller passed it.
    std::optional<std::string> execute(const std::string& source, std::optional<AppleScriptError>& error) {
        const auto script = NSAppleScript::withSource(source);
        EXPECT_TRUE(script);
        return script ? script->executeAndReturnError(error) : std::nullopt;
    }
};

TEST_F(AdministratorPrompt, AcceptedRunsTheCommandAsRootInTheSandbox) {
    std::optional<AppleScriptError> error;
    const auto result =
        execute(R"(do shell script "/usr/bin/id -un; printf '%s\n' \"a\\b\" > /tmp/out" with prompt )"
                R"("Let me in." with administrator privileges)",
                error);
    // Only `id` writes to the script's output, since printf goes to the file, so the result is
    // that single line with no line feed after it.
    EXPECT_EQ(result, "root");
    // The script's own escapes are read: \n is a line feed, \" a quote, \\ a backslash.
    EXPECT_FALSE(error);
    EXPECT_EQ(SimState::readFile(mac->hostPath("/tmp/out")), "a\\b\n");
    // The prompt is recorded with the command as the shell receives it, after AppleScript's
    // escapes are read.
    EXPECT_EQ(mac->prompts(), (std::vector<PromptRecord>{
                                  {"Let me in.", "/usr/bin/id -un; printf '%s\n' \"a\\b\" > /tmp/out"}}));
}

TEST_F(AdministratorPrompt, AnswersCancelAndWrongPasswordWithoutRunningAnything) {
    const std::string source =
        R"(do shell script "echo ran > /tmp/out" with prompt "P" with administrator privileges)";
    struct Case {
        PromptAnswer answer;
        AppleScriptError error;
    };
    const Case cases[] = {
        {PromptAnswer::cancel, {-128, "User canceled."}},
        {PromptAnswer::wrongPassword,
         {-60005, "The administrator user name or password was incorrect. (-60005)"}},
    };
    // Each answer is tried in turn on the same source, and each must give no result and exactly
    // its own error number and message.
    for (const auto& c : cases) {
        mac->setPromptAnswer(c.answer);
        std::optional<AppleScriptError> error;
        EXPECT_EQ(execute(source, error), std::nullopt);
        EXPECT_EQ(error, c.error);
    }
    // Neither answer ran the command, so the file the command would have made never appears on the
    // host side.
    EXPECT_FALSE(std::filesystem::exists(mac->hostPath("/tmp/out")));
    // Both refusals still showed a prompt, one record for each case.
    EXPECT_EQ(mac->prompts().size(), 2u);
}

TEST_F(AdministratorPrompt, FailingCommandGivesItsStatusAndOutput) {
    std::optional<AppleScriptError> error;
    // The exit status becomes the error number and the command's error output becomes its message.
    EXPECT_EQ(execute(R"(do shell script "echo no way >&2; exit 3" with administrator privileges)", error),
              std::nullopt);
    EXPECT_EQ(error, (AppleScriptError{3, "no way"}));
    // The same `error` is reused, and the new failure replaces the old one; with no error output a
    // fixed message stands in its place.
    EXPECT_EQ(execute(R"(do shell script "exit 4")", error), std::nullopt);
    EXPECT_EQ(error, (AppleScriptError{4, "The command exited with a non-zero status."}));
}

TEST_F(AdministratorPrompt, WithoutPrivilegesRunsAsTheOwnerAndShowsNoPrompt) {
    std::optional<AppleScriptError> error;
    EXPECT_EQ(execute(R"(do shell script "/usr/bin/id -un")", error), "owner");
    EXPECT_TRUE(mac->prompts().empty());
    // `display dialog` is not handled and gives error -2741 instead of a result.
    EXPECT_EQ(execute(R"(display dialog "hi")", error), std::nullopt);
    EXPECT_EQ(error->number, -2741);
}

// Outside the fixture no simulated Mac is current, so the source cannot become a script.
TEST(AppleScript, NeedsASimulatedMac) {
    EXPECT_EQ(NSAppleScript::withSource("do shell script \"true\""), std::nullopt);
}

} // namespace
} // namespace macsim
