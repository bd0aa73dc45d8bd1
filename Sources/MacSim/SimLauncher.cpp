/*
 * Starts the program the simulated Mac maps an executable to, after recording the request. The Mac
 * resolves the path and environment through SimMac::launch; a missing or non-executable target
 * gives a Cocoa error naming the file, and with process starting off the call ends there.
 * Otherwise it spawns the process with standard input from /dev/null, in a new session with
 * signals reset, and returns a POSIX error if the spawn fails.
 */
#include "MacSim/SimLauncher.hpp"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <unistd.h>

namespace macsim {

SimLauncher::SimLauncher(std::shared_ptr<const SimMac> mac, bool startsProcesses)
    : mac(std::move(mac)), startsProcesses(startsProcesses) {}

std::optional<SimError> SimLauncher::launch(const std::string& executable,
                                            const std::vector<std::string>& arguments) {
    // Recorded before any check, so failed launches appear in launches() too.
    recorded.push_back(SimLaunch{executable, arguments});
    SimMac::Launch program = mac->launch(executable);
    if (::access(program.executable.c_str(), X_OK) != 0)
        return SimError{SimError::cocoaDomain, 4,
                        "The file “" + std::filesystem::path(executable).filename().string() +
                            "” doesn’t exist."};
    if (!startsProcesses)
        return std::nullopt;

    std::vector<std::string> words{executable};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers borrow from words, which must stay alive until posix_spawn returns.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (auto& entry : program.environment)
        environment.push_back(entry.data());
    environment.push_back(nullptr);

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
    int result = posix_spawn(&child, program.executable.c_str(), &actions, &attributes, argv.data(),
                             environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return SimError{"NSPOSIXErrorDomain", result, std::strerror(result)};
    return std::nullopt;
}

} // namespace macsim
