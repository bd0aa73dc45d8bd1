#include "MacSim/Subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "MacSim/Spawn.hpp"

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

    const auto spawned = spawnProcess(program, argv, environment, pipe[1], folder);
    ::close(pipe[1]);
    if (spawned.error != 0) {
        ::close(pipe[0]);
        return {-1, std::strerror(spawned.error)};
    }

    ProcessResult result;
    bool open = true;
    int status = 0;
    while (true) {
        const auto ended = ::waitpid(spawned.pid, &status, WNOHANG);
        if (ended == spawned.pid || (ended < 0 && errno != EINTR))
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
