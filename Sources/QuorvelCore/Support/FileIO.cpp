#include "QuorvelCore/Support/FileIO.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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

} // namespace quorvel
