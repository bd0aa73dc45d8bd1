#pragma once

namespace macsim {

/// A file descriptor owned by one object and closed with it.
class UniqueFile {
public:
    UniqueFile() = default;
    explicit UniqueFile(int descriptor) : descriptor(descriptor) {}
    ~UniqueFile() { reset(); }
    UniqueFile(UniqueFile&& other) noexcept : descriptor(other.release()) {}
    UniqueFile& operator=(UniqueFile&& other) noexcept;
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;

    int get() const { return descriptor; }
    explicit operator bool() const { return descriptor >= 0; }
    int release();
    void reset(int replacement = -1);
    /// Closes now; false, with errno set, when the close reported an error: what was written may not
    /// have reached the file.
    bool close();

private:
    int descriptor = -1;
};

} // namespace macsim
