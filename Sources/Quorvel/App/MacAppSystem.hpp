#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/SimActivities.hpp"
#include "MacSim/SimBundle.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "MacSim/SimFiles.hpp"
#include "MacSim/SimSharedApplication.hpp"
#include "Quorvel/App/AppSystem.hpp"

namespace quorvel {

/// The model's system calls on the simulated Mac: the file manager, the session's access checks, the
/// process activities, the workspace's wake notice and running applications, the application
/// object's appearance, the main bundle, and the root power domain and power sources as lid mode's
/// Mac reads them.
class MacAppSystem final : public AppSystem {
public:
    static constexpr const char* didWakeNotice = "NSWorkspaceDidWakeNotification";

    MacAppSystem(macsim::SimEngineWorld world, std::shared_ptr<macsim::SimFiles> files,
                 macsim::SimBundle mainBundle, std::shared_ptr<macsim::SimSharedApplication> application,
                 std::shared_ptr<macsim::SimActivities> activities);

    bool fileExists(const std::string& macPath) override;
    bool preflightPostEventAccess() override;
    bool isProcessTrusted() override;
    void requestPostEventAccess() override;
    ActivityToken beginActivity(std::uint64_t options, const std::string& reason) override;
    void endActivity(ActivityToken token) override;
    void observeWake(std::function<void()> handler) override;
    std::vector<std::optional<std::string>> runningBundleIdentifiers() override;
    void setAppearance(const std::optional<std::string>& name) override;
    std::optional<std::string> bundleIdentifier() override;
    AppLocation location() override;
    std::vector<std::string> preferredLanguages() override { return languages; }
    bool hasClamshellState() override;
    bool hasInternalBattery() override;
    std::optional<bool> readSleepDisabled() override;

    /// The owner's preferred languages, most preferred first; the simulated Mac's owner reads English.
    std::vector<std::string> languages{"en-US"};

private:
    macsim::SimEngineWorld world;
    std::shared_ptr<macsim::SimFiles> files;
    macsim::SimBundle mainBundle;
    std::shared_ptr<macsim::SimSharedApplication> application;
    std::shared_ptr<macsim::SimActivities> activities;
};

} // namespace quorvel
