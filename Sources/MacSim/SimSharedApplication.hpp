#pragma once

#include <functional>
#include <optional>
#include <string>

namespace macsim {

/// The process's application object as far as code that runs before any window needs it.
class SimSharedApplication {
public:
    enum class ActivationPolicy { regular, accessory, prohibited };

    void setActivationPolicy(ActivationPolicy policy) { currentPolicy = policy; }
    ActivationPolicy activationPolicy() const { return currentPolicy; }
    /// Makes this application the active one.
    void activate(bool ignoringOtherApps) {
        active = true;
        ignoredOthers = ignoringOtherApps;
        if (onActivate)
            onActivate(ignoringOtherApps);
    }
    bool isActive() const { return active; }
    /// Whether the last activation ignored other applications.
    bool activatedIgnoringOtherApps() const { return ignoredOthers; }
    /// The application's appearance by name; none follows the system's.
    void setAppearance(std::optional<std::string> name) {
        appearanceName = std::move(name);
        if (onAppearanceChange)
            onAppearanceChange(appearanceName);
    }
    const std::optional<std::string>& appearance() const { return appearanceName; }

    /// Told of each activation: the window server that shows the application's windows follows it.
    std::function<void(bool ignoringOtherApps)> onActivate;
    /// Told of each appearance set, with its name.
    std::function<void(const std::optional<std::string>&)> onAppearanceChange;

private:
    ActivationPolicy currentPolicy = ActivationPolicy::regular;
    bool active = false;
    bool ignoredOthers = false;
    std::optional<std::string> appearanceName;
};

} // namespace macsim
