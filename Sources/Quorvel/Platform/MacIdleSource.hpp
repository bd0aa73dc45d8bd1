#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "MacSim/SimInput.hpp"
#include "QuorvelCore/Activity/Platform.hpp"

namespace quorvel {

/// The system's idle time: the session's seconds since any input and the HID system's idle property.
class MacIdleSource final : public IdleSource {
public:
    static constexpr macsim::EventType anyInput = macsim::anyInputEventType;

    /// `hidSystem` is the HID system service's handle, 0 when it was not found; the adapter releases it.
    MacIdleSource(std::shared_ptr<macsim::SimInput> system, std::uint32_t hidSystem);
    ~MacIdleSource() override;
    MacIdleSource(const MacIdleSource&) = delete;
    MacIdleSource& operator=(const MacIdleSource&) = delete;

    std::optional<double> idleTime() override;
    /// "session 1235 ms, HID ? ms".
    std::string detail() override;
    std::optional<double> nonMoveInputAge() override;
    std::optional<double> keyInputAge() override;

private:
    std::optional<double> sessionReading() const;
    std::optional<double> hidReading() const;
    std::optional<double> youngest(std::initializer_list<macsim::EventType> types) const;

    std::shared_ptr<macsim::SimInput> system;
    std::uint32_t hidSystem = 0;
};

} // namespace quorvel
