#pragma once

#include <filesystem>
#include <memory>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimApplicationObject.hpp"
#include "MacSim/SimBundle.hpp"
#include "MacSim/SimLoginItems.hpp"
#include "MacSim/SimWorkspace.hpp"
#include "Quorvel/UI/SettingsView.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace quorvel {

class Updater;

/// What the interface's windows work with besides the model: the status-bar controller's and snapshot
/// mode's view of the application.
struct InterfaceServices {
    std::shared_ptr<dispatch::RunLoop> mainLoop;
    std::shared_ptr<viewkit::WindowServer> windowServer;
    std::shared_ptr<macsim::SimApplicationObject> application;
    std::shared_ptr<Updater> updater;
    /// The bundle's Resources folder, where the menu-bar images are.
    std::filesystem::path resources;
    /// Shows the log in the Finder; the settings window opens pages through it.
    std::shared_ptr<macsim::SimWorkspace> workspace;
    /// The settings window reads the login item's status through it.
    std::shared_ptr<macsim::SimLoginItems> loginItems;
    /// The main bundle: the settings window's version line and update host.
    macsim::SimBundle bundle;

    /// What the settings window reads and opens through, announcing into `announcements`.
    SettingsView::Services settings(std::shared_ptr<AnnouncementCenter> announcements) const {
        return {bundle, loginItems, workspace, application, std::move(announcements)};
    }
};

} // namespace quorvel
