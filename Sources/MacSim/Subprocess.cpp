#include "MacSim/Subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace macsim {

namespace {

/// Reads what the pipe holds now; false once it reached its end.
bool drain(int fd, std::string& output) {
    char buffer[16384];
    while (true) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return false;
        } else {
            return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
}

} // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment, const std::filesystem::path& folder) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return {-1, std::strerror(errno)};
    // The child's end blocks as usual; only the reading end is non-blocking.
    ::fcntl(pipe[1], F_SETFL, 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    // Every signal, the C library's own included: sigfillset leaves those out, and posix_spawn
    // would then start the program with them ignored.
    std::memset(&all, 0xff, sizeof all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    for (const auto& argument : argv)
        args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& entry : environment)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);

    pid_t pid = 0;
    const int failure = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe[1]);
    if (failure != 0) {
        ::close(pipe[0]);
        return {-1, std::strerror(failure)};
    }

    ProcessResult result;
    bool open = true;
    int status = 0;
    while (true) {
        const auto ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR))
            break;
        if (open) {
            pollfd watch{pipe[0], POLLIN, 0};
            ::poll(&watch, 1, 10);
            open = drain(pipe[0], result.output);
        } else {
            ::usleep(10000);
        }
    }
    // What the child wrote before it ended is in the pipe now; a grandchild that keeps the pipe
    // open is not waited for.
    if (open)
        drain(pipe[0], result.output);
    ::close(pipe[0]);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    return result;
}

} // namespace macsim
