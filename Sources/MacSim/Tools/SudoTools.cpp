/*
 * Simulates sudo and visudo -c against the sandbox's sudoers files. readSources gathers the rules
 * and stops at the first world-writable file, file not owned by uid 0, or parse error.
 * resolveCommand finds the command's Mac path. runSudo checks the rules for the caller, then
 * lists, refuses or runs the command as root, since no password can ever be given. runVisudo only
 * parses one file and reports the first error.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/Sudoers.hpp"
#include "MacSim/Tools/Tool.hpp"

namespace macsim::tools {

namespace fs = std::filesystem;

namespace {

// Rules in reading order. When error is set they cover only the files before the failing one, and
// runSudo never uses them.
struct Sources {
    std::vector<SudoersRule> rules;
    std::optional<std::string> error; // sudo's complaint; it then refuses everything
};

/// The rule files sudo reads: /etc/sudoers and the files of /etc/sudoers.d whose names hold no
/// full stop and do not end in a tilde, in name order.
Sources readSources(const Sandbox& sandbox) {
    std::vector<std::string> files;
    if (fs::exists(sandbox.hostPath("/etc/sudoers")))
        files.push_back("/etc/sudoers");
    std::vector<std::string> included;
    std::error_code error;
    // A missing /etc/sudoers.d sets error instead of throwing, and the loop then runs zero times;
    // that is not a failure.
    for (const auto& entry : fs::directory_iterator(sandbox.hostPath("/etc/sudoers.d"), error)) {
        const auto name = entry.path().filename().string();
        // For example, admins is read, while admins.bak and admins~ are skipped.
        if (name.find('.') == std::string::npos && !name.ends_with("~"))
            included.push_back("/etc/sudoers.d/" + name);
    }
    // A byte-wise sort, so the included files are read after /etc/sudoers in name order.
    std::sort(included.begin(), included.end());
    files.insert(files.end(), included.begin(), included.end());

    Sources sources;
    for (const auto& file : files) {
        const auto host = sandbox.hostPath(file);
        struct stat info {};
        // A file that cannot be stat'ed, such as one removed since the listing, is skipped
        // silently.
        if (::stat(host.c_str(), &info) != 0)
            continue;
        // The world-writable check comes before the owner check, so a file failing both reports
        // only world writable.
        if (info.st_mode & S_IWOTH) {
            sources.error = "sudo: " + file + " is world writable";
            return sources;
        }
        if (info.st_uid != 0) {
            sources.error =
                "sudo: " + file + " is owned by uid " + std::to_string(info.st_uid) + ", should be 0";
            return sources;
        }
        // An unreadable file parses as empty text.
        const auto parsed = Sudoers::parse(SimState::readFile(host).value_or(""));
        if (parsed.error) {
            sources.error = "sudo: parse error in " + file + " near line " +
                            std::to_string(parsed.error->line) +
                            "\nsudo: no valid sudoers sources found, quitting";
            return sources;
        }
        sources.rules.insert(sources.rules.end(), parsed.rules.begin(), parsed.rules.end());
    }
    return sources;
}

/// A command name without a slash is looked up in the simulated Mac's search path.
std::optional<std::string> resolveCommand(const Sandbox& sandbox, const std::string& command) {
    // Executability is tested on the host copy of the Mac path.
    auto runnable = [&](const std::string& macPath) {
        return ::access(sandbox.hostPath(macPath).c_str(), X_OK) == 0;
    };
    // A command containing a slash, such as ./tool or /usr/bin/true, is used as given and never
    // searched.
    if (command.find('/') != std::string::npos)
        return runnable(command) ? std::optional(command) : std::nullopt;
    // The first executable match wins, so a name in /usr/bin/ shadows the same name in /bin/.
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
        const std::string candidate = folder + command;
        if (runnable(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

int runSudo(ToolRun& run) {
    bool list = false;
    std::size_t index = 0;
    // Options end at --, which is itself consumed, or at the first argument that is not a dash
    // followed by something. Letters are read one by one, so -nl sets list, and n is accepted and
    // ignored.
    for (; index < run.arguments.size(); ++index) {
        const auto& argument = run.arguments[index];
        if (argument == "--") {
            ++index;
            break;
        }
        if (argument.size() < 2 || argument.front() != '-')
            break;
        for (char option : argument.substr(1)) {
            if (option == 'l') {
                list = true;
            } else if (option != 'n') {
                complain(std::string("sudo: invalid option -- '") + option + "'");
                return 1;
            }
        }
    }
    // Without a terminal sudo can never ask for a password, so it behaves as with -n.
    // The shell hands over sandbox paths; sudo matches its rules against the Mac's own.
    std::vector<std::string> command;
    for (auto argument = run.arguments.begin() + static_cast<std::ptrdiff_t>(index);
         argument != run.arguments.end(); ++argument)
        command.push_back(run.sandbox.macPath(*argument));
    // sudo -l with no command lists the rules; sudo with nothing at all is a usage error.
    if (command.empty() && !list) {
        complain("usage: sudo [-nl] command [arg ...]");
        return 1;
    }
    // An admin login user who is not already root is given the admin group as well; root gets
    // staff only.
    const SudoUser user{run.userName(), run.userId(),
                        run.state.isAdmin() && !run.asRoot ? std::vector<std::string>{"staff", "admin"}
                                                           : std::vector<std::string>{"staff"}};
    Sources sources;
    // When already root, the sudoers files are never read: rules stay empty and every command is
    // allowed.
    if (!run.asRoot) {
        sources = readSources(run.sandbox);
        if (sources.error) {
            complain(*sources.error);
            return 1;
        }
    }
    // As root, only the header prints, because the rules were never read.
    if (command.empty()) {
        if (!run.asRoot && !Sudoers::hasPasswordlessEntry(sources.rules, user)) {
            complain("sudo: a password is required");
            return 1;
        }
        say("User " + user.name + " may run the following commands on this Mac:");
        for (const auto& rule : sources.rules)
            say("    " + rule.text);
        return 0;
    }
    const auto path = resolveCommand(run.sandbox, command.front());
    if (!path) {
        complain("sudo: " + command.front() + ": command not found");
        return 1;
    }
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    // As root the rules are skipped; otherwise the resolved Mac path and the remaining arguments
    // are matched.
    const auto verdict =
        run.asRoot ? Sudoers::Verdict::allowed : Sudoers::check(sources.rules, user, *path, arguments);
    // With -l and a command, an allowed command prints its resolved line, e.g. sudo -l ls /tmp
    // prints /usr/bin/ls /tmp if /usr/bin/ls is executable. A user refused outright but holding
    // some passwordless entry gets exit 1 with no message.
    if (list) {
        if (verdict == Sudoers::Verdict::allowed) {
            std::string line = *path;
            for (const auto& argument : arguments)
                line += " " + argument;
            say(line);
            return 0;
        }
        if (verdict == Sudoers::Verdict::notAllowed && Sudoers::hasPasswordlessEntry(sources.rules, user))
            return 1;
        complain("sudo: a password is required");
        return 1;
    }
    // Every verdict other than allowed ends here, including one that would need a password.
    if (verdict != Sudoers::Verdict::allowed) {
        complain("sudo: a password is required");
        return 1;
    }
    std::vector<std::string> argv{*path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // argv[0] is the Mac path while the host copy is executed, with root passed on to it.
    return execute(run, run.sandbox.hostPath(*path), argv, true);
}

int runVisudo(ToolRun& run) {
    bool check = false;
    std::optional<std::string> file;
    // -cf takes the next argument as the file and also turns checking on. A bare -f needs -c given
    // separately.
    for (std::size_t i = 0; i < run.arguments.size(); ++i) {
        const auto& argument = run.arguments[i];
        if (argument == "-c") {
            check = true;
        } else if (argument == "-f" || argument == "-cf") {
            check = check || argument == "-cf";
            if (i + 1 >= run.arguments.size()) {
                complain("visudo: option requires an argument -- 'f'");
                return 1;
            }
            file = run.arguments[++i];
        } else {
            complain("usage: visudo -c [-f sudoers]");
            return 1;
        }
    }
    // Without checking, nothing is edited; the tool only refuses.
    if (!check) {
        complain("visudo: only checking (-c) is possible here");
        return 1;
    }
    // The file name passes through macPath like other arguments; without -f it is /etc/sudoers.
    const std::string macFile = run.sandbox.macPath(file.value_or("/etc/sudoers"));
    const auto text = SimState::readFile(run.sandbox.hostPath(macFile));
    if (!text) {
        complain("visudo: unable to open " + macFile + ": No such file or directory");
        return 1;
    }
    const auto parsed = Sudoers::parse(*text);
    if (parsed.error) {
        // The first line gives the parser's reason, the second the summary line.
        complain(macFile + ":" + std::to_string(parsed.error->line) + ": " + parsed.error->reason);
        complain("parse error in " + macFile + " near line " + std::to_string(parsed.error->line));
        return 1;
    }
    say(macFile + ": parsed OK");
    return 0;
}

} // namespace macsim::tools
