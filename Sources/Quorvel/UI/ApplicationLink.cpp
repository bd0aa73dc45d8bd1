/*
 * Connects the simulated application's activation and appearance callbacks to the window server,
 * then copies the current state across once.
 */
#include "Quorvel/UI/ApplicationLink.hpp"

#include <optional>
#include <string>

namespace quorvel {

void linkApplication(macsim::SimSharedApplication& application,
                     const std::shared_ptr<viewkit::WindowServer>& server) {
    // The stored callbacks hold the server weakly, so they do not keep it alive; once it is gone
    // they do nothing.
    std::weak_ptr<viewkit::WindowServer> weak = server;
    application.onActivate = [weak](bool ignoringOtherApps) {
        if (auto windows = weak.lock())
            windows->activate(ignoringOtherApps);
    };
    application.onAppearanceChange = [weak](const std::optional<std::string>& name) {
        if (auto windows = weak.lock())
            windows->setApplicationAppearance(name);
    };
    // The callbacks fire only on later changes, so the present appearance and activation are
    // pushed now. A null server skips this step.
    if (server) {
        server->setApplicationAppearance(application.appearance());
        if (application.isActive())
            server->activate(application.activatedIgnoringOtherApps());
    }
}

} // namespace quorvel
