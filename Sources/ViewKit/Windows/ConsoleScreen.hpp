#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MacSim/ConsoleInterface.hpp"
#include "ViewKit/Windows/ConsoleLabels.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace macsim {
struct DisplaySettings;
} // namespace macsim

namespace viewkit {

/// The owner's eyes and hands at the console: screenshots of the main display as the window server
/// composes it, clicks and keys delivered through the server's own routing, as real input would
/// arrive, and the Mac's display settings shown as the system's. Main thread only.
class ConsoleScreen final : public macsim::ConsoleInterface {
public:
    explicit ConsoleScreen(std::shared_ptr<WindowServer> server) : server(std::move(server)) {}

    macsim::ConsoleReply screenshot() override;
    macsim::ConsoleReply click(macsim::SimPoint point) override;
    macsim::ConsoleReply clickLabel(const std::string& label) override;
    macsim::ConsoleReply key(const macsim::KeyCombo& combo) override;
    macsim::ConsoleReply labels() override;

    /// The characters a key of the console types, as the key event carries them.
    static std::string characters(const macsim::KeyCombo& combo);

    /// The settings become the system's appearance and display options: the menu bar, the status
    /// buttons and every window follow at once, and a change of the options is posted.
    void showDisplaySettings(const macsim::DisplaySettings& settings);

private:
    std::vector<ConsoleLabels::Line> clickable() const;

    std::shared_ptr<WindowServer> server;
};

} // namespace viewkit
