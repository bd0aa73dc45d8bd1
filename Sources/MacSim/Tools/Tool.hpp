#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MacSim/Sandbox.hpp"
#include "MacSim/SimState.hpp"

namespace macsim::tools {

/// One run of a simulated Mac's tool: who it is, what it was asked, on which machine.
struct ToolRun {
    std::string name;
    std::vector<std::string> arguments;
    Sandbox sandbox;
    SimState state;
    bool asRoot = false; // run through sudo or the administrator prompt

    std::string userName() const { return asRoot ? "root" : state.loginName(); }
    std::uint32_t userId() const { return asRoot ? 0 : state.uid(); }
};

/// Replaces the process with a host program inside the simulated Mac: its search path, its root
/// and the given identity in the environment. Returns only on failure, with the exit status.
int execute(const ToolRun& run, const std::string& program, const std::vector<std::string>& argv,
            bool asRoot);
/// Writes a line to standard output or standard error.
void say(const std::string& line);
void complain(const std::string& line);

int runShell(ToolRun& run);
int runHostTool(ToolRun& run);
int runSudo(ToolRun& run);
int runVisudo(ToolRun& run);
int runPmset(ToolRun& run);
int runLaunchctl(ToolRun& run);
int runInstall(ToolRun& run);
int runId(ToolRun& run);
int runDsmemberutil(ToolRun& run);
int runPs(ToolRun& run);
int runSysctl(ToolRun& run);
int runSystemProfiler(ToolRun& run);
int runOpen(ToolRun& run);
int runHdiutil(ToolRun& run);

} // namespace macsim::tools
