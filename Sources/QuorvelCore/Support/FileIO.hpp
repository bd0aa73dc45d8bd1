#pragma once

#include <filesystem>
#include <functional>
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

/// Whether nothing is at `path`: true only when looking finds no such file or folder. A look that fails
/// for another reason (no permission, a file where a folder should be) says nothing of the file.
bool isAbsent(const std::filesystem::path& path);

/// The whole regular file's bytes; none (and the error, when asked for) when it cannot be opened or
/// read, or is no regular file (EISDIR for a folder, EINVAL for anything else).
std::optional<std::string> readWholeFile(const std::filesystem::path& path, PlatformError* error = nullptr);

/// Writes every byte, resuming after short writes and interruptions.
std::optional<PlatformError> writeAll(int fd, std::string_view bytes);

/// Replaces the file whole: a temporary file in the same folder (mode 0644), flushed to disk and
/// renamed over the target, so a reader (or the next launch after a crash) sees the old file or the
/// new one, never half of one. The folder must exist. The temporary file is named by
/// isAtomicTemporaryName and held (see holdNewTemporary) until the rename.
std::optional<PlatformError> writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

/// Flushes the folder's entries to disk, so that a rename in it outlasts a power cut. Best effort.
void syncFolder(const std::filesystem::path& folder);

/// Whether `name` is one of writeFileAtomically's temporary names for `target`: a full stop, the
/// target's file name, a full stop and six ASCII letters or digits (".settings.json.a1B2c3").
bool isAtomicTemporaryName(std::string_view name, const std::filesystem::path& target);

/// For a writer that has just made a temporary file of its own: locks it, so that
/// removeLeftoverTemporaries leaves it alone while the writer lives, and checks that no cleanup took
/// it away first. False then: the writer makes another. The lock goes with the file's last descriptor.
bool holdNewTemporary(int fd, const std::filesystem::path& path);

/// Removes what saves cut short (a crash, a kill) left in `folder`: the regular files whose names
/// `isLeftover` accepts and that no living writer holds. Links, folders and every other name stay.
void removeLeftoverTemporaries(const std::filesystem::path& folder,
                               const std::function<bool(std::string_view name)>& isLeftover);

} // namespace quorvel
