#pragma once

#include <memory>
#include <string>

#include "MacSim/ConsoleArguments.hpp"
#include "MacSim/ConsoleProtocol.hpp"
#include "MacSim/KeyCombo.hpp"
#include "MacSim/SimConsole.hpp"
#include "MacSim/SimGeometry.hpp"

namespace macsim {

/// What the owner's console sees and touches of the interface: the window server composes the picture,
/// and the owner's clicks and keys go through the Mac's input to whatever they reach. Its operations
/// run on the main loop; the console has checked their arguments.
class ConsoleInterface {
public:
    virtual ~ConsoleInterface() = default;

    /// The display with its menu bar, windows and popover at the backing scale: PNG bytes in the
    /// reply's data. The answer may come later and from another thread: only the picture need be
    /// taken on the main loop.
    virtual void screenshot(ConsoleResponder respond) = 0;
    /// Moves the pointer to a point of the display (points from its top-left corner, so a screenshot's
    /// pixels halved) and clicks there.
    virtual ConsoleReply click(SimPoint point, ClickKind kind) = 0;
    /// Clicks what carries the accessibility label, read as a person reads it, at its centre; when
    /// nothing does, the failure names the closest label there is.
    virtual ConsoleReply clickLabel(const std::string& label, ClickKind kind) = 0;
    virtual ConsoleReply key(const KeyCombo& combo) = 0;
    /// One line for each element that can be clicked by label now: its label, role, window and frame.
    virtual ConsoleReply labels() = 0;

    /// An interface with nothing drawn: every operation answers that it is not available.
    static std::shared_ptr<ConsoleInterface> unavailable();
    /// Registers screenshot, click, click-label, key and labels on the console over the interface,
    /// which the handlers keep alive.
    static void registerCommands(SimConsole& console, std::shared_ptr<ConsoleInterface> interface);
};

} // namespace macsim
