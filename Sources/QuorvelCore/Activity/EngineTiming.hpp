#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

/// The engine's intervals, in seconds.
struct EngineTiming {
    double pulseInterval = 60;
    double verifyDelay = 0.15;
    double lateVerifyDelay = 2.5;
    double ownInputWindow = 3;
    double motionFrame = 1.0 / 60.0;
    double motionPausePoll = 0.1;
    double fullScreenRecheck = 5;
    double manualStartDelay = 2.5;
    double pollInterval = 1;
    double keepAwakeRetry = 60;
    /// When present, replaces the settings' idle threshold.
    std::optional<double> idleThresholdOverride;

    /// The defaults, except that the pulse interval and the keep-awake retry take `pulseInterval`
    /// and the idle threshold is overridden.
    static EngineTiming forTest(double idleThreshold, double pulseInterval);

    /// Routine engine lines are logged, and an auto turn-off hour is shortened, exactly when true.
    bool isTestOverride() const { return idleThresholdOverride.has_value(); }

    bool operator==(const EngineTiming&) const = default;
};

/// The "--test-timing=IDLE:INTERVAL" command-line switch.
namespace TestTimingOverride {

inline constexpr const char* flag = "--test-timing=";
inline constexpr long long minSeconds = 2;
inline constexpr long long maxSeconds = 600;

/// The text after the switch of the last argument that begins with it in any letter case.
std::optional<std::string> find(const std::vector<std::string>& arguments);
/// "IDLE:INTERVAL" in whole seconds, each 2...600; anything else gives none.
std::optional<EngineTiming> parse(const std::optional<std::string>& text);

} // namespace TestTimingOverride

} // namespace quorvel
