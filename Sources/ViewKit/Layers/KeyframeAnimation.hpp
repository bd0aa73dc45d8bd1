#pragma once

#include <string>
#include <vector>

namespace viewkit {

/// A key-frame animation of one number: evenly spaced values joined by straight lines over
/// `duration`, starting at `beginTime` (media time: the main run loop's clock, in seconds).
struct KeyframeAnimation {
    /// "opacity" or "transform.scale".
    std::string keyPath;
    std::vector<double> values;
    double duration = 0;
    double beginTime = 0;
    bool repeatForever = false;
    /// Shows the first value before the begin time (otherwise the model value).
    bool fillBackwards = false;
    /// After the end, the model value shows again (otherwise the last value stays).
    bool removedOnCompletion = true;

    /// The value shown at `mediaTime` for a property whose model value is `modelValue`.
    double valueAt(double mediaTime, double modelValue) const;
    /// Whether the value can still change at or after `mediaTime`.
    bool isRunningOrPending(double mediaTime) const;

    bool operator==(const KeyframeAnimation&) const = default;
};

} // namespace viewkit
