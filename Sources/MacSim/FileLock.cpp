/*
 * Takes an exclusive flock on a lock file for the object's life; closing the descriptor in the
 * destructor releases it.
 */
#include "MacSim/FileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace macsim {

FileLock::FileLock(const std::filesystem::path& file)
    : descriptor(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644)) {
    if (descriptor < 0)
        return;
    int result = 0;
    // Retried on EINTR; any other failure closes the file so held() is false.
    do {
        result = ::flock(descriptor, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

FileLock::~FileLock() {
    if (descriptor >= 0)
        ::close(descriptor);
}

} // namespace macsim
