/*
 * Appends one time-stamped, levelled line per message to a log file, rotating it into a single
 * backup once it has reached maxBytes. Every logging call goes through write, which builds the
 * line under the mutex and hands it to append; append makes the folder when needed, rotates, then
 * opens, writes and closes the file for that one line. A line that cannot be written goes to
 * standard error with the reason.
 */
#include "QuorvelCore/Support/FileLog.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Dispatch/EscapedText.hpp"
#include "QuorvelCore/Support/FileIO.hpp"

namespace quorvel {

FileLog::FileLog(std::filesystem::path folder, const std::string& fileName, std::int64_t maxBytes,
                 Calendar calendar, std::function<Date()> clock)
    : folderPath(std::move(folder)), filePath(folderPath / fileName),
      backupPath(folderPath / backupName(fileName)), maxBytes(maxBytes), clock(std::move(clock)),
      timeStamp(calendar.timeZoneId()) {}

// Only the last dot splits the name: "a.b.c" gives "a.b.1.c", and a name whose only dot leads,
// ".log", gives ".log.1.".
std::string FileLog::backupName(const std::string& fileName) {
    auto dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return fileName + ".1.";
    return fileName.substr(0, dot) + ".1." + fileName.substr(dot + 1);
}

void FileLog::info(const std::string& message) {
    write("INFO", message);
}

void FileLog::warn(const std::string& message) {
    write("WARN", message);
}

void FileLog::error(const std::string& message, const std::optional<PlatformError>& error) {
    write("ERROR", error ? message + " (" + describe(*error) + ")" : message);
}

std::string FileLog::describe(const PlatformError& error) {
    return error.domain + " " + std::to_string(error.code) + ": " + error.description;
}

void FileLog::write(const char* level, const std::string& message) {
    std::lock_guard guard(lock);
    // The time stamp is taken under the lock, so lines stand in the file in time-stamp order.
    std::string line;
    line.reserve(48 + message.size());
    timeStamp.append(line, clock());
    line += ' ';
    line += level;
    line += ' ';
    dispatch::EscapedText::append(line, message);
    line += '\n';
    if (auto failure = append(line)) {
        std::string text = "Quorvel could not write its log (" + failure->description + "): " + line;
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

std::optional<PlatformError> FileLog::makeFolder() {
    std::error_code error;
    std::filesystem::create_directories(folderPath, error);
    if (error)
        return PlatformError::fromErrorCode(error);
    // Set only after success, so a failed creation is tried again at the next line.
    folderReady = true;
    return std::nullopt;
}

std::optional<PlatformError> FileLog::append(const std::string& line) {
    if (!folderReady) {
        if (auto failure = makeFolder())
            return failure;
    }

    // The size is tested before the append, so the file may pass the limit by one line.
    struct stat attributes {};
    // A file that cannot be stat'ed, as before the first line, is not rotated; with maxBytes
    // 262144, a file of exactly 262144 bytes rotates before the next line.
    if (::stat(filePath.c_str(), &attributes) == 0 && attributes.st_size >= maxBytes) {
        std::error_code error;
        std::filesystem::remove(backupPath, error); // no backup yet is fine
        // rename sets or clears the same error code, so a failed remove of a missing backup goes
        // unreported and only the rename's outcome counts.
        std::filesystem::rename(filePath, backupPath, error);
        if (error)
            return PlatformError::fromErrorCode(error);
    }

    auto openForAppend = [this] {
        // O_APPEND puts every write at the current end of the file; a new file gets mode 0644.
        return ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    };
    int descriptor = openForAppend();
    if (descriptor < 0) {
        // The folder may have gone since it was made (the owner removed it): make it again, retry once.
        folderReady = false;
        if (auto failure = makeFolder())
            return failure;
        descriptor = openForAppend();
        if (descriptor < 0)
            return PlatformError::fromErrno(errno);
    }
    // The descriptor closes when this returns, so the file is reopened for each line.
    FileDescriptor file(descriptor);
    return writeAll(file.get(), line);
}

} // namespace quorvel
