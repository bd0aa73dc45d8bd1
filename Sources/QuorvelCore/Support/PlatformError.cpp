/*
 * Turns standard error codes into a domain, code and message. Codes of the generic and system
 * categories are reported under the POSIX domain; any other category is reported under its own
 * name.
 */
#include "QuorvelCore/Support/PlatformError.hpp"

namespace quorvel {

PlatformError PlatformError::fromErrorCode(const std::error_code& error) {
    bool posix = error.category() == std::generic_category() || error.category() == std::system_category();
    return PlatformError{posix ? "NSPOSIXErrorDomain" : error.category().name(), error.value(),
                         error.message()};
}

PlatformError PlatformError::fromErrno(int error) {
    return fromErrorCode(std::error_code(error, std::generic_category()));
}

} // namespace quorvel
