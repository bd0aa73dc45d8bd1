/*
 * Tests the Lucide icon set: the enumeration's names in order and their text round trip, the
 * parsing of every stroke's SVG data, the exact geometry of several icons, how LucideShape fits
 * the 24-point design into a rectangle, and LucideImage's stroke width. Expected paths are written
 * with the pathmatching helpers mv, ln and cu and compared with sameElements.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Quorvel/UI/Lucide.hpp"
#include "Quorvel/UI/LucideImage.hpp"
#include "Quorvel/UI/LucideShape.hpp"
#include "Quorvel/UI/SVGPath.hpp"
#include "Tests/Quorvel/UI/PathMatching.hpp"

namespace {

using namespace quorvel;
using namespace quorvel::pathmatching;

TEST(Lucide, ListsItsSeventeenIconsInOrderByName) {
    std::vector<std::string> names;
    for (Lucide icon : allCases<Lucide>()) {
        names.emplace_back(toText(icon));
        // Each name must parse back to the same icon.
        EXPECT_EQ(fromText<Lucide>(toText(icon)), icon);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"power", "lock", "rotateCcw", "star", "x", "triangleAlert",
                                               "circleAlert", "keyRound", "timer", "batteryLow",
                                               "batteryFull", "thermometer", "micOff", "briefcase", "check",
                                               "chevronLeft", "wifi"}));
    // Names are case sensitive, so a capitalised name finds nothing.
    EXPECT_EQ(fromText<Lucide>("RotateCcw"), std::nullopt);
}

// A parse that stopped early would never reach a move written after the string.
TEST(Lucide, EveryStrokeParsesToItsEnd) {
    for (Lucide icon : allCases<Lucide>()) {
        ASSERT_FALSE(paths(icon).empty()) << toText(icon);
        for (std::string_view stroke : paths(icon)) {
            auto whole = SVGPath::parse(stroke).elements();
            // If the parser stops early, the extra move never appears at the end, and followed no
            // longer equals whole with that move added.
            auto followed = SVGPath::parse(std::string(stroke) + " M99 99").elements();
            // A stroke needs at least a starting move and one drawing element.
            ASSERT_GE(whole.size(), 2u) << stroke;
            EXPECT_EQ(whole.front().kind, Kind::move) << stroke;
            whole.push_back(mv(99, 99));
            EXPECT_TRUE(sameElements(followed, whole)) << toText(icon) << ": " << stroke;
        }
    }
}

TEST(Lucide, StrokesLandWhereTheirDataSays) {
    struct Case {
        Lucide icon;
        std::vector<Element> expected;
    };
    // k ≈ 0.5523 is the usual Bézier factor for a quarter circle, with control points k·r along
    // the tangents. For the timer's circle of radius 8 centred at (12, 14), the first arc goes
    // from (4, 14) through controls (4, 14 + 8k) and (12 − 8k, 22) to (12, 22).
    const double k = 4.0 / 3.0 * std::tan(std::numbers::pi / 8);
    const std::vector<Case> cases{
        {Lucide::x, {mv(18, 6), ln(6, 18), mv(6, 6), ln(18, 18)}},
        {Lucide::check, {mv(20, 6), ln(9, 17), ln(4, 12)}},
        {Lucide::chevronLeft, {mv(15, 18), ln(9, 12), ln(15, 6)}},
        {Lucide::timer,
         {mv(10, 2), ln(14, 2), mv(12, 14), ln(15, 11), mv(4, 14),
          cu({4, 14 + 8 * k}, {12 - 8 * k, 22}, {12, 22}), cu({12 + 8 * k, 22}, {20, 14 + 8 * k}, {20, 14}),
          cu({20, 14 - 8 * k}, {12 + 8 * k, 6}, {12, 6}), cu({12 - 8 * k, 6}, {4, 14 - 8 * k}, {4, 14})}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sameElements(LucideShape{c.icon}.path({0, 0, 24, 24}).elements(), c.expected))
            << toText(c.icon);

    // The battery's body: lines and quarter-circle corners of radius 2, closed where it began.
    auto body = SVGPath::parse(paths(Lucide::batteryFull).back()).elements();
    // Element 1 is the top edge ending at (16, 6), and element 2 is the corner of radius 2 that
    // turns down to (18, 8).
    ASSERT_EQ(body.size(), 10u);
    EXPECT_TRUE(sameElements({body[1], body[2]}, {ln(16, 6), cu({16 + 2 * k, 6}, {18, 8 - 2 * k}, {18, 8})}));
    EXPECT_EQ(body.back().kind, Kind::close);
    // Both batteries share the same body stroke, so they differ only in the strokes drawn before
    // it.
    EXPECT_EQ(paths(Lucide::batteryLow).back(), paths(Lucide::batteryFull).back());
}

TEST(Lucide, ShapeScalesUniformlyFromTheTopLeftCorner) {
    struct Case {
        viewkit::Rect rect;
        std::vector<Element> expected;
    };
    // The scale is min(width, height) / 24 and the design starts at the rectangle's origin. For
    // example, at 12 × 30 the scale is 0.5, so (18, 6) becomes (9, 3), and with origin (10, 20) at
    // scale 1 it becomes (28, 26).
    const std::vector<Case> cases{
        // A wide rectangle: scale 1 in its left square.
        {{0, 0, 48, 24}, {mv(18, 6), ln(6, 18), mv(6, 6), ln(18, 18)}},
        {{10, 20, 48, 24}, {mv(28, 26), ln(16, 38), mv(16, 26), ln(28, 38)}},
        // A tall one: the narrower side sets the scale, at the top.
        {{0, 0, 12, 30}, {mv(9, 3), ln(3, 9), mv(3, 3), ln(9, 9)}},
        {{0, 0, 36, 36}, {mv(27, 9), ln(9, 27), mv(9, 9), ln(27, 27)}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sameElements(LucideShape{Lucide::x}.path(c.rect).elements(), c.expected)) << c.rect.width;
}

TEST(Lucide, StrokeWidthFollowsTheSize) {
    // The width scales with the size over the 24 pt design: 2 × 18 / 24 = 1.5 and 2 × 48 / 24 = 4,
    // while at 24 pt the given width stays as it is.
    EXPECT_DOUBLE_EQ(LucideImage(Lucide::star, 18, 2).strokeWidth(), 1.5);
    EXPECT_DOUBLE_EQ(LucideImage(Lucide::power, 24, 1.75).strokeWidth(), 1.75);
    EXPECT_DOUBLE_EQ(LucideImage(Lucide::lock, 48, 2).strokeWidth(), 4);
}

} // namespace
