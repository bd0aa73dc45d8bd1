#include "Quorvel/UI/OrbColors.hpp"

namespace quorvel {

namespace {

// The blend a + (b − a)·t written so that its ends are exact: a + (b − a) misses b by a unit in the
// last place for some channels of the stops.
double blend(double a, double b, double t) {
    return a * (1 - t) + b * t;
}

} // namespace

viewkit::Color OrbColors::mix(const Color& a, const Color& b, double t) {
    return {blend(a.red, b.red, t), blend(a.green, b.green, t), blend(a.blue, b.blue, t), 1};
}

} // namespace quorvel
