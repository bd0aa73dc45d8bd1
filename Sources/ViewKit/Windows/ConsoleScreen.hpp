#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Dispatch/SerialQueue.hpp"
#include "MacSim/ConsoleInterface.hpp"
#include "MacSim/SimInput.hpp"
#include "ViewKit/Windows/ConsoleLabels.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace macsim {
struct DisplaySettings;
} // namespace macsim

namespace viewkit {

/// The owner's eyes and hands at the console: screenshots of the main display as the window server
/// composes it, clicks and keys as the owner's input to the Mac (the pointer travels to the point, the
/// button or key goes down and up; hot keys and event taps see them before any window does), and the
/// Mac's display settings shown as the system's. Main thread only; a screenshot's PNG is encoded on a
/// thread of its own.
class ConsoleScreen final : public macsim::ConsoleInterface {
public:
    /// The server should follow `input`: the owner's clicks and keys reach it from there.
    ConsoleScreen(std::shared_ptr<WindowServer> server, std::shared_ptr<macsim::SimInput> input)
        : server(std::move(server)), input(std::move(input)) {}
    /// Stops a screenshot still being encoded: nobody will take it.
    ~ConsoleScreen() override;
    ConsoleScreen(const ConsoleScreen&) = delete;
    ConsoleScreen& operator=(const ConsoleScreen&) = delete;

    /// Composes the display now, and answers on the main loop once its PNG is encoded.
    void screenshot(macsim::ConsoleResponder respond) override;
    /// Says where it clicked, and that the click reached nothing when an event tap swallowed it.
    macsim::ConsoleReply click(macsim::SimPoint point,
                               macsim::ClickKind kind = macsim::ClickKind::left) override;
    macsim::ConsoleReply clickLabel(const std::string& label,
                                    macsim::ClickKind kind = macsim::ClickKind::left) override;
    /// Says which key it pressed, and that the key reached no window when a hot key took it or an event
    /// tap swallowed it.
    macsim::ConsoleReply key(const macsim::KeyCombo& combo) override;
    macsim::ConsoleReply labels() override;

    /// The characters a key of the console types, as the key event carries them.
    static std::string characters(const macsim::KeyCombo& combo);

    /// The settings become the system's appearance and display options: the menu bar, the status
    /// buttons and every window follow at once, and a change of the options is posted.
    void showDisplaySettings(const macsim::DisplaySettings& settings);

private:
    std::vector<ConsoleLabels::Line> clickable() const;
    /// The owner's hand travels to a screen point and clicks there; false when the press reached no
    /// application.
    bool clickAt(Point screenPoint, macsim::ClickKind kind);

    std::shared_ptr<WindowServer> server;
    std::shared_ptr<macsim::SimInput> input;
    /// Made at the first screenshot.
    std::unique_ptr<dispatch::SerialQueue> encoder;
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>>(false);
};

} // namespace viewkit
