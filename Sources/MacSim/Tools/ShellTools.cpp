/*
 * Runs host programs on behalf of the simulated Mac. runShell rewrites sh's arguments so that the
 * command string and the script path point into the sandbox. runHostTool maps every argument to a
 * host path. Both then replace the process through execute.
 */
#include <string>
#include <vector>

#include "MacSim/ToolCatalog.hpp"
#include "MacSim/Tools/Tool.hpp"

namespace macsim::tools {

// The host's POSIX shell runs the command with its Mac system paths moved into the sandbox.
int runShell(ToolRun& run) {
    std::vector<std::string> argv{"sh"};
    bool commandNext = false;
    bool operandSeen = false;
    for (const auto& argument : run.arguments) {
        if (commandNext) {
            argv.push_back(run.sandbox.mapCommand(argument));
            commandNext = false;
            operandSeen = true;
        } else if (!operandSeen && argument.size() > 1 && argument.front() == '-' && argument != "--") {
            argv.push_back(argument);
            commandNext = argument.find('c') != std::string::npos;
        } else if (!operandSeen) {
            // Once a script or command string has been seen, every later argument is passed on
            // unchanged, e.g. the name and args in sh -c 'ls /etc' name args.
            argv.push_back(run.sandbox.hostPath(argument)); // a script file
            operandSeen = true;
        } else {
            argv.push_back(argument);
        }
    }
    return execute(run, "/bin/sh", argv, run.asRoot);
}

int runHostTool(ToolRun& run) {
    const auto program = ToolCatalog::hostProgram(run.name);
    // A tool the catalog cannot place on the host exits with 127 and runs nothing.
    if (!program) {
        complain(run.name + ": not available on this machine");
        return 127;
    }
    std::vector<std::string> argv{run.name};
    for (const auto& argument : run.arguments)
        argv.push_back(run.sandbox.hostPath(argument));
    return execute(run, *program, argv, run.asRoot);
}

} // namespace macsim::tools
