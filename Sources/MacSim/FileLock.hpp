#pragma once

#include <filesystem>

namespace macsim {

/// An exclusive advisory lock (flock) on a lock file, held for the object's life. Processes and
/// threads that share a simulated Mac take it around work that must not interleave, such as laying
/// out the machine's folders. The file is created when missing and stays.
class FileLock {
public:
    /// Waits for the lock. A lock file that cannot be opened gives an object that holds nothing.
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return descriptor >= 0; }

private:
    int descriptor = -1;
};

} // namespace macsim
