#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "MacSim/SimVolumes.hpp"
#include "MacSim/Tools/Tool.hpp"

namespace macsim::tools {

namespace fs = std::filesystem;

// open <application>: starts the first executable in the bundle's Contents/MacOS as a program of
// the simulated Mac, in a session of its own, and returns at once.
int runOpen(ToolRun& run) {
    if (run.arguments.size() != 1) {
        complain("Usage: open <application>");
        return 1;
    }
    // The Mac's shell may already have moved the path into the sandbox.
    const std::string application = run.sandbox.macPath(run.arguments.front());
    fs::path bundle = run.sandbox.hostPath(application);
    std::error_code error;
    if (!Sandbox::isSystemPath(application) || application.find("/..") != std::string::npos ||
        !fs::is_directory(bundle, error)) {
        complain("The file " + application + " does not exist.");
        return 1;
    }
    std::optional<fs::path> program;
    for (const auto& file : fs::directory_iterator(bundle / "Contents" / "MacOS", error)) {
        if (file.is_regular_file(error) && ::access(file.path().c_str(), X_OK) == 0) {
            program = file.path();
            break;
        }
    }
    if (!program) {
        complain("The application " + application + " cannot be opened.");
        return 1;
    }
    pid_t child = ::fork();
    if (child < 0) {
        complain("The application " + application + " cannot be opened.");
        return 1;
    }
    if (child == 0) {
        ::setsid();
        int nothing = ::open("/dev/null", O_RDWR);
        for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::dup2(nothing, stream);
        _exit(execute(run, program->string(), {run.sandbox.macPath(program->string())}, run.asRoot));
    }
    return 0;
}

// hdiutil detach <mount point> [-quiet]: detaches whatever volume is mounted there.
int runHdiutil(ToolRun& run) {
    const auto& arguments = run.arguments;
    if (arguments.size() < 2 || arguments[0] != "detach") {
        complain("Usage: hdiutil detach <mount point> [-quiet]");
        return 1;
    }
    const std::string mountPoint = run.sandbox.macPath(arguments[1]);
    if (!SimVolumes(run.sandbox).unmount(mountPoint)) {
        complain("hdiutil: detach failed - No such file or directory");
        return 1;
    }
    bool quiet = arguments.size() > 2 && arguments[2] == "-quiet";
    if (!quiet)
        say("\"" + mountPoint + "\" ejected.");
    return 0;
}

} // namespace macsim::tools
