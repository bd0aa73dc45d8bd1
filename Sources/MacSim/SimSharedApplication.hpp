#pragma once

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

private:
    ActivationPolicy currentPolicy = ActivationPolicy::regular;
    bool active = false;
    bool ignoredOthers = false;
};

} // namespace macsim
