#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/ServiceError.hpp"
#include "MacSim/SimUpdateFramework.hpp"
#include "ViewKit/Views/View.hpp"
#include "ViewKit/Windows/Window.hpp"

namespace viewkit {

class HostingView;
class WindowServer;

/// The update framework's standard user driver: shows the framework's own windows on the window
/// server, in the framework's neutral words, with the application's name and version from its bundle:
/// no update (OK), a found update (install, later, skip) and a failed check (OK). One window at a time:
/// a new outcome takes the place of the one shown. Its buttons, Escape, command-W and the close button
/// close it, and the window that had the keyboard before gets it back. Closing a found update without
/// a choice is "later". Main thread only.
class StandardUpdateUserDriver final : public macsim::UpdateUserDriver,
                                       public WindowDelegate,
                                       public std::enable_shared_from_this<StandardUpdateUserDriver> {
    struct Token {};

public:
    static constexpr const char* windowTitle = "Software Update";
    static constexpr const char* okTitle = "OK";
    static constexpr const char* installTitle = "Install Update";
    static constexpr const char* laterTitle = "Not Now";
    static constexpr const char* skipTitle = "Skip This Version";

    static std::shared_ptr<StandardUpdateUserDriver> make(std::shared_ptr<dispatch::RunLoop> runLoop,
                                                          std::shared_ptr<WindowServer> server);
    StandardUpdateUserDriver(Token, std::shared_ptr<dispatch::RunLoop> runLoop,
                             std::shared_ptr<WindowServer> server);
    ~StandardUpdateUserDriver() override;
    StandardUpdateUserDriver(const StandardUpdateUserDriver&) = delete;
    StandardUpdateUserDriver& operator=(const StandardUpdateUserDriver&) = delete;

    // macsim::UpdateUserDriver
    void showUpdateNotFound(const macsim::UpdateHostApplication& application) override;
    void showUpdateFound(const macsim::UpdateHostApplication& application, const macsim::UpdateItem& item,
                         std::function<void(macsim::UpdateChoice)> reply) override;
    void showUpdaterError(const macsim::UpdateHostApplication& application,
                          const macsim::ServiceError& error) override;
    void dismissUpdateInstallation() override;

    // WindowDelegate
    void windowWillClose(Window& window) override;

    /// The window while it is shown; none otherwise.
    std::shared_ptr<Window> shownWindow() const;
    /// The words shown now: the heading and the text below it.
    const std::string& heading() const { return message.heading; }
    const std::string& text() const { return message.text; }

private:
    struct Message {
        std::string heading;
        std::string text;
        /// A found update, with its three choices; otherwise one OK button.
        bool offersUpdate = false;
    };

    void present(Message shown, std::function<void(macsim::UpdateChoice)> answer);
    void choose(macsim::UpdateChoice choice);
    View body();

    std::shared_ptr<dispatch::RunLoop> loop;
    std::shared_ptr<WindowServer> server;
    std::shared_ptr<Window> window;
    std::shared_ptr<HostingView> content;
    /// The key window when this one came, which gets the keyboard back when it goes.
    std::weak_ptr<Window> previousKey;
    Message message;
    std::function<void(macsim::UpdateChoice)> reply;
};

} // namespace viewkit
