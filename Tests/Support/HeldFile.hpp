#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

namespace testsupport {

/// A file held open under an exclusive lock, as a writer busy with it would hold it.
class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& path) : fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~HeldFile() {
        if (fd >= 0)
            ::close(fd);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return fd >= 0; }

private:
    int fd;
};

} // namespace testsupport
