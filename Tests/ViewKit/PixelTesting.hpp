/*
 * Test helpers for colours: a stream operator so failures print every component, and a matcher
 * whose tolerance loosens for colour channels and ignores them where the expected colour is nearly
 * clear.
 */
#pragma once

#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

#include "ViewKit/Color.hpp"

namespace viewkit {

inline std::ostream& operator<<(std::ostream& out, const Color& color) {
    return out << "(" << color.red << ", " << color.green << ", " << color.blue << ", alpha " << color.alpha
               << ")";
}

/// Whether two colours match within `tolerance` per component; colour is ignored where both are clear.
inline testing::AssertionResult sameColor(const Color& actual, const Color& expected,
                                          double tolerance = 1.5 / 255) {
    bool alphaMatches = std::abs(actual.alpha - expected.alpha) <= tolerance;
    // Below 0.02 expected alpha, the colour channels are too faint to compare. Where they are
    // compared, they get twice the alpha tolerance.
    bool colorMatters = expected.alpha > 0.02;
    bool colorMatches = !colorMatters || (std::abs(actual.red - expected.red) <= tolerance * 2 &&
                                          std::abs(actual.green - expected.green) <= tolerance * 2 &&
                                          std::abs(actual.blue - expected.blue) <= tolerance * 2);
    if (alphaMatches && colorMatches)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << actual << ", expected " << expected;
}

} // namespace viewkit
