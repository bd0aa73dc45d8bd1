#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>

#include "Quorvel/App/Published.hpp"

namespace viewkit {
class WindowServer;
}

namespace quorvel {

/// Whether the owner is moving through the controls with the Tab key, for the whole application: the
/// orb draws its own focus ring only then. Main thread only.
class KeyboardNavigation {
public:
    /// What the local event monitor hears: button presses of the pointing device and key presses.
    struct Event {
        enum class Kind { leftMouseDown, rightMouseDown, keyDown };
        Kind kind = Kind::keyDown;
        std::uint16_t keyCode = 0;

        bool operator==(const Event&) const = default;
    };
    using Handler = std::function<void(const Event&)>;
    /// Adds a local event monitor of the application for the three kinds of event that calls the
    /// handler and passes each event on unchanged; returns the monitor's handle.
    using Installer = std::function<std::any(Handler)>;

    static constexpr std::uint16_t tabKeyCode = 48;

    /// The application's flag.
    static KeyboardNavigation& shared();

    /// The value `active` takes after the event, or none when it stays as it is: a Tab press turns
    /// navigation on, a button press turns it off, other keys change nothing.
    static std::optional<bool> decide(bool active, const Event& event);

    /// Adds the monitor through the installer the first time; later calls add none.
    void install(const Installer& installer);
    /// Adds the monitor to the window server's local monitors, once.
    void install(viewkit::WindowServer& server);
    bool isInstalled() const { return monitor.has_value(); }
    /// What the monitor does with each event: publishes only a change.
    void handle(const Event& event);

    Published<bool> active{false};

private:
    std::optional<std::any> monitor;
};

} // namespace quorvel
