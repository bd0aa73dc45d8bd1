#include "MacSim/UniqueFile.hpp"

#include <unistd.h>

namespace macsim {

UniqueFile& UniqueFile::operator=(UniqueFile&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

int UniqueFile::release() {
    const int released = descriptor;
    descriptor = -1;
    return released;
}

void UniqueFile::reset(int replacement) {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = replacement;
}

bool UniqueFile::close() {
    // Never retried: on Linux the descriptor is gone even when close reports EINTR.
    return descriptor < 0 || ::close(release()) == 0;
}

} // namespace macsim
