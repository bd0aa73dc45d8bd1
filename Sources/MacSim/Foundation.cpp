/*
 * Answers Foundation- and libc-shaped queries from the current simulated Mac, looked up anew on
 * each call. Without a Mac they give empty, absent, false, zero or failing answers, except getuid,
 * which gives the host's own.
 */
#include "MacSim/Foundation.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>

#include "MacSim/SimMac.hpp"

namespace macsim {

std::string NSUserName() {
    const auto mac = SimMac::current();
    return mac ? mac->loginName() : std::string();
}

std::optional<std::filesystem::path> userDirectory(SearchPathDirectory directory) {
    const auto mac = SimMac::current();
    if (!mac)
        return std::nullopt;
    switch (directory) {
    case SearchPathDirectory::libraryDirectory:
        return mac->libraryFolder();
    case SearchPathDirectory::applicationSupportDirectory:
        return mac->applicationSupportFolder();
    }
    return std::nullopt;
}

bool fileExistsAtPath(std::string_view path) {
    const auto mac = SimMac::current();
    std::error_code error;
    // An error from exists, such as denied access, counts as not existing instead of throwing.
    return mac && std::filesystem::exists(mac->hostPath(path), error);
}

std::uint32_t getuid() {
    const auto mac = SimMac::current();
    return mac ? mac->uid() : ::getuid();
}

int thermalState() {
    const auto mac = SimMac::current();
    return mac ? mac->hardware().thermalState : 0;
}

int sysctlbyname(const char* name, void* value, std::size_t* size, const void* newValue, std::size_t) {
    const auto mac = SimMac::current();
    // A new value is refused, so the call only reads.
    if (!mac || !name || !size || newValue)
        return -1;
    auto text = mac->state().sysctl(name);
    if (!text)
        return -1;
    // Trailing newlines are dropped first, so a value kept as "8\n" reads as the integer 8 and not
    // as a string.
    while (!text->empty() && text->back() == '\n')
        text->pop_back();
    std::int32_t number = 0;
    const auto [rest, error] = std::from_chars(text->data(), text->data() + text->size(), number);
    // The whole text must parse: "12abc" stops early and stays a string needing 6 bytes with its
    // terminator; an empty text is a string needing 1 byte.
    const bool isNumber = !text->empty() && error == std::errc() && rest == text->data() + text->size();
    const std::size_t needed = isNumber ? sizeof number : text->size() + 1;
    if (!value) {
        *size = needed;
        return 0;
    }
    if (*size < needed)
        return -1;
    if (isNumber)
        std::memcpy(value, &number, sizeof number);
    else
        std::memcpy(value, text->c_str(), needed);
    *size = needed;
    return 0;
}

} // namespace macsim
