#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "QuorvelCore/Support/PlatformError.hpp"

namespace quorvel {

/// Owns one POSIX file descriptor; closes it when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }
    /// Closes now; false when the close reported an error (the data may not have reached the file).
    bool close();

private:
    int fd;
};

/// The whole file's bytes; none (and the error, when asked for) when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, PlatformError* error = nullptr);

/// Writes every byte, resuming after short writes and interruptions.
std::optional<PlatformError> writeAll(int fd, std::string_view bytes);

/// Replaces the file whole: a temporary file in the same folder (mode 0644), flushed to disk and
/// renamed over the target, so a reader (or the next launch after a crash) sees the old file or the
/// new one, never half of one. The folder must exist.
std::optional<PlatformError> writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

} // namespace quorvel
