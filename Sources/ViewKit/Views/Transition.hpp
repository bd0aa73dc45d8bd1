#pragma once

#include "ViewKit/Views/TimingCurve.hpp"

namespace viewkit {

/// How a view looks at the far end of its transition: when it has just come in, or when it is about
/// to be gone.
struct TransitionEffect {
    double opacity = 1;
    double dx = 0;
    double dy = 0;
    double scale = 1;

    bool operator==(const TransitionEffect&) const = default;
};

/// How a view comes into the tree and leaves it: from its insertion effect to itself, and from
/// itself to its removal effect, over `duration` seconds along `curve`.
struct Transition {
    TransitionEffect insertion;
    TransitionEffect removal;
    double duration = 0.2;
    TimingCurve curve = TimingCurve::easeInOut;

    /// No visible change (the view comes and goes at once).
    static Transition identity() { return {}; }
    /// Fades in and out.
    static Transition opacity() { return {{0, 0, 0, 1}, {0, 0, 0, 1}}; }
    /// Comes from and goes to a point moved by dx, dy.
    static Transition offset(double dx, double dy) { return {{1, dx, dy, 1}, {1, dx, dy, 1}}; }
    static Transition scale(double factor) { return {{1, 0, 0, factor}, {1, 0, 0, factor}}; }
    /// One transition in and another out; the timing is the insertion's.
    static Transition asymmetric(const Transition& insertion, const Transition& removal) {
        return {insertion.insertion, removal.removal, insertion.duration, insertion.curve};
    }

    /// Both effects at once (offset and opacity, say).
    Transition combined(const Transition& other) const;
    Transition animation(TimingCurve newCurve, double newDuration) const {
        return {insertion, removal, newDuration, newCurve};
    }

    bool operator==(const Transition&) const = default;
};

inline Transition Transition::combined(const Transition& other) const {
    auto join = [](const TransitionEffect& a, const TransitionEffect& b) {
        return TransitionEffect{a.opacity * b.opacity, a.dx + b.dx, a.dy + b.dy, a.scale * b.scale};
    };
    return {join(insertion, other.insertion), join(removal, other.removal), duration, curve};
}

} // namespace viewkit
