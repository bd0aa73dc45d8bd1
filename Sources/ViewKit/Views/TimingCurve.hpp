#pragma once

namespace viewkit {

/// A timing function given as the two inner control points of a cubic Bézier curve from (0, 0) to
/// (1, 1), as the platform's animations take it: x is the fraction of the duration, y the fraction of
/// the change.
struct TimingCurve {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    static const TimingCurve linear;
    static const TimingCurve easeIn;
    static const TimingCurve easeOut;
    static const TimingCurve easeInOut;

    /// The progress at `fraction` of the duration; clamped to 0…1 outside it.
    double value(double fraction) const;

    bool operator==(const TimingCurve&) const = default;
};

inline constexpr TimingCurve TimingCurve::linear{0, 0, 1, 1};
inline constexpr TimingCurve TimingCurve::easeIn{0.42, 0, 1, 1};
inline constexpr TimingCurve TimingCurve::easeOut{0, 0, 0.58, 1};
inline constexpr TimingCurve TimingCurve::easeInOut{0.42, 0, 0.58, 1};

} // namespace viewkit
