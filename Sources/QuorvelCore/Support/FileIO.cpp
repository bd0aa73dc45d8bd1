#include "QuorvelCore/Support/FileIO.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvel {

bool FileDescriptor::close() {
    if (fd < 0)
        return true;
    int result = ::close(fd);
    fd = -1;
    return result == 0;
}

bool isAbsent(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, PlatformError* error) {
    // Not blocking: a pipe in the file's place is refused below, not waited on.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0) {
        if (error)
            *error = PlatformError::fromErrno(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        if (error)
            *error = PlatformError::fromErrno(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 65536> buffer{};
    for (;;) {
        ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = PlatformError::fromErrno(errno);
            return std::nullopt;
        }
        if (count == 0)
            return bytes;
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

std::optional<PlatformError> writeAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t result = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return PlatformError::fromErrno(errno);
        }
        written += static_cast<std::size_t>(result);
    }
    return std::nullopt;
}

namespace {

/// A new temporary file named after `pattern` and held (holdNewTemporary): its descriptor, or -1
/// with errno set. A cleanup that took a new file away before it was held is met with a fresh one.
int makeHeldTemporary(const std::string& pattern, std::filesystem::path& made) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        made = name.data();
        if (holdNewTemporary(fd, made))
            return fd;
        ::close(fd);
    }
    errno = ENOENT;
    return -1;
}

} // namespace

std::optional<PlatformError> writeFileAtomically(const std::filesystem::path& target,
                                                 std::string_view bytes) {
    std::string name = ".";
    name.append(target.filename().string()).append(".XXXXXX");
    std::filesystem::path temporary;
    FileDescriptor file(makeHeldTemporary((target.parent_path() / name).string(), temporary));
    if (file.get() < 0)
        return PlatformError::fromErrno(errno);
    // The lock lasts until the rename is done, beyond the close that reports write errors.
    const FileDescriptor held(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));

    std::optional<PlatformError> failure = writeAll(file.get(), bytes);
    if (!failure && ::fchmod(file.get(), 0644) != 0)
        failure = PlatformError::fromErrno(errno);
    if (!failure && ::fsync(file.get()) != 0)
        failure = PlatformError::fromErrno(errno);
    if (!failure && !file.close())
        failure = PlatformError::fromErrno(errno);
    if (!failure && ::rename(temporary.c_str(), target.c_str()) != 0)
        failure = PlatformError::fromErrno(errno);
    if (failure) {
        ::unlink(temporary.c_str());
        return failure;
    }

    syncFolder(target.parent_path());
    return std::nullopt;
}

void syncFolder(const std::filesystem::path& folder) {
    // A folder that cannot be synced changes nothing for the reader.
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() >= 0)
        ::fsync(opened.get());
}

bool isAtomicTemporaryName(std::string_view name, const std::filesystem::path& target) {
    // Appended piece by piece: GCC 12 warns falsely about a literal added to a temporary string.
    std::string prefix = ".";
    prefix += target.filename().string();
    prefix += '.';
    constexpr std::size_t randomLength = 6;
    if (name.size() != prefix.size() + randomLength || !name.starts_with(prefix))
        return false;
    for (char c : name.substr(prefix.size())) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit)
            return false;
    }
    return true;
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int lockInterruptibly(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

bool holdNewTemporary(int fd, const std::filesystem::path& path) {
    // A file system without locks has no cleanup to fear either: it can take no lock to remove it.
    if (lockInterruptibly(fd, LOCK_EX) != 0)
        return true;
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           sameFile(opened, named);
}

void removeLeftoverTemporaries(const std::filesystem::path& folder,
                               const std::function<bool(std::string_view name)>& isLeftover) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!isLeftover(name))
            continue;
        FileDescriptor file(::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            continue;
        // A writer holds its file until the rename; only one whose writer is gone can be taken.
        if (lockInterruptibly(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat named {};
        if (::lstat(entry.path().c_str(), &named) == 0 && sameFile(opened, named))
            ::unlink(entry.path().c_str());
    }
}

} // namespace quorvel
