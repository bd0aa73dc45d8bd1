/*
 * Helpers for tests that compare viewkit paths: short builders for each element kind, a readable
 * dump of an element list, and a gtest assertion that matches two lists. The assertion compares
 * kind by kind and point by point with a relative tolerance. pointCount decides how many of an
 * element's points are read, so unused point slots never take part in printing or comparison.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ViewKit/Path.hpp"

namespace quorvel::pathmatching {

using Element = viewkit::Path::Element;
using Kind = viewkit::Path::Kind;

inline Element mv(double x, double y) {
    return {Kind::move, {{x, y}}};
}
inline Element ln(double x, double y) {
    return {Kind::line, {{x, y}}};
}
inline Element qd(viewkit::Point control, viewkit::Point end) {
    return {Kind::quadCurve, {control, end}};
}
inline Element cu(viewkit::Point control1, viewkit::Point control2, viewkit::Point end) {
    return {Kind::curve, {control1, control2, end}};
}
inline Element cl() {
    return {Kind::close, {}};
}

// Points carried by each kind. Only that many are printed or compared, and a value outside the
// listed kinds gives 0.
inline int pointCount(Kind kind) {
    switch (kind) {
    case Kind::move:
    case Kind::line:
        return 1;
    case Kind::quadCurve:
        return 2;
    case Kind::curve:
        return 3;
    case Kind::close:
        return 0;
    }
    return 0;
}

inline std::string describe(const std::vector<Element>& elements) {
    std::ostringstream text;
    // 17 significant digits print doubles finely enough to show why two nearly equal values failed
    // to match.
    text.precision(17);
    for (const auto& element : elements) {
        // The letter is indexed by the kind's integer value, so the string's order must follow the
        // enum: move, line, quadCurve, curve, close.
        text << "MLQCZ"[static_cast<int>(element.kind)];
        for (int i = 0; i < pointCount(element.kind); ++i)
            text << " (" << element.points[i].x << ", " << element.points[i].y << ")";
        text << "; ";
    }
    return text.str();
}

/// Same kinds, points equal up to rounding in the last few places.
inline ::testing::AssertionResult sameElements(const std::vector<Element>& actual,
                                               const std::vector<Element>& expected) {
    // The tolerance is 1e-12 relative to the expected value, but absolute below magnitude 1. For
    // example, expected 1000 allows 1e-9, and expected 0.5 allows 1e-12.
    auto close = [](double a, double b) { return std::abs(a - b) <= 1e-12 * std::max(1.0, std::abs(b)); };
    // A length mismatch fails at once, without looking at any element.
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) {
        same = actual[i].kind == expected[i].kind;
        for (int p = 0; same && p < pointCount(actual[i].kind); ++p)
            same = close(actual[i].points[p].x, expected[i].points[p].x) &&
                   close(actual[i].points[p].y, expected[i].points[p].y);
    }
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got      " << describe(actual) << "\nexpected " << describe(expected);
}

} // namespace quorvel::pathmatching
