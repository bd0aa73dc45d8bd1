#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "MacSim/SimInput.hpp"
#include "QuorvelCore/Activity/Platform.hpp"

namespace quorvel {

/// Creates the engine's input events and posts them at the HID event tap. Visible movement's cursor
/// moves and scrolls carry the own-event tag; the pulses and the Shift tap carry none.
class MacInputSender final : public InputSender {
public:
    static constexpr std::uint16_t leftShiftKey = 56;

    /// `source` is the event source every event is made from; none when the system gave none.
    MacInputSender(std::shared_ptr<macsim::SimInput> system, std::optional<macsim::EventSource> source);

    bool sendMouseNudge(ScreenPoint from, double dx) override;
    bool sendShiftTap() override;
    bool sendMouseMove(ScreenPoint to) override;
    /// Positive amounts scroll towards later content; a non-finite amount or one beyond the signed
    /// 32-bit range posts nothing.
    bool sendScroll(double by) override;

private:
    std::optional<macsim::Event> mouseMove(ScreenPoint at);

    std::shared_ptr<macsim::SimInput> system;
    std::optional<macsim::EventSource> source;
};

} // namespace quorvel
