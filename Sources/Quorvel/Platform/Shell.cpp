#include "Quorvel/Platform/Shell.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

#include "MacSim/SimMac.hpp"
#include "MacSim/Spawn.hpp"
#include "QuorvelCore/Support/Numeric.hpp"
#include "QuorvelCore/Support/Utf8.hpp"

namespace quorvel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto pollInterval = std::chrono::milliseconds(10);
/// How long a child may take to end after the terminate request before it is killed.
constexpr auto terminateGrace = std::chrono::milliseconds(500);

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd; }
    void reset() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    int fd;
};

/// Reads what the pipe holds now; false once every writer has closed it.
bool drain(int fd, std::string& bytes) {
    char buffer[16384];
    while (true) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0)
            return false;
        else if (errno != EINTR)
            return true; // nothing more for now
    }
}

/// The child's status once it has ended, reaping it; none while it runs.
std::optional<int> ended(pid_t pid) {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return std::nullopt;
    if (result < 0)
        return -1; // already reaped elsewhere: nothing left to wait for
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

/// Ends a child that overran its time: the terminate request, then a kill after the grace.
void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto giveUp = Clock::now() + terminateGrace;
    while (Clock::now() < giveUp) {
        if (ended(pid))
            return;
        std::this_thread::sleep_for(pollInterval);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

/// White space and line breaks: the separators (Zs, Zl, Zp), tab to carriage return, and NEL.
bool isWhitespaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string decodedAndTrimmed(const std::string& bytes) {
    const auto scalars = Utf8::decode(bytes);
    std::size_t begin = 0;
    std::size_t end = scalars.size();
    while (begin < end && isWhitespaceOrNewline(scalars[begin]))
        ++begin;
    while (end > begin && isWhitespaceOrNewline(scalars[end - 1]))
        --end;
    return Utf8::encode(std::u32string_view(scalars).substr(begin, end - begin));
}

} // namespace

Shell::Result Shell::run(const std::string& path, const std::vector<std::string>& arguments, double timeout) {
    // On the simulated Mac a system path names a file of its sandbox, and its tools need its
    // environment; without one the path is taken as it is.
    std::string executable = path;
    std::vector<std::string> environment;
    if (const auto mac = macsim::SimMac::current()) {
        auto launch = mac->launch(path);
        executable = std::move(launch.executable);
        environment = std::move(launch.environment);
    } else {
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
    }

    // Both ends close on exec, so a child started meanwhile by another thread cannot inherit this
    // pipe and keep it open.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {-1, std::strerror(errno)};
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK);

    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto spawned = macsim::spawnProcess(executable, argv, environment, writeEnd.get());
    const pid_t pid = spawned.pid;
    writeEnd.reset();
    if (spawned.error != 0)
        return {-1, std::strerror(spawned.error)};

    // A time-out that is not a number ends the wait at once; an infinite one never does.
    const bool bounded = !std::isinf(timeout) || timeout < 0;
    const double seconds = std::isnan(timeout) ? 0 : std::clamp(timeout, 0.0, 1e9);
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));

    std::string bytes;
    bool pipeOpen = true;
    std::optional<int> status;
    while (!(status = ended(pid))) {
        if (bounded && Clock::now() >= deadline) {
            stop(pid);
            return {-1, path + " did not finish in " + std::to_string(saturatingInt64(timeout)) + " s"};
        }
        // Output is drained while waiting, so a child that writes more than the pipe holds is not
        // stuck until the time-out.
        if (pipeOpen) {
            pollfd watch{readEnd.get(), POLLIN, 0};
            ::poll(&watch, 1, static_cast<int>(pollInterval.count()));
            pipeOpen = drain(readEnd.get(), bytes);
        } else {
            std::this_thread::sleep_for(pollInterval);
        }
    }
    // What the child wrote is in the pipe by now; a grandchild that still holds the pipe open is
    // not waited for.
    if (pipeOpen)
        drain(readEnd.get(), bytes);
    return {static_cast<std::int32_t>(*status), decodedAndTrimmed(bytes)};
}

} // namespace quorvel
