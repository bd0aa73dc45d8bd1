#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// The process's log file and the last word on an error nobody caught.
struct ProcessLog {
    static constexpr std::int64_t maxBytes = 262144;

    /// The first Library folder of the user's domain + "Logs/Quorvel"; none without a current Mac.
    static std::optional<std::filesystem::path> folder();
    /// The one shared log of the process.
    static std::shared_ptr<FileLog> make(const std::filesystem::path& folder);

    /// "Unexpected error: <name>: <reason or "no reason">", a line feed, then the call stack's
    /// symbols joined by line feeds (which the log writes escaped, so the entry stays one line).
    static std::string unexpectedErrorText(const std::string& name, const std::optional<std::string>& reason,
                                           const std::vector<std::string>& stack);
    /// Writes the text for the exception through a log of its own on the same file (found again the
    /// same way), touching nothing else; nothing when there is no exception.
    static void reportUnexpectedError(std::exception_ptr error);
    /// From now on an exception that nobody catches is reported before the process aborts.
    static void installUnexpectedErrorHandler();
};

} // namespace quorvel
