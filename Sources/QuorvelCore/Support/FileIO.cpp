#include "QuorvelCore/Support/FileIO.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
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

std::optional<std::string> readWholeFile(const std::filesystem::path& path, PlatformError* error) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        if (error)
            *error = PlatformError::fromErrno(errno);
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

std::optional<PlatformError> writeFileAtomically(const std::filesystem::path& target,
                                                 std::string_view bytes) {
    std::string name = ".";
    name.append(target.filename().string()).append(".XXXXXX");
    std::string pattern = (target.parent_path() / name).string();
    std::vector<char> temporaryName(pattern.begin(), pattern.end());
    temporaryName.push_back('\0');
    FileDescriptor file(::mkostemp(temporaryName.data(), O_CLOEXEC));
    if (file.get() < 0)
        return PlatformError::fromErrno(errno);
    std::filesystem::path temporary(temporaryName.data());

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

    // Make the rename itself durable; a folder that cannot be synced changes nothing for the reader.
    FileDescriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return std::nullopt;
}

} // namespace quorvel
