#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace testsupport {

/// How long a test waits for another thread or process to do its part: far longer than any such step
/// takes, even under the sanitizers on a busy machine, and well inside CTest's limit for the whole test,
/// so a step that never comes fails the test instead of hanging it.
inline constexpr std::chrono::seconds patience{30};

/// Whether the future is ready within the limit.
template <typename Future>
bool readyWithin(const Future& future, std::chrono::milliseconds limit = patience) {
    return future.wait_for(limit) == std::future_status::ready;
}

/// Whether the condition, which another thread or process brings about, holds within the limit.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = patience) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

/// Waits for a child process to end, running `meanwhile` between looks (a main loop the child talks
/// to, say); its wait status. A child still running at the limit is killed and reaped, and none is
/// returned, as for a child that is not this process's.
inline std::optional<int> reaped(pid_t child, std::chrono::milliseconds limit = patience,
                                 const std::function<void()>& meanwhile = {}) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return status;
        if (ended < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= giveUp) {
            // Nothing outlives SIGKILL, so this wait is short.
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return std::nullopt;
        }
        if (meanwhile)
            meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace testsupport
