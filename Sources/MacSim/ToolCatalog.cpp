#include "MacSim/ToolCatalog.hpp"

#include <unistd.h>

namespace macsim {

const std::vector<ToolCatalog::Entry>& ToolCatalog::entries() {
    using enum Kind;
    // Built once on the first call; the string views point at literals, so they stay valid for the
    // whole run.
    static const std::vector<Entry> list{
        // The simulated Mac's own tools.
        {"/bin/launchctl", standIn},
        {"/bin/ps", standIn},
        {"/bin/sh", standIn},
        {"/usr/bin/dsmemberutil", standIn},
        {"/usr/bin/hdiutil", standIn},
        {"/usr/bin/id", standIn},
        {"/usr/bin/install", standIn},
        {"/usr/bin/open", standIn},
        {"/usr/bin/pmset", standIn},
        {"/usr/bin/sudo", standIn},
        {"/usr/sbin/sysctl", standIn},
        {"/usr/sbin/visudo", standIn},
        // Tools that behave alike on both systems.
        {"/bin/cat", host},
        {"/bin/chmod", host},
        {"/bin/cp", host},
        {"/bin/date", host},
        {"/bin/echo", host},
        {"/bin/kill", host},
        {"/bin/ln", host},
        {"/bin/ls", host},
        {"/bin/mkdir", host},
        {"/bin/mv", host},
        {"/bin/pwd", host},
        {"/bin/rm", host},
        {"/bin/rmdir", host},
        {"/bin/sleep", host},
        {"/usr/bin/basename", host},
        {"/usr/bin/dirname", host},
        {"/usr/bin/env", host},
        {"/usr/bin/false", host},
        {"/usr/bin/grep", host},
        {"/usr/bin/head", host},
        {"/usr/bin/mktemp", host},
        {"/usr/bin/printf", host},
        {"/usr/bin/sed", host},
        {"/usr/bin/seq", host},
        {"/usr/bin/sort", host},
        {"/usr/bin/tail", host},
        {"/usr/bin/tee", host},
        {"/usr/bin/touch", host},
        {"/usr/bin/tr", host},
        {"/usr/bin/true", host},
        {"/usr/bin/wc", host},
        {"/usr/bin/yes", host},
    };
    return list;
}

std::optional<ToolCatalog::Entry> ToolCatalog::named(std::string_view name) {
    for (const auto& entry : entries()) {
        // Every listed path holds a '/', so rfind never gives npos here. Only the last component
        // is compared: "sh" finds /bin/sh, but "/bin/sh" finds nothing.
        const auto path = entry.macPath;
        if (path.substr(path.rfind('/') + 1) == name)
            return entry;
    }
    return std::nullopt;
}

std::optional<std::string> ToolCatalog::hostProgram(std::string_view name) {
    // Folders are tried in this order and the first one holding a file executable by the caller
    // wins; access checks against the real user and group ids.
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
        const std::string candidate = folder + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace macsim
