/*
 * Checks OrbBreath, the timing of a breathing animation on a four-second cycle, and CubicBezier,
 * the easing curve its wave ring uses. breath turns a time into a level from 0 to 1. wave gives
 * the ring's scale and opacity only inside a window of each cycle. keyframes samples one cycle
 * into 121 values per part, which puts neighbouring samples 1/30 s apart. The CubicBezier tests
 * cover the end points, clamping, the linear case and finite results for unusual control points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QuorvelCore/Support/CubicBezier.hpp"
#include "QuorvelCore/Support/OrbBreath.hpp"

namespace {

using quorvel::CubicBezier;
using quorvel::OrbBreath;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The expected values fit (1 - cos(2πt/4)) / 2: 0 at 0 and 4, 0.5 at 1 and 3, 1 at 2, and 6 is 2
// into the next cycle. Negative times and NaN are expected to give 0 rather than a cosine value.
TEST(OrbBreath, BreathIsARaisedCosineOfFourSeconds) {
    EXPECT_EQ(OrbBreath::period, 4.0);
    struct Case {
        double t;
        double expected;
    };
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 0.5}, {2, 1}, {3, 0.5}, {4, 0}, {6, 1}, {5, 0.5}};
    for (const auto& c : cases)
        EXPECT_NEAR(OrbBreath::breath(c.t), c.expected, 1e-12) << c.t;
    // These are exact comparisons, not just near ones.
    EXPECT_EQ(OrbBreath::breath(0), 0);
    EXPECT_EQ(OrbBreath::breath(-1), 0);
    EXPECT_EQ(OrbBreath::breath(nan), 0);
}

TEST(OrbBreath, WaveIsOutFromOneToTwoAndAHalfSecondsOfEachCycle) {
    // Both ends of the ring's run count as out.
    auto start = OrbBreath::wave(1.0);
    ASSERT_TRUE(start);
    EXPECT_DOUBLE_EQ(start->scale, 1);
    EXPECT_DOUBLE_EQ(start->opacity, 0);
    auto end = OrbBreath::wave(2.5);
    ASSERT_TRUE(end);
    EXPECT_DOUBLE_EQ(end->scale, 1.81);
    EXPECT_DOUBLE_EQ(end->opacity, 0);

    // 0.999 and 2.501 lie just outside the run. 4.0 and 4.5 are 0 and 0.5 s into the next cycle.
    for (double t : {-1.0, 0.0, 0.5, 0.999, 2.501, 3.0, 4.0, 4.5, nan})
        EXPECT_FALSE(OrbBreath::wave(t)) << t;
}

TEST(OrbBreath, WaveRepeatsEveryCycle) {
    // 5.5 s is 1.5 s into the second cycle, so it must match wave(1.5).
    auto later = OrbBreath::wave(5.5);
    ASSERT_TRUE(later);
    EXPECT_NEAR(later->scale, 1.5928, 1e-4);
    EXPECT_NEAR(later->opacity, 0.1126, 1e-4);
    auto first = OrbBreath::wave(1.5);
    ASSERT_TRUE(first);
    EXPECT_NEAR(later->scale, first->scale, 1e-12);
    EXPECT_NEAR(later->opacity, first->opacity, 1e-12);
}

TEST(OrbBreath, WaveFadesInOverTheFirstSixthOfItsRun) {
    // At a twelfth of the run the fade-in factor is one half.
    double p = 1.0 / 12;
    auto ring = OrbBreath::wave(1 + 1.5 * p);
    ASSERT_TRUE(ring);
    double y = CubicBezier(0.2, 0, 0, 1).y(p);
    EXPECT_NEAR(ring->opacity, 0.42 * (1 - y) * 0.5, 1e-12);
    EXPECT_NEAR(ring->scale, 1 + 0.81 * y, 1e-12);
}

TEST(OrbBreath, EveryKeyframeListSamplesOneCycleIn121Values) {
    for (OrbBreath::Part part : quorvel::allCases<OrbBreath::Part>()) {
        // Sample i is at i/30 s, so sample 120 is 4 s, which is the next cycle's 0.
        auto frames = OrbBreath::keyframes(part);
        EXPECT_EQ(frames.opacity.size(), 121u) << quorvel::toText(part);
        EXPECT_EQ(frames.scale.size(), 121u) << quorvel::toText(part);
        // The last sample closes the loop on the first.
        EXPECT_NEAR(frames.opacity.front(), frames.opacity.back(), 1e-12) << quorvel::toText(part);
        EXPECT_NEAR(frames.scale.front(), frames.scale.back(), 1e-12) << quorvel::toText(part);
    }
}

TEST(OrbBreath, LayerKeyframesFollowTheBreath) {
    struct Case {
        OrbBreath::Part part;
        double dimOpacity;
        double brightScale;
    };
    // dimOpacity is the value at breath 0 (samples 0 and 120). At full breath the opacity is 1 and
    // the scale is brightScale.
    const Case cases[] = {
        {OrbBreath::Part::ambient, 0.85, 1},
        {OrbBreath::Part::halo, 0.82, 1},
        {OrbBreath::Part::glow, 0.82, 1.048},
    };
    for (const auto& c : cases) {
        auto frames = OrbBreath::keyframes(c.part);
        EXPECT_DOUBLE_EQ(frames.opacity[0], c.dimOpacity) << quorvel::toText(c.part);
        EXPECT_DOUBLE_EQ(frames.opacity[120], c.dimOpacity) << quorvel::toText(c.part);
        // Sample 60 is 2 s: full breath.
        EXPECT_DOUBLE_EQ(frames.opacity[60], 1.0) << quorvel::toText(c.part);
        EXPECT_DOUBLE_EQ(frames.scale[60], c.brightScale) << quorvel::toText(c.part);
        EXPECT_DOUBLE_EQ(frames.scale[0], 1) << quorvel::toText(c.part);
    }
    // The ambient part never scales.
    for (double scale : OrbBreath::keyframes(OrbBreath::Part::ambient).scale)
        EXPECT_EQ(scale, 1);
}

TEST(OrbBreath, WaveKeyframesRestOutsideTheRingsRun) {
    auto frames = OrbBreath::keyframes(OrbBreath::Part::wave);
    for (int i = 0; i <= 120; ++i) {
        // Samples 30 to 75 (1.0 to 2.5 s) are skipped. All others lie outside the run and must
        // rest at opacity 0 and scale 1.
        if (i > 29 && i < 76)
            continue;
        EXPECT_EQ(frames.opacity[i], 0) << i;
        EXPECT_EQ(frames.scale[i], 1) << i;
    }
    // Sample 75 is 2.5 s, the end of the run.
    EXPECT_DOUBLE_EQ(frames.scale[75], 1.81);
    EXPECT_DOUBLE_EQ(frames.opacity[75], 0);
    // Sample 45 is 1.5 s.
    auto ring = OrbBreath::wave(1.5);
    ASSERT_TRUE(ring);
    EXPECT_DOUBLE_EQ(frames.scale[45], ring->scale);
    EXPECT_DOUBLE_EQ(frames.opacity[45], ring->opacity);
}

TEST(CubicBezier, EasesTheWaveCurve) {
    CubicBezier curve(0.2, 0, 0, 1);
    EXPECT_EQ(curve, CubicBezier(0.2, 0, 0, 1));
    EXPECT_EQ(curve.x1(), 0.2);
    EXPECT_EQ(curve.y2(), 1);
    // Reference values for the curve (0.2, 0, 0, 1), which rises steeply early on, so y(0.25) is
    // already about 0.61.
    EXPECT_NEAR(curve.y(0.5), 0.877834, 1e-6);
    EXPECT_NEAR(curve.y(0.25), 0.60722, 1e-5);
    EXPECT_EQ(curve.y(0), 0);
    EXPECT_EQ(curve.y(1), 1);
}

TEST(CubicBezier, ClampsProgressOutsideTheCurve) {
    CubicBezier curve(0.2, 0, 0, 1);
    // Progress at or below 0, and NaN, gives 0. Progress at or above 1 gives 1.
    for (double x : {-0.5, -infinity, nan})
        EXPECT_EQ(curve.y(x), 0) << x;
    for (double x : {1.0, 1.5, infinity})
        EXPECT_EQ(curve.y(x), 1) << x;
}

TEST(CubicBezier, LinearCurveIsTheIdentity) {
    // Control points on the diagonal give y = x, within the solver's tolerance of 1e-6.
    CubicBezier linear(1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3);
    for (double x : {0.1, 0.25, 0.5, 0.9})
        EXPECT_NEAR(linear.y(x), x, 1e-6) << x;
}

TEST(CubicBezier, StaysWithinTheCurveWhenNewtonMisbehaves) {
    // A flat start (x1 = 0 at s = 0) and control points far outside the unit square still give a
    // finite value on the curve: the parameter is clamped after at most eight steps.
    CubicBezier wild(5, -3, -4, 4);
    for (double x : {1e-9, 0.01, 0.3, 0.5, 0.7, 0.999}) {
        double y = wild.y(x);
        EXPECT_TRUE(std::isfinite(y)) << x;
    }
    // With x1 = 0 the slope of x is zero at the start, so an x near 0 gives a near-zero Newton
    // divisor. The result must still be finite.
    CubicBezier flatStart(0, 0, 1, 1);
    EXPECT_TRUE(std::isfinite(flatStart.y(1e-12)));
}

} // namespace
