#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/Sandbox.hpp"

namespace macsim {

using ProcessID = std::int32_t;

/// One entry of the running-applications list.
struct SimRunningApplication {
    ProcessID processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;
    /// The Mac path of its bundle.
    std::optional<std::string> bundlePath;
    /// An application that has ended may still be listed for a moment; it reports this.
    bool isTerminated = false;

    bool operator==(const SimRunningApplication&) const = default;
};

/// The running-applications registry of the simulated Mac. Real processes of this machine list
/// themselves in a folder of the sandbox, so every process that shares the sandbox sees them; a listed
/// process that has ended (or whose identifier a new process took over) reports terminated. Simulated
/// copies without a process of their own live in this object only, for tests, and end when told to.
class SimRunningApps {
public:
    /// Lists this process while it lives; the entry goes away with the registration.
    class Registration {
    public:
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

    private:
        friend class SimRunningApps;
        explicit Registration(std::filesystem::path entry) : entry(std::move(entry)) {}
        std::filesystem::path entry;
    };

    /// `current` is this process's identifier as the platform reports it.
    SimRunningApps(Sandbox sandbox, ProcessID current);
    explicit SimRunningApps(Sandbox sandbox);

    // The platform's calls.

    ProcessID currentProcessIdentifier() const { return current; }
    /// Every listed application with that bundle identifier, this process included, in launch order.
    std::vector<SimRunningApplication> runningApplications(const std::string& bundleIdentifier) const;
    bool isTerminated(ProcessID pid) const;
    /// Brings the application forward (no options); false when it is not running.
    bool activate(ProcessID pid);
    /// Asks the application to quit, as a quit from its menu would; false when it is not running.
    /// A real process gets SIGTERM, which the application turns into an orderly quit.
    bool terminate(ProcessID pid);

    // The simulated machine.

    /// Lists this process; none when its entry could not be written.
    std::optional<Registration> registerCurrentProcess(const std::optional<std::string>& bundleIdentifier,
                                                       const std::optional<std::string>& bundlePath);
    /// A copy with no process behind it; it runs until `endSimulated`.
    void addSimulated(ProcessID pid, const std::optional<std::string>& bundleIdentifier,
                      const std::optional<std::string>& bundlePath = std::nullopt);
    void endSimulated(ProcessID pid);
    /// The application brought forward last, by any process of the sandbox, or none.
    std::optional<ProcessID> frontmost() const;
    /// What this object was asked, in order.
    const std::vector<ProcessID>& activations() const { return activated; }
    const std::vector<ProcessID>& terminateRequests() const { return quitRequests; }

private:
    struct Entry {
        SimRunningApplication application;
        std::int64_t launched = 0;
        std::optional<std::uint64_t> startTime; // real processes only
    };

    std::vector<Entry> entries() const;
    std::optional<Entry> entry(ProcessID pid) const;
    void setFrontmost(ProcessID pid);

    Sandbox box;
    ProcessID current = 0;
    std::vector<Entry> simulated;
    std::vector<ProcessID> activated;
    std::vector<ProcessID> quitRequests;
};

} // namespace macsim
