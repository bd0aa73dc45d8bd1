#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace macsim {

/// The programs a simulated Mac has, at their macOS locations. Stand-ins are the simulated Mac's
/// own tools; the others are the host's tools of the same name, run behind a wrapper that moves
/// Mac system paths among their arguments into the sandbox.
struct ToolCatalog {
    enum class Kind { standIn, host };
    struct Entry {
        std::string_view macPath;
        Kind kind;
    };

    static const std::vector<Entry>& entries();
    static std::optional<Entry> named(std::string_view name);
    /// The host program behind a host entry, found in the host's /usr/bin, /bin, /usr/sbin, /sbin.
    static std::optional<std::string> hostProgram(std::string_view name);
};

} // namespace macsim
