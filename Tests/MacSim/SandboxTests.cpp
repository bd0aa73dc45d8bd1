#include <gtest/gtest.h>

#include "MacSim/Sandbox.hpp"

namespace macsim {
namespace {

const Sandbox box("/tmp/macsim-AbC123");

TEST(Sandbox, MapsMacSystemPathsAndLeavesTheRest) {
    struct Case {
        const char* path;
        const char* host;
    };
    const Case cases[] = {
        {"/etc/sudoers.d/quorvel", "/tmp/macsim-AbC123/etc/sudoers.d/quorvel"},
        {"/usr/bin/pmset", "/tmp/macsim-AbC123/usr/bin/pmset"},
        {"/Applications/Quorvel.app", "/tmp/macsim-AbC123/Applications/Quorvel.app"},
        {"/Users/owner/Library", "/tmp/macsim-AbC123/Users/owner/Library"},
        {"/tmp/quorvel-sudoers.XXXXXX", "/tmp/macsim-AbC123/tmp/quorvel-sudoers.XXXXXX"},
        {"/tmp", "/tmp/macsim-AbC123/tmp"},
        // Already inside: mapping twice changes nothing.
        {"/tmp/macsim-AbC123/etc/x", "/tmp/macsim-AbC123/etc/x"},
        {"/tmp/macsim-AbC123", "/tmp/macsim-AbC123"},
        // A sibling that only shares the root's prefix is not inside.
        {"/tmp/macsim-AbC1234/x", "/tmp/macsim-AbC123/tmp/macsim-AbC1234/x"},
        // Not system paths.
        {"/dev/null", "/dev/null"},
        {"/proc/1/exe", "/proc/1/exe"},
        {"relative/etc", "relative/etc"},
        {"/", "/"},
        {"/etcetera", "/etcetera"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(box.hostPath(c.path), c.host) << c.path;
    }
    EXPECT_EQ(box.macPath("/tmp/macsim-AbC123/etc/sudoers.d/quorvel"), "/etc/sudoers.d/quorvel");
    EXPECT_EQ(box.macPath("/tmp/macsim-AbC123"), "/");
    EXPECT_EQ(box.macPath("/dev/null"), "/dev/null");
}

TEST(Sandbox, RefusesRootsThatCouldReachTheRealMachine) {
    EXPECT_FALSE(Sandbox::isUsableRoot("/"));
    EXPECT_FALSE(Sandbox::isUsableRoot("//"));
    EXPECT_FALSE(Sandbox::isUsableRoot("/tmp/.."));
    EXPECT_FALSE(Sandbox::isUsableRoot("relative/root"));
    EXPECT_TRUE(Sandbox::isUsableRoot("/tmp/macsim-x_1.2"));
    // Any name the host allows: the root is quoted wherever it enters shell text.
    for (const char* root : {"/tmp/with space", "/tmp/quo'te", "/tmp/a:b", "/tmp/a^b+c", "/tmp/$x\"`y`"})
        EXPECT_TRUE(Sandbox::isUsableRoot(root)) << root;
}

TEST(Sandbox, MapsCommandWordsButNotQuotedData) {
    const std::string r = "/tmp/macsim-AbC123";
    const std::string q = "'" + r + "'"; // as a word of its own the root is quoted
    struct Case {
        std::string command;
        std::string mapped;
    };
    const Case cases[] = {
        {"/bin/rm -f /etc/sudoers.d/quorvel", q + "/bin/rm -f " + q + "/etc/sudoers.d/quorvel"},
        // The sudoers line is data: its paths must reach the file unchanged.
        {"/bin/echo 'owner ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1' > \"$t\"",
         q + "/bin/echo 'owner ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1' > \"$t\""},
        // A quoted word that is a path is still a path.
        {"m='/Users/owner/it'\\''s/m.json'; cat \"/etc/x\"",
         "m='" + r + "/Users/owner/it'\\''s/m.json'; cat \"" + r + "/etc/x\""},
        {"x=$(/usr/bin/mktemp /tmp/a.XXXXXX) && y=\"$(/usr/sbin/sysctl -n kern.x)\"",
         "x=$(" + q + "/usr/bin/mktemp " + q + "/tmp/a.XXXXXX) && y=\"$(" + q +
             "/usr/sbin/sysctl -n kern.x)\""},
        {"gui/$(/usr/bin/id -u)/example.label", "gui/$(" + q + "/usr/bin/id -u)/example.label"},
        {"a 2>/dev/null >/tmp/out </etc/in", "a 2>/dev/null >" + q + "/tmp/out <" + q + "/etc/in"},
        {"[ \"$n\" -le \"$((${e:-0} + 120))\" ] && /bin/ps",
         "[ \"$n\" -le \"$((${e:-0} + 120))\" ] && " + q + "/bin/ps"},
        {"sed 's/.*\"pid\": *\\([0-9]*\\).*/\\1/p' /etc/f",
         "sed 's/.*\"pid\": *\\([0-9]*\\).*/\\1/p' " + q + "/etc/f"},
        {"echo a/etc/b \\/etc/c " + r + "/etc/d", "echo a/etc/b \\/etc/c " + r + "/etc/d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(box.mapCommand(c.command), c.mapped) << c.command;
}

TEST(Sandbox, QuotesARootOfAnyNameAsEachPlaceNeedsIt) {
    const Sandbox odd("/h/it's \"$x\" `y` \\z");
    struct Case {
        std::string command;
        std::string mapped;
    };
    const Case cases[] = {
        {"/bin/rm /etc/x", "'/h/it'\\''s \"$x\" `y` \\z'/bin/rm '/h/it'\\''s \"$x\" `y` \\z'/etc/x"},
        {"cat '/etc/x'", "cat '/h/it'\\''s \"$x\" `y` \\z/etc/x'"},
        {"cat \"/etc/x\"", "cat \"/h/it's \\\"\\$x\\\" \\`y\\` \\\\z/etc/x\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(odd.mapCommand(c.command), c.mapped) << c.command;
        // However the quotes spell the root, a word already inside the sandbox stays as it is.
        EXPECT_EQ(odd.mapCommand(c.mapped), c.mapped) << c.mapped;
    }
}

TEST(Sandbox, SearchPathHoldsOnlyTheSandboxFolders) {
    EXPECT_EQ(box.searchPath(),
              "/tmp/macsim-AbC123/usr/bin:/tmp/macsim-AbC123/bin:/tmp/macsim-AbC123/usr/sbin:"
              "/tmp/macsim-AbC123/sbin");
    EXPECT_EQ(box.searchLink(), std::nullopt);
    // A colon would split a folder's name in two: such a root is reached through a link.
    const Sandbox colon("/tmp/a:b");
    const auto link = colon.searchLink();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->string().find(':'), std::string::npos);
    EXPECT_EQ(colon.searchPath(), link->string() + "/usr/bin:" + link->string() + "/bin:" + link->string() +
                                      "/usr/sbin:" + link->string() + "/sbin");
    EXPECT_NE(Sandbox("/tmp/a:c").searchLink(), link);
}

} // namespace
} // namespace macsim
