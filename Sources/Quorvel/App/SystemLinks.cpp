/*
 * Returns the System Settings addresses the application opens, each built once as a function-local
 * static and handed out by reference.
 */
#include "Quorvel/App/SystemLinks.hpp"

namespace quorvel::SystemLinks {

const std::string& accessibility() {
    static const std::string address =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    return address;
}

const std::string& loginItems() {
    static const std::string address = "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";
    return address;
}

} // namespace quorvel::SystemLinks
