/*
 * Tests Sudoers, a parser and checker for sudoers text. parse returns the rules and an optional
 * error with its line and reason, and on error the rules are empty. check returns allowed,
 * needsPassword or notAllowed for a user, a command path and its arguments. hasPasswordlessEntry
 * tells whether any NOPASSWD entry applies to the user. The cases cover the application's own
 * rule, matching by name, group and uid, tags, the last matching entry deciding, syntax errors
 * with their line, and keywords at the start of a line.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "MacSim/Sudoers.hpp"

namespace macsim {
namespace {

const std::string quorvelRule =
    "owner ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, /usr/bin/pmset -a disablesleep 0\n";
// uid 501 and the admin group matter in the second test, where "#501" and "%admin" match this
// user.
const SudoUser owner{"owner", 501, {"staff", "admin"}};

using Verdict = Sudoers::Verdict;

TEST(Sudoers, TheRuleAllowsExactlyItsTwoCommands) {
    const auto parsed = Sudoers::parse(quorvelRule);
    ASSERT_FALSE(parsed.error);
    ASSERT_EQ(parsed.rules.size(), 1u);
    struct Case {
        std::string path;
        std::vector<std::string> arguments;
        Verdict verdict;
    };
    // Arguments must match the rule word for word: a different, missing or extra argument is
    // refused, and so is a shell running the same text.
    const Case cases[] = {
        {"/usr/bin/pmset", {"-a", "disablesleep", "1"}, Verdict::allowed},
        {"/usr/bin/pmset", {"-a", "disablesleep", "0"}, Verdict::allowed},
        {"/usr/bin/pmset", {"-a", "disablesleep", "2"}, Verdict::notAllowed},
        {"/usr/bin/pmset", {"-a", "disablesleep"}, Verdict::notAllowed},
        {"/usr/bin/pmset", {"-a", "disablesleep", "1", "x"}, Verdict::notAllowed},
        {"/usr/bin/pmset", {"sleepnow"}, Verdict::notAllowed},
        {"/usr/bin/pmset", {}, Verdict::notAllowed},
        {"/bin/sh", {"-c", "/usr/bin/pmset -a disablesleep 1"}, Verdict::notAllowed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sudoers::check(parsed.rules, owner, c.path, c.arguments), c.verdict) << c.path;
    // The rule names only owner, so another user is neither allowed nor given a passwordless
    // entry.
    const SudoUser other{"guest", 502, {"staff"}};
    EXPECT_EQ(Sudoers::check(parsed.rules, other, "/usr/bin/pmset", {"-a", "disablesleep", "1"}),
              Verdict::notAllowed);
    EXPECT_TRUE(Sudoers::hasPasswordlessEntry(parsed.rules, owner));
    EXPECT_FALSE(Sudoers::hasPasswordlessEntry(parsed.rules, other));
}

TEST(Sudoers, UsersGroupsTagsAndTheLastMatchDecide) {
    // For owner, "%admin" allows everything with a password, the "#501" line after it allows
    // /bin/ls without one and /bin/cat with no arguments with one, and guest matches only the last
    // line, /usr/bin/id with any arguments.
    const auto parsed = Sudoers::parse("# comment\n"
                                       "Defaults env_reset\n"
                                       "\n"
                                       "%admin ALL = (ALL) ALL\n"
                                       "#501 ALL=(root) NOPASSWD: /bin/ls, PASSWD: /bin/cat \"\"\n"
                                       "ALL ALL=NOPASSWD: /usr/bin/id *\n");
    // The reason is streamed only when the assertion fails, so error is dereferenced only when it
    // is set.
    ASSERT_FALSE(parsed.error) << parsed.error->reason;
    EXPECT_EQ(Sudoers::check(parsed.rules, owner, "/bin/rm", {"-rf", "/"}), Verdict::needsPassword);
    // Both "%admin" and "#501" match /bin/ls, and the later NOPASSWD entry decides.
    EXPECT_EQ(Sudoers::check(parsed.rules, owner, "/bin/ls", {"-l"}), Verdict::allowed);
    // The "" after /bin/cat allows it only with no arguments, under the PASSWD tag.
    EXPECT_EQ(Sudoers::check(parsed.rules, owner, "/bin/cat", {}), Verdict::needsPassword);
    EXPECT_EQ(Sudoers::check(parsed.rules, {"guest", 502, {"staff"}}, "/usr/bin/id", {"-u"}),
              Verdict::allowed);
    // guest is not in admin and is not uid 501, so nothing but id applies.
    EXPECT_EQ(Sudoers::check(parsed.rules, {"guest", 502, {"staff"}}, "/bin/ls", {}), Verdict::notAllowed);
}

TEST(Sudoers, ReportsTheLineOfASyntaxError) {
    struct Case {
        std::string text;
        int line;
    };
    // Each text holds one fault; lines are counted from 1, and a comment line counts, as the
    // second case shows.
    const Case cases[] = {
        {"owner ALL=(root) NOPASSWD: pmset -a disablesleep 1\n", 1}, // not a full path
        {"# ok\nowner ALL\n", 2},                                    // no "="
        {"OWNER ALL=(root) NOPASSWD: /usr/bin/pmset\n", 1},          // an undefined alias
        {"owner ALL=(root) MAYBE: /usr/bin/pmset\n", 1},             // an unknown tag
        {"owner ALL=(root NOPASSWD: /usr/bin/pmset\n", 1},           // an open run-as list
        {"own'er ALL=(root) NOPASSWD: /usr/bin/pmset\n", 1},         // a character no name holds
    };
    for (const auto& c : cases) {
        const auto parsed = Sudoers::parse(c.text);
        ASSERT_TRUE(parsed.error) << c.text;
        EXPECT_EQ(parsed.error->line, c.line) << c.text;
        EXPECT_TRUE(parsed.rules.empty());
    }
}

TEST(Sudoers, KeywordsAtTheStartOfALineAreNoAccountNames) {
    // What Debian's visudo -c says of each line; a keyword is a whole word, in this letter case.
    const std::string commands =
        " ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, /usr/bin/pmset -a disablesleep 0\n";
    const std::string aliasNamedAll = "syntax error, reserved word ALL used as an alias name";
    struct Case {
        std::string text;
        std::optional<std::string> error;
    };
    // Appending commands turns each alias keyword into a definition of an alias named ALL, which
    // is reserved; Defaults followed by a rule is simply a syntax error. Blanks before the keyword
    // still leave it at the start of the line.
    const Case cases[] = {
        {"Defaults" + commands, "syntax error"},
        {"Host_Alias" + commands, aliasNamedAll},
        {"User_Alias" + commands, aliasNamedAll},
        {"Runas_Alias" + commands, aliasNamedAll},
        {"Cmnd_Alias" + commands, aliasNamedAll},
        {"Cmd_Alias" + commands, aliasNamedAll},
        {" \tCmd_Alias" + commands, aliasNamedAll},
        {"Defaults:owner" + commands, "syntax error"},
        {"Defaults", "syntax error"},
        {"Defaults=x", "syntax error"},
        {"Defaults ENV_RESET", "syntax error"},
        {"Defaults env_reset,", "syntax error"},
        {"Defaults foo=bar baz", "syntax error"},
        {"Host_Alias", "syntax error"},
        {"Cmnd_Alias=x", "syntax error"},
        // Other letter cases, longer words and later places are names like any other.
        {"defaults" + commands, std::nullopt},
        {"Defaultsx" + commands, std::nullopt},
        {"Defaults_x" + commands, std::nullopt},
        {"host_alias" + commands, std::nullopt},
        {"Cmnd_alias" + commands, std::nullopt},
        {"owner,Defaults ALL=(root) ALL", std::nullopt},
        // Well-formed settings and definitions.
        {"Defaults env_reset", std::nullopt},
        {"Defaults\t env_reset , !lecture", std::nullopt},
        {"Defaults !!lecture,passwd_tries=3", std::nullopt},
        {"Defaults passwd_tries = 3", std::nullopt},
        {"Defaults env_keep+=\"A B\", secure_path=/usr/bin:/bin", std::nullopt},
        {"Defaults:owner, root env_reset", std::nullopt},
        {"Defaults>root env_reset # a comment", std::nullopt},
        {"Host_Alias HOSTS = localhost", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = Sudoers::parse(c.text);
        // A well-formed case must parse; its reason is streamed only on failure, when error is
        // set.
        if (!c.error) {
            EXPECT_FALSE(parsed.error) << c.text << ": " << parsed.error->reason;
            continue;
        }
        ASSERT_TRUE(parsed.error) << c.text;
        EXPECT_EQ(parsed.error->line, 1) << c.text;
        EXPECT_EQ(parsed.error->reason, *c.error) << c.text;
        EXPECT_TRUE(parsed.rules.empty()) << c.text;
    }
}

} // namespace
} // namespace macsim
