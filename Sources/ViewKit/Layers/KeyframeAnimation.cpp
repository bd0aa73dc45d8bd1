/*
 * Works out the value a keyframe animation shows at a media time. It places the time within the
 * animation's span and joins evenly spaced values by straight lines. It also tells whether that
 * value can still change, which Layer uses to decide whether anything is animating.
 */
#include "ViewKit/Layers/KeyframeAnimation.hpp"

#include <algorithm>
#include <cmath>

namespace viewkit {

namespace {

/// The value at `progress` (0…1) along evenly spaced values joined by straight lines.
double interpolate(const std::vector<double>& values, double progress) {
    if (values.size() == 1)
        return values.front();
    // With values {0, 10, 20} and progress 0.75, position is 1.5, index 1 and fraction 0.5, giving
    // 15.
    double position = std::clamp(progress, 0.0, 1.0) * static_cast<double>(values.size() - 1);
    auto index = static_cast<std::size_t>(std::floor(position));
    // Only progress 1 gets here; it returns the last value rather than reading past the end.
    if (index >= values.size() - 1)
        return values.back();
    double fraction = position - static_cast<double>(index);
    return values[index] + (values[index + 1] - values[index]) * fraction;
}

} // namespace

double KeyframeAnimation::valueAt(double mediaTime, double modelValue) const {
    if (values.empty() || !std::isfinite(mediaTime))
        return modelValue;
    double elapsed = mediaTime - beginTime;
    if (elapsed < 0)
        return fillBackwards ? values.front() : modelValue;
    // A zero, negative or NaN duration counts as already finished.
    if (!(duration > 0))
        return removedOnCompletion ? modelValue : values.back();
    // Elapsed time is wrapped into one cycle, so at exact multiples of the duration each cycle
    // restarts at the first value.
    if (repeatForever)
        return interpolate(values, std::fmod(elapsed, duration) / duration);
    if (elapsed >= duration)
        return removedOnCompletion ? modelValue : values.back();
    return interpolate(values, elapsed / duration);
}

bool KeyframeAnimation::isRunningOrPending(double mediaTime) const {
    if (values.empty())
        return false;
    if (repeatForever && duration > 0)
        return true;
    // A negative duration counts as zero.
    return mediaTime < beginTime + std::max(duration, 0.0);
}

} // namespace viewkit
