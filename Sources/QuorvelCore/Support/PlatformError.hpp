#pragma once

#include <string>
#include <system_error>

namespace quorvel {

/// An error as the platform reports it: a domain, an integer code and a readable description.
struct PlatformError {
    std::string domain;
    long long code = 0;
    std::string description;

    /// Errors of the C library and the file system carry the POSIX domain and errno's code.
    static PlatformError fromErrorCode(const std::error_code& error);
    static PlatformError fromErrno(int error);

    bool operator==(const PlatformError&) const = default;
};

} // namespace quorvel
