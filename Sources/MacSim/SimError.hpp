#pragma once

#include <string>

namespace macsim {

/// An error object as the frameworks report it: a domain, an integer code and a readable description.
struct SimError {
    std::string domain;
    long long code = 0;
    std::string description;

    static constexpr const char* cocoaDomain = "NSCocoaErrorDomain";

    bool operator==(const SimError&) const = default;
};

} // namespace macsim
