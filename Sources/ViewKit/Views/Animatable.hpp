#pragma once

#include "ViewKit/Views/TimingCurve.hpp"

namespace viewkit {

/// A number moving from one value to another over a stretch of run-loop time along a timing curve.
/// Views read it at the environment's `now` when they are built, and mark themselves `animating`
/// until `endTime()` so the host builds them again every frame meanwhile.
struct Animatable {
    double from = 0;
    double to = 0;
    double startTime = 0;
    double duration = 0;
    TimingCurve curve = TimingCurve::easeInOut;

    /// A value that stands still at `value`.
    static Animatable constant(double value) { return {value, value, 0, 0, TimingCurve::linear}; }

    /// The value at run-loop time `now`: `from` before the start, `to` from the end on.
    double value(double now) const;
    double endTime() const { return startTime + duration; }
    bool isRunning(double now) const { return now < endTime() && from != to; }
    /// A new movement from the value shown at `now` towards `target`.
    Animatable retargeted(double target, double now, double newDuration, TimingCurve newCurve) const {
        return {value(now), target, now, newDuration, newCurve};
    }

    bool operator==(const Animatable&) const = default;
};

} // namespace viewkit
