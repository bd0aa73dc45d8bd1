#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

/// The application's one process runner: runs a system tool and waits for it, bounded by a time-out.
struct Shell {
    struct Result {
        /// The exit status (the signal number when a signal ended it); -1 when the program could not
        /// be launched or did not finish in time.
        std::int32_t status = 0;
        /// Standard output and error together, decoded as UTF-8 and trimmed; or the launch error's
        /// description; or the time-out text.
        std::string output;

        bool operator==(const Result&) const = default;
    };

    /// Runs the program at an absolute path with its arguments (no shell), input from the null
    /// device, and blocks the calling thread until it ends or the time-out (seconds) passes; then
    /// it is terminated, killed after a short grace if need be, and reaped. Any thread may call it.
    static Result run(const std::string& path, const std::vector<std::string>& arguments, double timeout);
};

} // namespace quorvel
