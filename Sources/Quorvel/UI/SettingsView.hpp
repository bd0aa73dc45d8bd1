#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MacSim/SimApplicationObject.hpp"
#include "MacSim/SimBundle.hpp"
#include "MacSim/SimLoginItems.hpp"
#include "MacSim/SimWorkspace.hpp"
#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/App/Published.hpp"
#include "Quorvel/App/Updater.hpp"
#include "Quorvel/UI/AnnouncementCenter.hpp"
#include "Quorvel/UI/HoverState.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// The settings window's content: one grouped form of the less frequent preferences (auto turn-off,
/// the screen while locked, lid mode's options and permission, start at login, the menu-bar icon,
/// the shortcut, the theme, update checks), the shared notice and a bar with Quit and the version.
/// Every control acts at once through the model's or the updater's operations; the view keeps no
/// state and is built anew whenever either of them publishes. Main thread only.
class SettingsView {
public:
    /// What the view reaches of the platform besides the model and the updater.
    struct Services {
        /// The main bundle: the version in the bottom bar and the host of the update feed.
        macsim::SimBundle bundle;
        /// Read each time the view comes on screen; none leaves `loginItem` as it is.
        std::shared_ptr<macsim::SimLoginItems> loginItems;
        /// Opens the Login Items page of System Settings.
        std::shared_ptr<macsim::SimWorkspace> workspace;
        /// Activated before a check for updates by hand, terminated by "Quit Quorvel"; none does
        /// neither.
        std::shared_ptr<macsim::SimApplicationObject> application;
        /// Where the notice is announced each time it comes into view.
        std::shared_ptr<AnnouncementCenter> announcements;
    };

    static constexpr double width = 460;
    static constexpr const char* dismissNoticeLabel = "Dismiss the notice";
    static constexpr const char* shortcutNote = "Used by another app. Choose another one.";

    /// Observes the model and the updater; a change calls `onNeedsRebuild`.
    SettingsView(std::shared_ptr<AppModel> model, std::shared_ptr<Updater> updater, Services services);
    SettingsView(const SettingsView&) = delete;
    SettingsView& operator=(const SettingsView&) = delete;

    /// The content. Each time it comes on screen (its first build, and its window coming back) it sets
    /// the model's `loginItem` from the system's status of the main application's login item.
    viewkit::View body() const;

    /// The update server's host: that of the bundle's feed address, else the product's web site.
    static std::string updateHost(const macsim::SimBundle& bundle);

    /// Asks the view's host to build the tree again.
    std::function<void()> onNeedsRebuild;

private:
    viewkit::View form() const;
    std::vector<viewkit::View> lidRows() const;
    viewkit::View loginRow() const;
    std::vector<viewkit::View> updatesSection() const;
    viewkit::View bottomBar() const;
    void needsRebuild() const;

    std::shared_ptr<AppModel> model;
    std::shared_ptr<Updater> updater;
    Services services;
    std::string feedHost = updateHost(services.bundle);
    std::shared_ptr<HoverState> noticeCloseHover = std::make_shared<HoverState>();
    std::vector<Subscription> observations;
};

} // namespace quorvel
