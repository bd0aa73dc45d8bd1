#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "QuorvelCore/Support/Calendar.hpp"
#include "QuorvelCore/Support/LogTimeStamp.hpp"
#include "QuorvelCore/Support/PlatformError.hpp"

namespace quorvel {

/// The application's diagnostic log: one line per event, appended, rotated by size into a single
/// backup. A message's control characters are written escaped ("\n", "\x1b"), so each event stays
/// one line. Any thread may log; each instance serialises its own appends.
class FileLog {
public:
    static constexpr const char* defaultFileName = "quorvel.log";
    static constexpr std::int64_t defaultMaxBytes = 262144;

    /// Touches no file: a missing folder is created by the first line.
    FileLog(std::filesystem::path folder, const std::string& fileName, std::int64_t maxBytes,
            Calendar calendar = Calendar::current(), std::function<Date()> clock = Date::now);

    const std::filesystem::path& folder() const { return folderPath; }
    const std::filesystem::path& fileURL() const { return filePath; }
    const std::filesystem::path& backupURL() const { return backupPath; }

    void info(const std::string& message);
    void warn(const std::string& message);
    void error(const std::string& message, const std::optional<PlatformError>& error = std::nullopt);

    /// "domain code: description".
    static std::string describe(const PlatformError& error);
    /// The backup's file name: "quorvel.log" gives "quorvel.1.log", "x" gives "x.1.".
    static std::string backupName(const std::string& fileName);

private:
    void write(const char* level, const std::string& message);
    std::optional<PlatformError> append(const std::string& line);
    std::optional<PlatformError> makeFolder();

    std::filesystem::path folderPath;
    std::filesystem::path filePath;
    std::filesystem::path backupPath;
    std::int64_t maxBytes;
    std::function<Date()> clock;
    std::mutex lock;
    // Under the lock: the time stamp's zone and formatter, made once; and whether the folder is known
    // to exist, so that it is made or checked only at the first line and after a failed write.
    LogTimeStamp timeStamp;
    bool folderReady = false;
};

} // namespace quorvel
