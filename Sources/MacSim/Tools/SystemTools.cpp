/*
 * Implements pmset, launchctl, install, id, dsmemberutil, ps, sysctl and system_profiler for the
 * simulated Mac. Each accepts only the argument shapes it matches and otherwise prints a usage
 * line. Tools that change the machine record the change in SimState, such as sleep requests, the
 * sleep-disabled flag and loaded agents. install instead writes into the sandbox's host files.
 * Queries read SimState or the host. number and accountId parse the numeric and named arguments
 * that install and ps share.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/PropertyList.hpp"
#include "MacSim/Tools/Tool.hpp"

namespace macsim::tools {

namespace fs = std::filesystem;

namespace {

// The whole string must be a decimal number: 42 gives 42, while 42x, a leading space, empty text
// and out-of-range text give nothing. A leading minus is accepted.
std::optional<long long> number(const std::string& text) {
    long long value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || rest != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A number from 0 to 0xFFFFFFFF is the id itself, so 501 resolves with no lookup. Otherwise only
// root and wheel (0) are known, plus staff (20) and admin (80) for groups, or the login name for
// users.
std::optional<std::uint32_t> accountId(const ToolRun& run, const std::string& name, bool group) {
    if (const auto value = number(name); value && *value >= 0 && *value <= 0xFFFFFFFFll)
        return static_cast<std::uint32_t>(*value);
    if (name == "root" || name == "wheel")
        return 0;
    if (group && name == "staff")
        return 20;
    if (group && name == "admin")
        return 80;
    if (!group && name == run.state.loginName())
        return run.state.uid();
    return std::nullopt;
}

} // namespace

int runPmset(ToolRun& run) {
    const auto& args = run.arguments;
    // Each form must match exactly; extra arguments fall through to the usage line.
    if (args.size() == 1 && args[0] == "sleepnow") {
        run.state.addSleepRequest();
        say("Sleeping now...");
        return 0;
    }
    if (args.size() == 1 && args[0] == "-g") {
        // Empty when the setting cannot be read; otherwise it prints as 1 or 0.
        const auto disabled = run.state.sleepDisabled();
        if (!disabled) {
            complain("pmset: the power settings could not be read");
            return 1;
        }
        say("System-wide power settings:");
        say(std::string(" SleepDisabled\t\t") + (*disabled ? "1" : "0"));
        return 0;
    }
    // The shape is checked before root, so a non-root caller with bad arguments sees the usage
    // line rather than the root error.
    if (args.size() == 3 && args[0] == "-a" && args[1] == "disablesleep" &&
        (args[2] == "0" || args[2] == "1")) {
        if (!run.asRoot) {
            complain("pmset: must be run as root");
            return 1;
        }
        run.state.setSleepDisabled(args[2] == "1");
        return 0;
    }
    complain("Usage: pmset -a disablesleep 0|1 | sleepnow | -g");
    return 1;
}

int runLaunchctl(ToolRun& run) {
    const auto& args = run.arguments;
    // Only the caller's own domain, e.g. gui/501, is served; bootstrapping into any other target
    // fails with 125.
    const std::string domain = "gui/" + std::to_string(run.state.uid());
    if (args.size() == 3 && args[0] == "bootstrap") {
        if (args[1] != domain) {
            complain("Bootstrap failed: 125: Domain does not support specified action");
            return 125;
        }
        const auto plistPath = run.sandbox.macPath(args[2]);
        const auto text = SimState::readFile(run.sandbox.hostPath(plistPath));
        // Each missing step (no file, bad XML, no key) leaves the later pointers null, so the
        // single check below covers all of them.
        const auto plist = text ? PropertyList::fromXml(*text) : std::nullopt;
        const auto* label = plist ? plist->find("Label") : nullptr;
        const auto* program = plist ? plist->find("ProgramArguments") : nullptr;
        // Label must be a non-empty string, and ProgramArguments a non-empty array.
        if (!label || label->kind != PropertyList::Kind::string || label->string.empty() || !program ||
            program->kind != PropertyList::Kind::array || program->array.empty()) {
            complain("Bootstrap failed: 5: Input/output error");
            return 5;
        }
        // A label that is already loaded is refused with the same error as bad input.
        if (run.state.agent(label->string)) {
            complain("Bootstrap failed: 5: Input/output error");
            return 5;
        }
        LoadedAgent agent{label->string, plistPath, {}};
        // Every item must be a string, and the agent is registered only after all of them pass, so
        // a bad item loads nothing.
        for (const auto& item : program->array) {
            if (item.kind != PropertyList::Kind::string) {
                complain("Bootstrap failed: 5: Input/output error");
                return 5;
            }
            agent.programArguments.push_back(item.string);
        }
        run.state.loadAgent(agent);
        return 0;
    }
    if (args.size() == 2 && args[0] == "bootout") {
        const std::string prefix = domain + "/";
        // For example, gui/501/com.example.agent unloads the label com.example.agent. A wrong
        // domain and an unknown label both give 3.
        if (!args[1].starts_with(prefix) || !run.state.unloadAgent(args[1].substr(prefix.size()))) {
            complain("Boot-out failed: 3: No such process");
            return 3;
        }
        return 0;
    }
    complain("Usage: launchctl bootstrap|bootout domain-target [service-path]");
    return 64;
}

int runInstall(ToolRun& run) {
    std::optional<mode_t> mode;
    std::optional<std::uint32_t> owner;
    std::optional<std::uint32_t> group;
    std::vector<std::string> operands;
    const auto& args = run.arguments;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& argument = args[i];
        // -m, -o and -g take the next argument; given last with no value, they become an operand
        // instead.
        if ((argument == "-m" || argument == "-o" || argument == "-g") && i + 1 < args.size()) {
            const auto& value = args[++i];
            if (argument == "-m") {
                unsigned bits = 0;
                // The mode is read as octal and capped at 07777: 644 means 0644, while 8 or 10000
                // are rejected.
                const auto [rest, error] =
                    std::from_chars(value.data(), value.data() + value.size(), bits, 8);
                if (error != std::errc() || rest != value.data() + value.size() || bits > 07777) {
                    complain("install: invalid file mode: " + value);
                    return 64;
                }
                mode = static_cast<mode_t>(bits);
            } else if (argument == "-o") {
                if (!(owner = accountId(run, value, false))) {
                    complain("install: unknown user " + value);
                    return 67;
                }
            } else if (!(group = accountId(run, value, true))) {
                complain("install: unknown group " + value);
                return 67;
            }
        } else if (argument == "-c") {
            // -c is accepted and ignored; the file is always copied.
            continue;
        } else {
            operands.push_back(argument);
        }
    }
    if (operands.size() != 2) {
        complain("usage: install [-c] [-m mode] [-o owner] [-g group] file destination");
        return 64;
    }
    const std::string destination = run.sandbox.macPath(operands[1]);
    // Setting an owner or group needs root, and this is checked before the source is read.
    if ((owner || group) && !run.asRoot) {
        complain("install: " + destination + ": Operation not permitted");
        return 71;
    }
    const auto source = SimState::readFile(run.sandbox.hostPath(operands[0]));
    if (!source) {
        complain("install: " + run.sandbox.macPath(operands[0]) + ": No such file or directory");
        return 71;
    }
    const fs::path target = run.sandbox.hostPath(destination);
    // The parent folder must already exist; no directories are created.
    if (!fs::is_directory(target.parent_path())) {
        complain("install: " + destination + ": No such file or directory");
        return 71;
    }
    // A temporary file beside the target, set up completely, then renamed over it.
    std::string temporary = (target.parent_path() / ".install.XXXXXX").string();
    // mkstemp replaces the X's in temporary in place, so the string then holds the real name used
    // by rename and unlink.
    const int fd = ::mkstemp(temporary.data());
    // The steps run in order and stop at the first failure. Without -m the mode is 0755, and -1
    // leaves the owner or group unchanged.
    bool ok =
        fd >= 0 && ::write(fd, source->data(), source->size()) == static_cast<ssize_t>(source->size()) &&
        ::fchmod(fd, mode.value_or(0755)) == 0 &&
        ::fchown(fd, owner.value_or(static_cast<uid_t>(-1)), group.value_or(static_cast<gid_t>(-1))) == 0;
    if (fd >= 0)
        ::close(fd);
    // The rename happens only after everything succeeded and the descriptor is closed, so the
    // target is either the old file or the complete new one.
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        // errno is saved first because unlink may overwrite it.
        const int failure = errno;
        ::unlink(temporary.c_str());
        complain("install: " + destination + ": " + std::strerror(failure));
        return 71;
    }
    return 0;
}

int runId(ToolRun& run) {
    const std::string name = run.userName();
    const std::uint32_t uid = run.userId();
    const bool root = run.asRoot;
    // Root reports wheel and 0; anyone else reports staff and 20.
    const std::string groupName = root ? "wheel" : "staff";
    const std::uint32_t gid = root ? 0 : 20;
    std::string flags;
    // Every argument must be an option. Their letters are merged, so -u -n equals -un.
    for (const auto& argument : run.arguments) {
        if (argument.size() < 2 || argument.front() != '-') {
            complain("id: only the current user can be shown here");
            return 1;
        }
        flags += argument.substr(1);
    }
    const bool showName = flags.find('n') != std::string::npos;
    // u wins over g. n only switches numbers to names, and letters with neither u nor g, e.g. -n
    // alone, are a usage error.
    if (flags.find('u') != std::string::npos)
        say(showName ? name : std::to_string(uid));
    else if (flags.find('g') != std::string::npos)
        say(showName ? groupName : std::to_string(gid));
    else if (flags.empty())
        say("uid=" + std::to_string(uid) + "(" + name + ") gid=" + std::to_string(gid) + "(" + groupName +
            ")");
    else {
        complain("usage: id [-u | -g] [-n]");
        return 1;
    }
    return 0;
}

int runDsmemberutil(ToolRun& run) {
    const auto& args = run.arguments;
    if (args.size() != 5 || args[0] != "checkmembership" || args[1] != "-U" || args[3] != "-G") {
        complain("usage: dsmemberutil checkmembership -U user -G group");
        return 64;
    }
    // Only the login user is ever a member: of staff always, and of admin only when the state
    // marks them admin. Either answer exits 0.
    const bool owner = args[2] == run.state.loginName();
    const bool member = owner && (args[4] == "staff" || (args[4] == "admin" && run.state.isAdmin()));
    say(member ? "user is a member of the group" : "user is not a member of the group");
    return 0;
}

// ps -p PID -o comm=: the simulated Mac's path for its own processes, else the host's program.
int runPs(ToolRun& run) {
    const auto& args = run.arguments;
    const auto pid = args.size() == 4 && args[0] == "-p" && args[2] == "-o" && args[3] == "comm="
                         ? number(args[1])
                         : std::nullopt;
    // The pid must be 1 to 0x7FFFFFFF so that it fits an int. Zero or a negative value would make
    // kill address process groups.
    if (!pid || *pid <= 0 || *pid > 0x7FFFFFFF) {
        complain("usage: ps -p pid -o comm=");
        return 1;
    }
    const int id = static_cast<int>(*pid);
    // Signal 0 only tests whether the process exists. EPERM means it exists under another owner,
    // so it still counts, while a missing pid exits 1 silently.
    if (::kill(id, 0) != 0 && errno != EPERM)
        return 1;
    if (const auto path = run.state.processPath(id)) {
        say(*path);
        return 0;
    }
    std::error_code error;
    // /proc/<pid>/exe gives the host program, which is mapped back to a Mac path; if reading it
    // fails, ? is printed.
    const auto program = fs::read_symlink("/proc/" + std::to_string(id) + "/exe", error);
    say(error ? "?" : run.sandbox.macPath(program.string()));
    return 0;
}

int runSysctl(ToolRun& run) {
    bool valueOnly = false;
    std::vector<std::string> names;
    // -n may appear anywhere and applies to every name.
    for (const auto& argument : run.arguments) {
        if (argument == "-n")
            valueOnly = true;
        else
            names.push_back(argument);
    }
    if (names.empty()) {
        complain("usage: sysctl [-n] name ...");
        return 1;
    }
    int status = 0;
    // An unknown name sets status 1 but does not stop the later names from printing.
    for (const auto& name : names) {
        auto value = run.state.sysctl(name);
        if (!value) {
            complain("sysctl: unknown oid '" + name + "'");
            status = 1;
            continue;
        }
        // Trailing newlines are stripped so each value fills exactly one line.
        while (!value->empty() && value->back() == '\n')
            value->pop_back();
        say(valueOnly ? *value : name + ": " + *value);
    }
    return status;
}

} // namespace macsim::tools

namespace macsim::tools {

// Reports only the data type the application asks about: the bridge chip. Other data types print
// nothing, as the real tool does for a type it does not know.
int runSystemProfiler(ToolRun& run) {
    // Each SPiBridgeDataType argument prints the block again. With no chip recorded nothing
    // prints, and the exit status is still 0.
    for (const auto& argument : run.arguments) {
        if (argument != "SPiBridgeDataType")
            continue;
        const auto chip = run.state.bridgeChip();
        if (!chip)
            continue;
        say("iBridge:");
        say("");
        say("    Controller Information:");
        say("");
        say("      Model Name: " + *chip);
        say("");
    }
    return 0;
}

} // namespace macsim::tools
