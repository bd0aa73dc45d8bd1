#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/SimActivities.hpp"
#include "Quorvel/App/AppSystem.hpp"

namespace quorvel {

/// The model's system calls on the simulated Mac: files in the current machine's sandbox, the root
/// power domain and the power sources through IOKit, and the process activities. What the machine
/// does not simulate yet (the access flags, the running applications, the wake notice, the
/// application object, the bundle) is held here and set by whoever plays the machine.
class MacAppSystem final : public AppSystem {
public:
    explicit MacAppSystem(
        std::shared_ptr<macsim::SimActivities> activities = std::make_shared<macsim::SimActivities>());

    bool fileExists(const std::string& macPath) override;
    bool preflightPostEventAccess() override { return postEventAccess; }
    bool isProcessTrusted() override { return trusted; }
    void requestPostEventAccess() override { ++accessRequests; }
    ActivityToken beginActivity(std::uint64_t options, const std::string& reason) override;
    void endActivity(ActivityToken token) override;
    void observeWake(std::function<void()> handler) override;
    std::vector<std::optional<std::string>> runningBundleIdentifiers() override { return running; }
    void setAppearance(const std::optional<std::string>& name) override;
    std::optional<std::string> bundleIdentifier() override { return bundle; }
    AppLocation location() override { return place; }
    std::vector<std::string> preferredLanguages() override { return languages; }
    bool hasClamshellState() override;
    bool hasInternalBattery() override;
    std::optional<bool> readSleepDisabled() override;

    // The simulated machine.

    const std::shared_ptr<macsim::SimActivities>& activities() const { return held; }
    /// The Mac wakes: every wake observer runs, in the order they were added.
    void wake();
    std::size_t wakeObserverCount() const { return wakeObservers.size(); }

    bool postEventAccess = true;
    bool trusted = true;
    int accessRequests = 0;
    std::vector<std::optional<std::string>> running;
    /// The last appearance set, and every setting in order.
    std::optional<std::string> appearance;
    std::vector<std::optional<std::string>> appearanceChanges;
    std::optional<std::string> bundle = std::string("example.quorvel.Quorvel");
    AppLocation place = AppLocation::applications;
    std::vector<std::string> languages{"en-US"};

private:
    std::shared_ptr<macsim::SimActivities> held;
    std::vector<std::function<void()>> wakeObservers;
};

} // namespace quorvel
