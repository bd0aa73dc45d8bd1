#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/BackgroundQueue.hpp"
#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimApplicationObject.hpp"
#include "MacSim/SimBundle.hpp"
#include "MacSim/SimDistributedCenter.hpp"
#include "MacSim/SimLoginItems.hpp"
#include "MacSim/SimMac.hpp"
#include "MacSim/SimUserNotificationCenter.hpp"
#include "MacSim/SimWorkspace.hpp"
#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/App/AppSystem.hpp"
#include "Quorvel/App/Updater.hpp"
#include "Quorvel/UI/StatusBarController.hpp"
#include "QuorvelCore/Activity/EngineTiming.hpp"
#include "QuorvelCore/Support/FileLog.hpp"
#include "QuorvelCore/Support/SystemNames.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace quorvel {

/// The application's delegate and the user-notification centre's: it settles the engine timing,
/// builds the model and the status-bar controller, starts everything in order at launch (or runs a
/// tool mode instead), answers a reopen, a second launch's show request and a click on a
/// notification, and stops the model when the application ends. Main thread only.
class AppDelegate final : public macsim::ApplicationDelegate,
                          public macsim::SimUserNotificationCenter::Delegate,
                          public std::enable_shared_from_this<AppDelegate> {
    struct Private {
        explicit Private() = default;
    };

public:
    /// Builds the application model from the shared log and the settled timing.
    using ModelMaker = std::function<std::shared_ptr<AppModel>(std::shared_ptr<FileLog>, EngineTiming)>;

    /// The platform's objects the delegate works with.
    struct Services {
        std::shared_ptr<dispatch::RunLoop> mainLoop;
        std::shared_ptr<macsim::SimApplicationObject> application;
        std::shared_ptr<macsim::SimMac> mac;
        macsim::SimBundle mainBundle;
        /// The default distributed centre, delivering on the main loop.
        std::shared_ptr<macsim::SimDistributedCenter> distributedCenter;
        std::shared_ptr<macsim::SimUserNotificationCenter> notificationCenter;
        /// The access checks of the start line.
        std::shared_ptr<AppSystem> system;
        std::shared_ptr<Updater> updater;
        ModelMaker makeModel;
        /// The interface's window server, text and the bundle's resources (images, fonts).
        std::shared_ptr<viewkit::WindowServer> windowServer;
        std::shared_ptr<viewkit::TextSystem> textSystem;
        std::filesystem::path resources;
        /// The workspace and the login-item service the model uses too.
        std::shared_ptr<macsim::SimWorkspace> workspace;
        std::shared_ptr<macsim::SimLoginItems> loginItems;
        /// Where the orb benchmark writes its lines.
        std::FILE* screen = stdout;
    };

    /// Where the system keeps the English names of its privacy settings.
    static constexpr const char* privacyStringTable =
        "/System/Library/ExtensionKit/Extensions/SecurityPrivacyExtension.appex/Contents/Resources/"
        "Localizable.loctable";

    /// Keeps the log, names the Accessibility pane as the system does, settles the engine timing and
    /// builds the model and the status-bar controller, in the tool modes too. Starts nothing.
    static std::shared_ptr<AppDelegate> make(std::shared_ptr<FileLog> log, std::vector<std::string> arguments,
                                             Services services);
    AppDelegate(Private, std::shared_ptr<FileLog> log, std::vector<std::string> arguments, Services services);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// True when an argument begins with "--snapshots=" or "--orb-bench=": the launch skips the move
    /// offer and the hand-over, whether or not the tool mode then runs.
    static bool isToolModeLaunch(const std::vector<std::string>& arguments);
    /// The default timing, or the "--test-timing=" override; the override is logged, at INFO when it
    /// is used and at WARN when it is not valid.
    static EngineTiming settleTiming(const std::vector<std::string>& arguments, FileLog& log);
    /// The English string table of the system's privacy settings, or none.
    static std::optional<SystemNames::EnglishTable> privacyPaneEnglishStrings(const macsim::Sandbox& sandbox);

    // The application's delegate.

    void applicationDidFinishLaunching() override;
    void applicationWillTerminate() override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    /// A second launch asked this copy to show itself.
    void showRequested();

    // The user-notification centre's delegate.

    void didReceive(const macsim::SimUserNotificationCenter::Response& response,
                    std::function<void()> completionHandler) override;

    const std::shared_ptr<AppModel>& model() const { return appModel; }
    const std::shared_ptr<StatusBarController>& statusBar() const { return controller; }
    /// True when the arguments ask for a tool mode that runs: a benchmark duration or a snapshot folder.
    bool runsToolMode() const;
    /// The process's exit status once the application has ended: 1 after a snapshot run that logged
    /// an error, so that a calling script can tell; otherwise 0.
    int exitStatus() const { return toolModeFailed ? 1 : 0; }

private:
    std::shared_ptr<FileLog> log;
    std::vector<std::string> arguments;
    Services services;
    std::shared_ptr<AppModel> appModel;
    std::shared_ptr<StatusBarController> controller;
    std::optional<macsim::SimDistributedCenter::ObserverID> showObserver;
    std::unique_ptr<dispatch::BackgroundQueue> hardwareCheck;
    bool toolModeFailed = false;
};

} // namespace quorvel
