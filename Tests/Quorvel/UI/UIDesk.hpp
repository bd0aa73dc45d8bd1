#pragma once

#include <functional>
#include <memory>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/UI/DisplayPresence.hpp"
#include "Quorvel/UI/OrbView.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"
#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Windows/Compositor.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace quorvel::uitest {

/// The simulated laptop (1440 × 900 points at 2x) on virtual time with the application's window server,
/// which follows the Mac's input, and display presence, for views that live in windows.
struct UIDesk {
    UIDesk() {
        DisplayPresence::setShared(DisplayPresence::make(world));
        server.followInput(world.input);
    }
    ~UIDesk() {
        DisplayPresence::setShared(nullptr);
        OrbView::benchMotion = false;
    }
    UIDesk(const UIDesk&) = delete;
    UIDesk& operator=(const UIDesk&) = delete;

    /// A borderless window at `frame` (screen points) showing the view, ordered front.
    std::shared_ptr<viewkit::Window> show(std::function<viewkit::View()> root,
                                          viewkit::Rect frame = {400, 300, 240, 240}, bool dark = false) {
        auto window = server.makeWindow(frame, viewkit::StyleMask::borderless);
        window->orderFront();
        window->setContentView(
            std::make_shared<viewkit::HostingView>(loop, std::move(root), environment(dark)));
        return window;
    }
    static viewkit::HostingView& host(const std::shared_ptr<viewkit::Window>& window) {
        return static_cast<viewkit::HostingView&>(*window->contentView());
    }
    /// Whether a repeating timer is pending: something redraws periodically.
    bool ticking(double interval) const {
        for (const auto& timer : loop->pendingTimers()) {
            if (std::abs(timer.interval - interval) < 1e-9)
                return true;
        }
        return false;
    }
    /// The owner's hand on this laptop: clicks and keys as the Mac's input, which the server follows.
    viewkit::OwnerHand owner() { return {server, *world.input}; }
    void sleepDisplays(bool asleep) {
        world.displays->setAsleep(macsim::SimEngineWorld::builtinDisplay, asleep);
        world.workspaceNotifications->post(asleep ? DisplayPresence::screensDidSleepNotice
                                                  : DisplayPresence::screensDidWakeNotice);
    }

    std::shared_ptr<dispatch::VirtualRunLoop> loop =
        std::make_shared<dispatch::VirtualRunLoop>(100, dispatch::Date::fromUnix(1797435720));
    macsim::SimEngineWorld world = macsim::SimEngineWorld::laptop();
    viewkit::WindowServer server{loop, world.displays, world.workspaceNotifications, textSystem()};
};

} // namespace quorvel::uitest
