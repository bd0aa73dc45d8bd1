#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace macsim {

/// One command a sudoers rule lists for a user: an absolute path (or ALL) with the arguments it allows.
struct SudoersCommand {
    std::string path;
    /// None: any arguments. Empty (written "" in the file): none at all.
    std::optional<std::vector<std::string>> arguments;
    std::vector<std::string> runAs{"root"};
    bool needsPassword = true;

    bool operator==(const SudoersCommand&) const = default;
};

/// "users hosts = commands", one line of a sudoers file.
struct SudoersRule {
    std::vector<std::string> users;
    std::vector<std::string> hosts;
    std::vector<SudoersCommand> commands;
    std::string text;
    int line = 0;

    bool operator==(const SudoersRule&) const = default;
};

struct SudoersError {
    int line = 0;
    std::string reason;

    bool operator==(const SudoersError&) const = default;
};

/// The person asking sudo, as the rules match them.
struct SudoUser {
    std::string name;
    std::uint32_t uid = 0;
    std::vector<std::string> groups;
};

/// The part of the sudoers language a Mac's rule files use: comments, Defaults lines and user
/// specifications with user and host lists, run-as lists, tags and commands with arguments.
/// Defaults lines and alias definitions are checked for their form, as visudo checks them, but
/// change nothing; since no alias is kept, a name that reads as one is an error.
struct Sudoers {
    struct Parsed {
        std::vector<SudoersRule> rules;
        std::optional<SudoersError> error;
    };
    enum class Verdict { allowed, needsPassword, notAllowed };

    static Parsed parse(std::string_view text);
    /// sudo's answer for running `path arguments` as root: the last matching entry decides.
    static Verdict check(const std::vector<SudoersRule>& rules, const SudoUser& user, std::string_view path,
                         const std::vector<std::string>& arguments);
    /// Whether any entry lets the user run something without a password (then sudo -l needs none).
    static bool hasPasswordlessEntry(const std::vector<SudoersRule>& rules, const SudoUser& user);
};

} // namespace macsim
