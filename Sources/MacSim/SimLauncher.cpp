#include "MacSim/SimLauncher.hpp"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace macsim {

namespace fs = std::filesystem;

namespace {

constexpr const char* toolFolders[] = {"/bin", "/sbin", "/usr/bin", "/usr/sbin"};

bool continuesPath(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '/';
}

} // namespace

SimLauncher::SimLauncher(SimPathMap paths, bool startsProcesses)
    : paths(std::move(paths)), startsProcesses(startsProcesses) {}

std::string SimLauncher::translated(const std::string& argument) const {
    std::string text = argument;
    std::error_code error;
    for (const char* folder : toolFolders) {
        for (const auto& tool : fs::directory_iterator(paths.real(folder), error)) {
            std::string macPath = std::string(folder) + "/" + tool.path().filename().string();
            std::string realPath = tool.path().string();
            for (std::size_t at = text.find(macPath); at != std::string::npos; at = text.find(macPath, at)) {
                std::size_t end = at + macPath.size();
                bool whole = (at == 0 || !continuesPath(text[at - 1])) &&
                             (end == text.size() || !continuesPath(text[end]));
                if (!whole) {
                    at = end;
                    continue;
                }
                text.replace(at, macPath.size(), realPath);
                at += realPath.size();
            }
        }
    }
    return text;
}

std::optional<SimError> SimLauncher::launch(const std::string& executable,
                                            const std::vector<std::string>& arguments) {
    recorded.push_back(SimLaunch{executable, arguments});
    std::error_code error;
    fs::path standIn = paths.real(executable);
    std::string program = fs::is_regular_file(standIn, error) ? standIn.string() : executable;
    if (::access(program.c_str(), X_OK) != 0)
        return SimError{SimError::cocoaDomain, 4,
                        "The file “" + fs::path(executable).filename().string() + "” doesn’t exist."};
    if (!startsProcesses)
        return std::nullopt;

    std::vector<std::string> words{program};
    for (const auto& argument : arguments)
        words.push_back(translated(argument));
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts clean: this process may block or ignore signals (SIGTERM is read as an event),
    // and a program started from here must be stoppable as any other.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int result = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return SimError{"NSPOSIXErrorDomain", result, std::strerror(result)};
    return std::nullopt;
}

} // namespace macsim
