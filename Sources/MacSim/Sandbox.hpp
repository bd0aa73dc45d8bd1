#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace macsim {

/// A host folder that stands for the root of the simulated Mac's file system. Mac system paths
/// (/etc/sudoers.d/quorvel, /usr/bin/pmset, /Users/owner, /tmp/…) live under it, so nothing the
/// simulated Mac does reaches the real machine's /etc, /Library or /Applications.
class Sandbox {
public:
    /// `root` must be an absolute folder other than "/"; any name the host allows will do, since
    /// the root is quoted wherever it enters shell text.
    explicit Sandbox(std::filesystem::path root);

    /// The sandbox of the process's environment (MACSIM_ROOT), as the stand-in tools see it.
    static std::optional<Sandbox> fromEnvironment();
    static bool isUsableRoot(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return rootPath; }
    const std::string& rootText() const { return rootString; }

    /// Whether a path names a Mac system location: absolute, with a first component among
    /// systemRoots().
    static bool isSystemPath(std::string_view path);
    static const std::vector<std::string_view>& systemRoots();

    /// The host file behind a path: a Mac system path moves under the root; a path already inside
    /// the sandbox and every other path (relative, /dev/null, /proc/…) stay as they are, so
    /// mapping twice is harmless.
    std::string hostPath(std::string_view path) const;
    /// The Mac path of a host path inside the sandbox; any other path unchanged.
    std::string macPath(std::string_view path) const;
    /// A shell command with every word that begins with a Mac system path moved into the sandbox.
    /// Only word starts count (after blanks, ; | & ( < > = or the opening of $( … )), optionally
    /// behind an opening quote; text inside a word and inside a quoted string is left alone.
    std::string mapCommand(std::string_view command) const;

    /// The search path of processes inside the simulated Mac: its /usr/bin, /bin, /usr/sbin, /sbin.
    /// A search path cannot hold a colon inside one folder's name, so a root whose name holds one is
    /// reached through searchLink() there.
    std::string searchPath() const;
    /// A link to the root from a folder whose path holds no colon, for a root whose path holds one;
    /// none for every other root. The machine's set-up makes it.
    std::optional<std::filesystem::path> searchLink() const;
    /// Where the simulated machine keeps the state its tools share (outside the Mac's own tree).
    std::filesystem::path stateFolder() const { return rootPath / ".macsim"; }

    bool operator==(const Sandbox&) const = default;

private:
    bool isInside(std::string_view path) const;

    std::filesystem::path rootPath;
    std::string rootString;
};

} // namespace macsim
