#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuorvelCore/Support/EnumText.hpp"

namespace quorvel {

/// The system's thermal level, ordered by its raw value. Only `critical` is too hot for lid mode.
enum class ThermalLevel : std::int64_t { nominal = 0, fair = 1, serious = 2, critical = 3 };

/// The case for 0 to 3, none for any other value.
std::optional<ThermalLevel> thermalLevel(std::int64_t rawValue);
std::int64_t rawValue(ThermalLevel level);

/// The internal battery's charge and whether the Mac draws on it rather than on mains power.
struct BatteryReading {
    std::int64_t percent = 0;
    bool onBattery = false;

    bool operator==(const BatteryReading&) const = default;
};

/// Why lid mode cannot be offered at all; none means it can.
enum class LidUnavailable { noLid, notAdmin };

/// The state of the sudoers rule, as a `restoring` refusal carries it.
enum class LidRuleState { works, missing, rejected };

/// Why lid mode stopped. `failed` is never a reason to stop: it is what `LidMode::lastStop()` holds
/// while switching sleep back on keeps failing.
enum class LidStopReason { owner, timer, battery, thermal, quit, externalChange, failed, autoOff };

/// The owner-facing sentence for a stop reason; only `failed` has one.
std::optional<std::string> message(LidStopReason reason);

/// The rule that tells a laptop: a clamshell state is reported and an internal battery exists.
struct LidDetection {
    static bool isLaptop(bool clamshellStatePresent, bool hasInternalBattery) {
        return clamshellStatePresent && hasInternalBattery;
    }
};

template <> struct EnumTraits<LidRuleState> {
    static constexpr std::array names{std::pair{LidRuleState::works, std::string_view{"works"}},
                                      std::pair{LidRuleState::missing, std::string_view{"missing"}},
                                      std::pair{LidRuleState::rejected, std::string_view{"rejected"}}};
};

template <> struct EnumTraits<LidStopReason> {
    static constexpr std::array names{
        std::pair{LidStopReason::owner, std::string_view{"owner"}},
        std::pair{LidStopReason::timer, std::string_view{"timer"}},
        std::pair{LidStopReason::battery, std::string_view{"battery"}},
        std::pair{LidStopReason::thermal, std::string_view{"thermal"}},
        std::pair{LidStopReason::quit, std::string_view{"quit"}},
        std::pair{LidStopReason::externalChange, std::string_view{"externalChange"}},
        std::pair{LidStopReason::failed, std::string_view{"failed"}},
        std::pair{LidStopReason::autoOff, std::string_view{"autoOff"}}};
};

} // namespace quorvel
