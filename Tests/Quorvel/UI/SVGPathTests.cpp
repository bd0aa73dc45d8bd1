#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Quorvel/UI/Lucide.hpp"
#include "Quorvel/UI/SVGPath.hpp"
#include "Tests/Quorvel/UI/PathMatching.hpp"

namespace {

using namespace quorvel;
using namespace quorvel::pathmatching;

// The handle of a quarter circle's cubic, per unit of radius.
const double kappa = 4.0 / 3.0 * std::tan(std::numbers::pi / 8);

TEST(SVGPath, ReadsEveryCommandAndStopsAtTheFirstThingItCannotRead) {
    struct Case {
        std::string text;
        std::vector<Element> expected;
    };
    const double h = 5 * kappa, r = 0.5 * kappa;
    const std::vector<Case> cases{
        // Pairs after a move are lines, relative after a relative move.
        {"M18 6 6 18", {mv(18, 6), ln(6, 18)}},
        {"m6 6 12 12", {mv(6, 6), ln(18, 18)}},
        {"m15 18-6-6 6-6", {mv(15, 18), ln(9, 12), ln(15, 6)}},
        {"M1 1 L 2 2,3 3", {mv(1, 1), ln(2, 2), ln(3, 3)}},
        {"M1,1\t2\n2", {mv(1, 1), ln(2, 2)}},
        {"M1 2H5V7", {mv(1, 2), ln(5, 2), ln(5, 7)}},
        // Every relative command; z returns to the subpath's start, which the next relative line uses.
        {"m1 1h2v3l1 1c1 0 1 1 0 1s1 1 2 2q1 0 1 1t1 1zl1 0",
         {mv(1, 1), ln(3, 1), ln(3, 4), ln(4, 5), cu({5, 5}, {5, 6}, {4, 6}), cu({3, 6}, {5, 7}, {6, 8}),
          qd({7, 8}, {7, 9}), qd({7, 10}, {8, 10}), cl(), ln(2, 1)}},
        {"M1 1zm1 1", {mv(1, 1), cl(), mv(2, 2)}},

        // Numbers: a second point, a sign that is not after an exponent, start the next number.
        {"M1.5.5", {mv(1.5, 0.5)}},
        {"M-1-2", {mv(-1, -2)}},
        {"M1e-5 0", {mv(0.00001, 0)}},
        {"M.53.53", {mv(0.53, 0.53)}},
        {"M1E+2,-.5", {mv(100, -0.5)}},
        {"M0 0L1e2.5 3", {mv(0, 0), ln(100, 0.5)}},
        // "1e" is taken whole and is no number.
        {"M1e 2", {}},
        {"M-", {}},
        {"M. 1", {}},

        // S reflects only a cubic's control, T only a quadratic's; otherwise the current point.
        {"M0 0Q5 5 10 0S20 0 20 10", {mv(0, 0), qd({5, 5}, {10, 0}), cu({10, 0}, {20, 0}, {20, 10})}},
        {"M0 0C0 5 5 5 10 0S20 0 20 10",
         {mv(0, 0), cu({0, 5}, {5, 5}, {10, 0}), cu({15, -5}, {20, 0}, {20, 10})}},
        {"M0 0L5 5S10 0 10 10", {mv(0, 0), ln(5, 5), cu({5, 5}, {10, 0}, {10, 10})}},
        {"M0 0Q5 5 10 0T20 0T30 0",
         {mv(0, 0), qd({5, 5}, {10, 0}), qd({15, -5}, {20, 0}), qd({25, 5}, {30, 0})}},
        {"M0 0C0 5 5 5 10 0T20 0", {mv(0, 0), cu({0, 5}, {5, 5}, {10, 0}), qd({10, 0}, {20, 0})}},
        {"M0 0T10 0", {mv(0, 0), qd({0, 0}, {10, 0})}},
        // A close in between clears the control point.
        {"M0 0Q5 5 10 0ZT20 0", {mv(0, 0), qd({5, 5}, {10, 0}), cl(), qd({0, 0}, {20, 0})}},

        // Arcs: radii too small are enlarged (a half circle of radius 5, bulging to negative y with the
        // sweep flag set); a zero radius or an arc that ends where it starts is a line.
        {"M0 0A1 1 0 0 1 10 0",
         {mv(0, 0), cu({0, -h}, {5 - h, -5}, {5, -5}), cu({5 + h, -5}, {10, -h}, {10, 0})}},
        {"M0 0A1 1 0 0 0 10 0", {mv(0, 0), cu({0, h}, {5 - h, 5}, {5, 5}), cu({5 + h, 5}, {10, h}, {10, 0})}},
        {"M16 7.5a.5.5 0 1 0 1 0a.5.5 0 1 0-1 0",
         {mv(16, 7.5), cu({16, 7.5 + r}, {16.5 - r, 8}, {16.5, 8}),
          cu({16.5 + r, 8}, {17, 7.5 + r}, {17, 7.5}), cu({17, 7.5 - r}, {16.5 + r, 7}, {16.5, 7}),
          cu({16.5 - r, 7}, {16, 7.5 - r}, {16, 7.5})}},
        {"M0 0A0 5 0 0 1 10 0", {mv(0, 0), ln(10, 0)}},
        {"M0 0A5 0 0 0 1 10 0", {mv(0, 0), ln(10, 0)}},
        {"M3 4A5 5 0 0 1 3 4", {mv(3, 4), ln(3, 4)}},
        {"M3 4a5 5 0 0 1 0 0", {mv(3, 4), ln(3, 4)}},
        // Flags need no separators: large arc false, sweep true, then the end point (1, 1).
        {"M0 0A1 1 0 011 1", {mv(0, 0), cu({kappa, 0}, {1, 1 - kappa}, {1, 1})}},
        {"M0 0A1 1 0 2 1 1 1", {mv(0, 0)}},

        // What cannot be read ends the parse with the segments complete so far.
        {"10 10L5 5", {}},
        {"M1 1L2 2Z3 3", {mv(1, 1), ln(2, 2), cl()}},
        {"M1 1X2 2", {mv(1, 1)}},
        // "e" is no command: after a separator it is a number that cannot start.
        {"M1 1e2", {mv(1, 100)}},
        {"M1 1 e2", {mv(1, 1)}},
        {"M1 1\u00F62 2", {mv(1, 1)}},
        {"M1 1L2 2\r3 3", {mv(1, 1), ln(2, 2)}},
        {"M1 1L2\r\n2", {mv(1, 1)}},
        {"M0 0C1 1 2 2 3", {mv(0, 0)}},
        {"M0 0A1 1 0 0", {mv(0, 0)}},
        // A digit of another script is taken but is no number; so is a digit with a mark on it.
        {"M1 1L\u0663 2", {mv(1, 1)}},
        {"M1 1L2\u0301 2", {mv(1, 1)}},
        {"", {}},
        {" ,\n\t", {}},

        // Nothing that is not finite enters the path.
        {"M1e400 0", {}},
        {"M0 0L1e308 0l1e308 0", {mv(0, 0), ln(1e308, 0)}},
        {"M0 0A1e200 1e200 0 0 1 10 0", {mv(0, 0)}},
        {"M0 0A1e-200 1e-200 0 0 1 10 0", {mv(0, 0)}},
        {"M1e308 0A5 5 0 0 1 -1e308 0", {mv(1e308, 0)}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sameElements(SVGPath::parse(c.text).elements(), c.expected)) << '"' << c.text << '"';
}

// Random path texts, mostly well formed with odd numbers and stray characters, and every prefix of the
// icons' data: every parse ends, with finite points only and never more segments than the text could
// hold (an arc adds at most four curves per character).
TEST(SVGPath, SurvivesRandomAndTruncatedText) {
    std::mt19937 random(20240611);
    auto pick = [&random](const auto& list) -> const auto& {
        return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(random)];
    };
    const std::string commands = "MmLlHhVvCcSsQqTtAaZz";
    const std::string arities = "22221111664444227700"; // numbers per segment, by command
    const std::vector<std::string> numbers{"0", "1",   "-1",   "7.5",   ".5",    "-.25",   "12e-1", "1e3",
                                           "3", "-20", "1e-3", "1e200", "1e308", "-1e308", "1e-308"};
    const std::vector<std::string> oddNumbers{"1e999", "1.5.5", "011", "-0", "1e", "-", ".", "+2", "2"};
    const std::vector<std::string> separators{" ", ",", "\n", "\t", ", "};
    const std::vector<std::string> strays{"\r",     "X",    "e",        "\u0663", "\u00F6",
                                          "\u0301", "\xFF", "\xE2\x82", "\r\n"};
    auto chance = [&random](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    auto segment = [&](std::size_t command) {
        std::string text(1, commands[command]);
        int arity = arities[command] - '0';
        // Usually whole segments, once or twice; sometimes any count.
        int count =
            chance(85) ? arity * (chance(70) ? 1 : 2) : std::uniform_int_distribution<int>(0, 8)(random);
        for (int n = 0; n < count; ++n) {
            bool flag = arity == 7 && (n % 7 == 3 || n % 7 == 4);
            // Now and then no separator, which joins two numbers or splits none.
            text += chance(97) ? pick(separators) : "";
            text +=
                chance(98) ? (flag ? std::string(chance(50) ? "0" : "1") : pick(numbers)) : pick(oddNumbers);
        }
        return text;
    };
    auto check = [](const std::string& text) {
        viewkit::Path path = SVGPath::parse(text);
        ASSERT_LE(path.elements().size(), 4 * text.size() + 1) << text;
        for (const auto& element : path.elements()) {
            for (int i = 0; i < pointCount(element.kind); ++i)
                ASSERT_TRUE(std::isfinite(element.points[i].x) && std::isfinite(element.points[i].y)) << text;
        }
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text = chance(80) ? "M0 0" : "";
        int pieces = std::uniform_int_distribution<int>(0, 12)(random);
        for (int i = 0; i < pieces; ++i) {
            if (chance(95))
                text += segment(std::uniform_int_distribution<std::size_t>(0, commands.size() - 1)(random));
            else
                text += pick(strays);
        }
        check(text);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    for (Lucide icon : allCases<Lucide>()) {
        for (std::string_view stroke : paths(icon)) {
            for (std::size_t length = 0; length <= stroke.size(); ++length)
                check(std::string(stroke.substr(0, length)));
        }
    }
}

} // namespace
