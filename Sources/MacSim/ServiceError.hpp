#pragma once

#include <string>

namespace macsim {

/// An error object as a system service hands it back: a domain, a code and the text the system
/// would show the owner.
struct ServiceError {
    std::string domain;
    long long code = 0;
    std::string localizedDescription;

    bool operator==(const ServiceError&) const = default;
};

} // namespace macsim
