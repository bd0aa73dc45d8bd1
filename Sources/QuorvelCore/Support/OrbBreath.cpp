/*
 * Turns elapsed time into the orb's breathing values and bakes one cycle of them into keyframes
 * per layer. breath is a raised cosine with a period of 4 s. cos(t·2π·0.25) is 0 at t=0, peaks at
 * 1 at t=2 and returns to 0 at t=4.
 */
#include "QuorvelCore/Support/OrbBreath.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "QuorvelCore/Support/CubicBezier.hpp"

namespace quorvel {

namespace {

constexpr CubicBezier waveCurve{0.2, 0, 0, 1};
constexpr int sampleCount = 121;

} // namespace

double OrbBreath::breath(double t) {
    // Also catches NaN, since every comparison with it is false.
    if (!(t > 0))
        return 0;
    return 0.5 - 0.5 * std::cos(t * 2 * std::numbers::pi * 0.25);
}

std::optional<OrbBreath::Wave> OrbBreath::wave(double t) {
    if (!(t > 0))
        return std::nullopt;
    // p maps the position within the cycle from [1, 2.5] s onto [0, 1]: t=5.75 leaves 1.75 s and
    // gives p=0.5.
    double p = (t - period * std::trunc(t / period) - 1) / 1.5;
    if (!(p >= 0 && p <= 1))
        return std::nullopt;
    double y = waveCurve.y(p);
    // Opacity ramps in over the first sixth of p (0.25 s), then fades as the curve rises.
    return Wave{.scale = 1 + 0.81 * y, .opacity = 0.42 * (1 - y) * std::min(6 * p, 1.0)};
}

OrbBreath::Keyframes OrbBreath::keyframes(Part part) {
    Keyframes frames;
    frames.opacity.reserve(sampleCount);
    frames.scale.reserve(sampleCount);
    for (int i = 0; i < sampleCount; ++i) {
        // i/120 covers both 0 s and 4 s. The first and last samples match (breath 0, no ring), so
        // the loop has no jump.
        double t = i / 120.0 * period;
        double b = breath(t);
        switch (part) {
        case Part::ambient:
            frames.opacity.push_back(0.85 + 0.15 * b);
            frames.scale.push_back(1);
            break;
        case Part::halo:
            frames.opacity.push_back(0.82 + 0.18 * b);
            frames.scale.push_back(1);
            break;
        case Part::glow:
            frames.opacity.push_back(0.82 + 0.18 * b);
            frames.scale.push_back(1 + 0.048 * b);
            break;
        case Part::wave: {
            std::optional<Wave> ring = wave(t);
            frames.opacity.push_back(ring ? ring->opacity : 0);
            frames.scale.push_back(ring ? ring->scale : 1);
            break;
        }
        }
    }
    return frames;
}

} // namespace quorvel
