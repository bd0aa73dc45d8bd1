/*
 * Entry point of the tool binary. main takes the tool's name from the last part of argv[0] and
 * builds a ToolRun from the sandbox named in the environment. dispatch then routes the run to a
 * host program, the shell, a scripted answer or the matching run function. say, complain and
 * execute are the output and exec helpers the tools share.
 */
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "MacSim/Spawn.hpp"
#include "MacSim/ToolCatalog.hpp"
#include "MacSim/Tools/Tool.hpp"

namespace macsim::tools {

void say(const std::string& line) {
    const std::string text = line + "\n";
    // The result of write is ignored, so a short write loses the rest of the line.
    [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, text.data(), text.size());
}

void complain(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, text.data(), text.size());
}

int execute(const ToolRun& run, const std::string& program, const std::vector<std::string>& argv,
            bool asRoot) {
    std::vector<std::string> environment;
    // The old PATH, MACSIM_ROOT and MACSIM_USER are dropped, so only the sandbox's values reach
    // the program. MACSIM_USER is added only when asRoot is set.
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        if (!text.starts_with("PATH=") && !text.starts_with("MACSIM_ROOT=") &&
            !text.starts_with("MACSIM_USER="))
            environment.emplace_back(text);
    }
    environment.push_back("PATH=" + run.sandbox.searchPath());
    environment.push_back("MACSIM_ROOT=" + run.sandbox.rootText());
    if (asRoot)
        environment.push_back("MACSIM_USER=root");
    const auto args = cStrings(argv);
    const auto env = cStrings(environment);
    ::execve(program.c_str(), args.data(), env.data());
    complain(run.name + ": " + run.sandbox.macPath(program) + ": " + std::strerror(errno));
    // Reached only after execve fails: 127 if the program does not exist, 126 for any other
    // failure.
    return errno == ENOENT ? 127 : 126;
}

namespace {

int dispatch(ToolRun& run) {
    const auto entry = ToolCatalog::named(run.name);
    if (!entry) {
        complain("macsim: no tool named " + run.name);
        return 127;
    }
    // Host tools and sh go straight to the host; they are never noted or answered by a script.
    if (entry->kind == ToolCatalog::Kind::host)
        return runHostTool(run);
    if (run.name == "sh")
        return runShell(run);
    // Every other call is noted in the state before a script can answer it, so scripted runs are
    // recorded too.
    run.state.noteCall(run.name, run.arguments);
    if (const auto script = run.state.toolScript(run.name)) {
        // The delay may be fractional seconds.
        if (script->delaySeconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(script->delaySeconds));
        // A scripted failure complains on standard error, as the tools do.
        const int stream = script->status == 0 ? STDOUT_FILENO : STDERR_FILENO;
        [[maybe_unused]] const auto n = ::write(stream, script->output.data(), script->output.size());
        return script->status;
    }
    if (run.name == "sudo")
        return runSudo(run);
    if (run.name == "visudo")
        return runVisudo(run);
    if (run.name == "pmset")
        return runPmset(run);
    if (run.name == "launchctl")
        return runLaunchctl(run);
    if (run.name == "install")
        return runInstall(run);
    if (run.name == "id")
        return runId(run);
    if (run.name == "dsmemberutil")
        return runDsmemberutil(run);
    if (run.name == "ps")
        return runPs(run);
    if (run.name == "sysctl")
        return runSysctl(run);
    if (run.name == "system_profiler")
        return runSystemProfiler(run);
    if (run.name == "open")
        return runOpen(run);
    if (run.name == "hdiutil")
        return runHdiutil(run);
    complain("macsim: " + run.name + " has no stand-in");
    return 127;
}

} // namespace

} // namespace macsim::tools

int main(int argc, char** argv) {
    using namespace macsim;
    const std::string invoked = argc > 0 ? argv[0] : "";
    // For example, /usr/bin/sudo gives sudo. With no slash, rfind gives npos, and npos + 1 wraps
    // to 0, keeping the whole string.
    const std::string name = invoked.substr(invoked.rfind('/') + 1);
    auto sandbox = Sandbox::fromEnvironment();
    if (!sandbox) {
        tools::complain(name + ": runs only inside a simulated Mac (MACSIM_ROOT is not set)");
        return 126;
    }
    // Only MACSIM_USER set exactly to root makes the run root.
    const char* user = std::getenv("MACSIM_USER");
    tools::ToolRun run{name, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), *sandbox,
                       SimState(*sandbox), user && std::string(user) == "root"};
    return tools::dispatch(run);
}
