#pragma once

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
    }
    bool isActive() const { return active; }
    /// Whether the last activation ignored other applications.
    bool activatedIgnoringOtherApps() const { return ignoredOthers; }
    /// The application's appearance by name; none follows the system's.
    void setAppearance(std::optional<std::string> name) { appearanceName = std::move(name); }
    const std::optional<std::string>& appearance() const { return appearanceName; }

private:
    ActivationPolicy currentPolicy = ActivationPolicy::regular;
    bool active = false;
    bool ignoredOthers = false;
    std::optional<std::string> appearanceName;
};

} // namespace macsim
