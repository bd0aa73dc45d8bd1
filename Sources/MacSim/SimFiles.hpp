#pragma once

#include <optional>
#include <set>
#include <string>
#include <variant>

#include "MacSim/Sandbox.hpp"
#include "MacSim/SimError.hpp"

namespace macsim {

/// The file manager over the sandbox, with Mac paths and Cocoa errors. Every process of this machine
/// runs as root and may write anywhere, so what is read-only on the simulated Mac is this object's
/// list, not the files' modes. Symbolic links inside the sandbox must be relative to resolve there.
class SimFiles {
public:
    /// Cocoa error codes the calls report.
    static constexpr long long noSuchFileError = 4;
    static constexpr long long readNoSuchFileError = 260;
    static constexpr long long writeUnknownError = 512;
    static constexpr long long writeNoPermissionError = 513;
    static constexpr long long writeFileExistsError = 516;

    /// `homeDirectory` is the owner's home as a Mac path, such as "/Users/owner".
    SimFiles(Sandbox sandbox, std::string homeDirectory);

    // The platform's calls.

    const std::string& homeDirectoryForCurrentUser() const { return home; }
    bool isWritableFile(const std::string& path) const;
    bool fileExists(const std::string& path) const;
    /// None on success; an existing folder is fine.
    std::optional<SimError> createDirectory(const std::string& path, bool withIntermediateDirectories);
    /// Copies a file or folder (links stay links); none on success.
    std::optional<SimError> copyItem(const std::string& source, const std::string& destination);
    /// Moves the item into the owner's Trash under a free name; its path there, or the error.
    std::variant<std::string, SimError> trashItem(const std::string& path);
    /// The path with every symbolic link resolved, standardised.
    std::string resolvingSymlinks(const std::string& path) const;

    // The simulated machine.

    void setWritable(const std::string& path, bool writable);
    /// Every copy fails with this error until cleared.
    void failCopies(std::optional<SimError> error) { copyFailure = std::move(error); }
    const Sandbox& sandbox() const { return box; }

private:
    bool mayWriteInside(const std::string& folder) const;

    Sandbox box;
    std::string home;
    std::set<std::string> readOnly;
    std::optional<SimError> copyFailure;
};

} // namespace macsim
