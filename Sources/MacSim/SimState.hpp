#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "MacSim/Sandbox.hpp"

namespace macsim {

/// A scripted answer that replaces a stand-in tool's own behaviour: it waits, prints the output
/// (on standard error when the status is not 0) and exits with the status.
struct ToolScript {
    int status = 0;
    std::string output;
    double delaySeconds = 0;

    bool operator==(const ToolScript&) const = default;
};

/// A launch agent as launchctl loaded it.
struct LoadedAgent {
    std::string label;
    std::string plist; // the Mac path it was loaded from
    std::vector<std::string> programArguments;

    bool operator==(const LoadedAgent&) const = default;
};

/// The part of the simulated machine that its tools share with the process: small files in the
/// sandbox's state folder, each written whole (through a rename), so a tool running as another
/// process and the in-process frameworks see the same machine.
class SimState {
public:
    explicit SimState(Sandbox sandbox) : box(std::move(sandbox)) {}

    const Sandbox& sandbox() const { return box; }

    std::string loginName() const;
    void setLoginName(const std::string& name);
    std::uint32_t uid() const;
    void setUid(std::uint32_t uid);
    /// Whether the owner is an administrator: yes unless the Mac says otherwise, and no when what it
    /// says cannot be read.
    bool isAdmin() const;
    void setAdmin(bool admin);

    /// The root power domain's "SleepDisabled" flag, which pmset switches; none when it is there but
    /// cannot be read.
    std::optional<bool> sleepDisabled() const;
    void setSleepDisabled(bool disabled);
    /// How often pmset was asked to put the Mac to sleep.
    int sleepRequests() const;
    void addSleepRequest();

    /// The Mac's bridge chip as the system profiler names it ("Apple T2 Security Chip"); none for a
    /// Mac without one.
    std::optional<std::string> bridgeChip() const;
    void setBridgeChip(const std::optional<std::string>& modelName);

    std::optional<std::string> sysctl(const std::string& name) const;
    void setSysctl(const std::string& name, const std::optional<std::string>& value);

    /// The executable path ps reports for a process of the simulated Mac.
    std::optional<std::string> processPath(int pid) const;
    void setProcessPath(int pid, const std::optional<std::string>& path);

    std::vector<LoadedAgent> agents() const;
    std::optional<LoadedAgent> agent(const std::string& label) const;
    void loadAgent(const LoadedAgent& agent);
    bool unloadAgent(const std::string& label);

    std::optional<ToolScript> toolScript(const std::string& tool) const;
    void setToolScript(const std::string& tool, const std::optional<ToolScript>& script);

    /// Every stand-in tool notes its call as one line: its name and arguments joined by blanks.
    void noteCall(const std::string& tool, const std::vector<std::string>& arguments) const;
    std::vector<std::string> calls() const;

    /// A file of the machine's state about one application, `<folder>/<identifier>`; none for an
    /// identifier that names no file of its own (empty, "." or "..", or holding a slash).
    std::optional<std::filesystem::path> applicationFile(std::string_view folder,
                                                         const std::string& identifier) const;

    /// The bytes of a regular file; none when there is no such file or it cannot be read.
    static std::optional<std::string> readFile(const std::filesystem::path& path);
    /// The same, telling why there are none: no_such_file_or_directory when nothing is there, any other
    /// error when something is there that could not be read (is_a_directory for a folder, no_link for
    /// a link to nothing, invalid_argument for anything else that is not a regular file).
    static std::optional<std::string> readFile(const std::filesystem::path& path, std::error_code& error);
    /// Whole, atomic and durable: a temporary file beside the target, flushed to disk and renamed over
    /// it, then the folder flushed, so a reader, or the next start after a crash or a power cut, finds
    /// the old file or the new one. A temporary file that an earlier save cut short left of the same
    /// target goes first.
    static bool writeFile(const std::filesystem::path& path, std::string_view text);
    /// The same, telling why it failed.
    static bool writeFile(const std::filesystem::path& path, std::string_view text, std::error_code& error);

private:
    std::filesystem::path file(std::string_view name) const { return box.stateFolder() / name; }
    std::optional<std::string> text(std::string_view name) const;
    /// The same; `unreadable` says whether something is there that could not be read.
    std::optional<std::string> text(std::string_view name, bool& unreadable) const;
    void setText(std::string_view name, const std::optional<std::string>& value) const;

    Sandbox box;
};

} // namespace macsim
