#include "MacSim/SimWorkspace.hpp"

#include <cctype>

namespace macsim {

namespace {

// A scheme is a letter followed by letters, digits, "+", "-" or ".", ended by a colon.
bool hasScheme(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (std::size_t index = 1; index < colon; ++index) {
        auto character = static_cast<unsigned char>(url[index]);
        if (!std::isalnum(character) && character != '+' && character != '-' && character != '.')
            return false;
    }
    return true;
}

} // namespace

bool SimWorkspace::open(const std::string& url) {
    if (failing || !hasScheme(url))
        return false;
    opened.push_back(url);
    return true;
}

} // namespace macsim
