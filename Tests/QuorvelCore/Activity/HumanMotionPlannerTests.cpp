#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "ActivityPrinters.hpp"
#include "QuorvelCore/Activity/HumanMotionPlanner.hpp"

namespace quorvel {
namespace {

using Ease = MotionStep::Ease;
using Kind = MotionStep::Kind;

constexpr ScreenRect laptop{0, 0, 1000, 800}; // working area (60, 80, 880, 640), page (150, 144, 570, 512)

bool always(ScreenPoint) {
    return true;
}
bool never(ScreenPoint) {
    return false;
}
bool leftHalf(ScreenPoint p) {
    return p.x < 500;
}

std::vector<MotionStep> run(ScreenRect safeArea, ScreenPoint start, std::uint32_t seed,
                            HumanMotionPlanner::ScrollRule rule, int count) {
    HumanMotionPlanner planner(safeArea, start, seed, std::move(rule));
    std::vector<MotionStep> steps;
    steps.reserve(count);
    for (int i = 0; i < count; ++i)
        steps.push_back(planner.next());
    return steps;
}

bool inside(ScreenPoint p, ScreenRect r) {
    return p.x >= r.minX && p.x <= r.maxX() && p.y >= r.minY && p.y <= r.maxY();
}

TEST(HumanMotionPlanner, DerivesWorkingAreaAndPageFromTheSafeArea) {
    struct Case {
        ScreenRect safeArea;
        ScreenRect area;
        ScreenRect page;
    };
    const Case cases[] = {
        {laptop, {60, 80, 880, 640}, {150, 144, 570, 512}},
        {{0, 0, 2000, 1200}, {120, 120, 1760, 960}, {300, 216, 1140, 768}},
        // Too narrow for the 60-point insets: the area keeps one point of width. 0.57 × 100 is a hair
        // under 57 in floating point.
        {{30, 40, 100, 500}, {90, 100, 1, 380}, {45, 130, 56.999999999999993, 320}},
    };
    for (const auto& c : cases) {
        HumanMotionPlanner planner(c.safeArea, {0, 0}, 1, always);
        EXPECT_EQ(planner.areaForTesting(), c.area) << "safe area width " << c.safeArea.width;
        EXPECT_EQ(planner.pageForTesting(), c.page) << "safe area width " << c.safeArea.width;
    }
}

TEST(HumanMotionPlanner, OpensWithADriftIntoTheArea) {
    struct Case {
        ScreenPoint start;
        ScreenPoint to;
    };
    const Case cases[] = {
        {{10, 10}, {60, 80}},     {{990, 400}, {940, 400}}, {{500, 790}, {500, 720}},
        {{-300, 900}, {60, 720}}, {{400, 300}, {400, 300}}, {{60, 80}, {60, 80}},
    };
    for (const auto& c : cases) {
        HumanMotionPlanner planner(laptop, c.start, 7, always);
        MotionStep first = planner.next();
        EXPECT_EQ(first.kind, Kind::drift);
        EXPECT_EQ(first.from, c.start);
        EXPECT_EQ(first.to, c.to);
        EXPECT_EQ(first.ease, Ease::inOut);
        EXPECT_EQ(first.scrollBy, 0);
        if (c.start == c.to)
            EXPECT_EQ(first.duration, 0.4) << "a cursor already inside only waits";
        else
            EXPECT_GE(first.duration, 0.4);
    }
}

// Seed 476 from (10, 10) on the 1000 × 800 safe area, scrolling allowed everywhere. Checked by hand
// against the generator's draws: the first draw 0.5493 gives line height round(28.59) = 29; the drift
// covers √7400 points at 70 + 60 × 0.7804 points/s = 0.7363 s; the roll 0.6705 × 10 lands on scroll, the
// direction draw 0.0352 < 0.25 turns it up, and 2 + ⌊4 × 0.1368⌋ gives two steps; the first amount is
// round(120 + 300 × 0.3677) = 230 pixels up. The remaining digits came from a separate implementation
// of the same arithmetic.
TEST(HumanMotionPlanner, SeedGivesAPinnedSequence) {
    const MotionStep golden[] = {
        {Kind::drift,
         {10, 10},
         {60, 80},
         0.73634906723717697,
         0.40924892427865411,
         -0.040845047049224377,
         Ease::inOut,
         0},
        {Kind::scroll,
         {60, 80},
         {60, 80.038509472524822},
         0.29193463368574157,
         0.88769938359037059,
         0.053132339939475068,
         Ease::out,
         -230},
        {Kind::scroll,
         {60, 80.038509472524822},
         {60, 80},
         0.3296765895863063,
         1.3074265030445531,
         0.057087375223636619,
         Ease::out,
         -205},
        {Kind::flicks,
         {60, 80},
         {135.8522796371002, 80},
         0.10688601689413189,
         0.30898919575382022,
         -0.054084584768861535,
         Ease::out,
         0},
        {Kind::flicks,
         {135.8522796371002, 80},
         {122.06981148510482, 80},
         0.11218022634275257,
         0.34061359925661239,
         -0.043289887416176495,
         Ease::out,
         0},
        {Kind::flicks,
         {122.06981148510482, 80},
         {166.17409404087093, 80},
         0.16963587066158653,
         1.0682847302407026,
         0.079159531742334366,
         Ease::out,
         0},
        {Kind::rest,
         {166.17409404087093, 80},
         {163.8459775382581, 80},
         0.8,
         2.8506859426852316,
         -0.061855713203549385,
         Ease::inOut,
         0},
        {Kind::sweep,
         {163.8459775382581, 80},
         {819.75385885685682, 608.20097982883453},
         3.8354089519474552,
         0.79399337070062748,
         -0.060005767783150074,
         Ease::inOut,
         0},
        {Kind::read,
         {819.75385885685682, 608.20097982883453},
         {154.3976001534611, 637.20097982883453},
         9.0698795614523426,
         0.52629273732891302,
         0.038358252458274358,
         Ease::inOut,
         0},
        {Kind::read,
         {154.3976001534611, 637.20097982883453},
         {221.40551225747913, 636.78498548828065},
         0.76624203493995902,
         0.48689419637667009,
         0.056831906884908676,
         Ease::inOut,
         0},
    };
    auto steps = run(laptop, {10, 10}, 476, always, std::size(golden));
    for (std::size_t i = 0; i < std::size(golden); ++i)
        EXPECT_EQ(steps[i], golden[i]) << "step " << i;
}

TEST(HumanMotionPlanner, TenThousandthStepIsPinnedToo) {
    // From the same separate implementation: any change in the order or number of draws anywhere in the
    // run, such as a scroll balance that dips below zero, moves this step.
    const MotionStep expected{Kind::flicks,
                              {238.46633589141697, 354.56819044965567},
                              {353.24008896037515, 360.40315114017591},
                              0.14108700600452723,
                              1.1849015931366012,
                              -0.01678354712203145,
                              Ease::out,
                              0};
    EXPECT_EQ(run(laptop, {10, 10}, 476, always, 10000).back(), expected);
}

TEST(HumanMotionPlanner, SameArgumentsGiveTheSameTenThousandSteps) {
    for (std::uint32_t seed : {0u, 476u, 0xFFFFFFFFu}) {
        auto a = run(laptop, {333, 444}, seed, leftHalf, 10000);
        auto b = run(laptop, {333, 444}, seed, leftHalf, 10000);
        ASSERT_EQ(a, b) << "seed " << seed;
    }
    EXPECT_NE(run(laptop, {333, 444}, 1, always, 50), run(laptop, {333, 444}, 2, always, 50));
}

struct Envelope {
    std::string name;
    ScreenRect safeArea;
    ScreenPoint start;
    std::uint32_t seed;
    std::function<bool(ScreenPoint)> rule;
};

// Every step stays within its kind's ranges, lands inside the working area and starts where the last one
// ended. Since no two plans in a row share a kind, each run of same-kind steps is one plan: its length is
// the plan's count, and only its last flick or scroll has the long final pause.
TEST(HumanMotionPlanner, StepsKeepTheirKindsRangesAndPlansNeverRepeat) {
    const Envelope cases[] = {
        {"laptop, scrolling anywhere", laptop, {10, 10}, 476, always},
        {"laptop, scrolling nowhere", laptop, {500, 400}, 9, never},
        {"wide display, scrolling on the left half", {-1440, -200, 2560, 1440}, {0, 0}, 31337, leftHalf},
        {"narrow safe area", {30, 40, 100, 500}, {0, 0}, 5, always},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HumanMotionPlanner planner(c.safeArea, c.start, c.seed, c.rule);
        const ScreenRect area = planner.areaForTesting();
        const ScreenRect page = planner.pageForTesting();
        auto steps = run(c.safeArea, c.start, c.seed, c.rule, 10000);
        std::size_t runStart = 1;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const MotionStep& s = steps[i];
            SCOPED_TRACE("step " + std::to_string(i) + " " + std::string(toText(s.kind)));
            ASSERT_TRUE(inside(s.to, area));
            ASSERT_EQ(s.kind == Kind::drift, i == 0);
            if (i > 0) {
                ASSERT_EQ(s.from, steps[i - 1].to);
            }
            ASSERT_EQ(s.scrollBy != 0, s.kind == Kind::scroll);
            ASSERT_EQ(s.ease, s.kind == Kind::flicks || s.kind == Kind::scroll ? Ease::out : Ease::inOut);
            double moved = distance(s.from, s.to);
            switch (s.kind) {
            case Kind::drift:
                ASSERT_GE(s.duration, 0.4);
                ASSERT_TRUE(s.pause >= 0.15 && s.pause < 0.6);
                ASSERT_TRUE(s.bend >= -0.08 && s.bend < 0.08);
                break;
            case Kind::read: {
                ASSERT_GE(s.duration, 0.4);
                ASSERT_TRUE(s.pause == 0 || (s.pause >= 0.15 && s.pause < 0.6) ||
                            (s.pause >= 0.8 && s.pause < 2.0));
                ASSERT_TRUE(s.bend >= -0.08 && s.bend < 0.08);
                // Either 60 to 160 points further along the line, or to the start of the next line.
                auto clampX = [&](double x) { return std::min(std::max(x, area.minX), area.maxX()); };
                bool alongTheLine = s.to.x <= s.from.x + 160 && (s.to.x > s.from.x || s.to.x == area.maxX());
                bool lineStart = s.to.x >= clampX(page.minX) && s.to.x <= clampX(page.minX + 40);
                ASSERT_TRUE(alongTheLine || lineStart);
                break;
            }
            case Kind::flicks:
                ASSERT_LE(moved, 140);
                ASSERT_TRUE(s.duration >= 0.06 && s.duration < 0.18);
                ASSERT_TRUE(s.pause >= 0.12 && s.pause < 1.4);
                ASSERT_TRUE(s.bend >= -0.15 && s.bend < 0.15);
                break;
            case Kind::sweep:
                ASSERT_GE(s.duration, 0.6);
                ASSERT_TRUE(s.pause >= 0.3 && s.pause < 1.5);
                ASSERT_TRUE(s.bend >= -0.18 && s.bend < 0.18);
                break;
            case Kind::scroll:
                ASSERT_LE(moved, 40);
                ASSERT_EQ(s.scrollBy, std::trunc(s.scrollBy));
                ASSERT_TRUE(std::abs(s.scrollBy) >= 120 && std::abs(s.scrollBy) <= 420);
                ASSERT_TRUE(s.duration >= 0.12 && s.duration < 0.35);
                ASSERT_TRUE((s.pause >= 0.3 && s.pause < 0.9) || (s.pause >= 1.0 && s.pause < 2.5));
                ASSERT_TRUE(s.bend >= -0.08 && s.bend < 0.08);
                break;
            case Kind::rest:
                ASSERT_LE(std::abs(s.to.x - s.from.x), 4);
                ASSERT_LE(std::abs(s.to.y - s.from.y), 4);
                ASSERT_EQ(s.duration, 0.8);
                ASSERT_TRUE(s.pause >= 1.5 && s.pause < 4.5);
                ASSERT_TRUE(s.bend >= -0.08 && s.bend < 0.08);
                break;
            }

            bool runEnds = i + 1 == steps.size() || steps[i + 1].kind != s.kind;
            if (i == 0 || !runEnds)
                continue;
            std::size_t length = i + 1 - runStart;
            bool cutShort = i + 1 == steps.size();
            switch (s.kind) {
            case Kind::read:
                ASSERT_TRUE(cutShort || (length >= 4 && length <= 9)) << length;
                break;
            case Kind::flicks:
                ASSERT_TRUE(cutShort || (length >= 2 && length <= 5)) << length;
                for (std::size_t k = runStart; k < i; ++k)
                    ASSERT_LT(steps[k].pause, 0.5) << "flick " << k;
                if (!cutShort) {
                    ASSERT_GE(s.pause, 0.5);
                }
                break;
            case Kind::sweep:
                ASSERT_LE(length, 2u);
                break;
            case Kind::scroll:
                // A scroll plan may be abandoned where scrolling is refused, so only the upper bound holds.
                ASSERT_LE(length, 5u);
                for (std::size_t k = runStart; k < i; ++k)
                    ASSERT_LT(steps[k].pause, 1.0) << "scroll " << k;
                break;
            case Kind::rest:
                ASSERT_EQ(length, 1u);
                break;
            case Kind::drift:
                break;
            }
            runStart = i + 1;
        }
    }
}

TEST(HumanMotionPlanner, PredicateThatRefusesYieldsNoScrollStep) {
    int asked = 0;
    auto steps = run(
        laptop, {400, 300}, 2024, [&](ScreenPoint) { return ++asked, false; }, 10000);
    for (const auto& s : steps)
        ASSERT_NE(s.kind, Kind::scroll);
    EXPECT_GT(asked, 100) << "scrolling is chosen and refused again and again";

    auto empty = run(laptop, {400, 300}, 2024, nullptr, 2000);
    for (const auto& s : empty)
        ASSERT_NE(s.kind, Kind::scroll);
}

TEST(HumanMotionPlanner, ScrollRefusedMidPlanIsReplacedInTheSameCall) {
    bool allowed = true;
    int asked = 0;
    HumanMotionPlanner planner(laptop, {400, 300}, 476, [&](ScreenPoint) { return ++asked, allowed; });
    planner.next();
    MotionStep scroll = planner.next();
    ASSERT_EQ(scroll.kind, Kind::scroll);
    ASSERT_LT(scroll.pause, 1.0) << "not the last step of its plan";

    allowed = false;
    asked = 0;
    MotionStep replacement = planner.next();
    EXPECT_EQ(asked, 1);
    EXPECT_NE(replacement.kind, Kind::scroll);
    EXPECT_EQ(replacement.from, scroll.to);
}

TEST(HumanMotionPlanner, NewScrollPlansGoUpAfterFourThousandPixelsDown) {
    // scrolledDown as the planner keeps it: net pixels down, never below zero.
    auto steps = run(laptop, {400, 300}, 8, always, 10000);
    double scrolledDown = 0;
    bool upPlan = false;
    int upPlanSteps = 0;
    int upPlanStepsDown = 0;
    int otherSteps = 0;
    int otherStepsDown = 0;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const MotionStep& s = steps[i];
        if (s.kind != Kind::scroll)
            continue;
        if (steps[i - 1].kind != Kind::scroll)
            upPlan = scrolledDown >= 4000;
        (upPlan ? upPlanSteps : otherSteps) += 1;
        if (s.scrollBy > 0)
            (upPlan ? upPlanStepsDown : otherStepsDown) += 1;
        scrolledDown = std::max(0.0, scrolledDown + s.scrollBy);
    }
    ASSERT_GT(upPlanSteps, 100);
    ASSERT_GT(otherSteps, 100);
    // A single step goes against its plan one time in five; plans start upward one time in four otherwise.
    EXPECT_LT(static_cast<double>(upPlanStepsDown) / upPlanSteps, 0.3);
    EXPECT_GT(upPlanStepsDown, 0);
    EXPECT_GT(static_cast<double>(otherStepsDown) / otherSteps, 0.55);
}

/// A seed whose first plan is a read plan, for a start point where reading begins.
std::uint32_t seedOpeningWithRead(ScreenPoint start) {
    for (std::uint32_t seed = 0;; ++seed) {
        HumanMotionPlanner planner(laptop, start, seed, never);
        planner.next();
        if (planner.next().kind == Kind::read)
            return seed;
    }
}

TEST(HumanMotionPlanner, ReadingNearThePagesRightEdgeStartsTheNextLine) {
    // 700 + 60 passes the page's right edge at 720: the line at y 300 is done at once.
    ScreenPoint start{700, 300};
    HumanMotionPlanner planner(laptop, start, seedOpeningWithRead(start), never);
    planner.next();
    MotionStep s = planner.next();
    EXPECT_GE(s.to.x, 150);
    EXPECT_LT(s.to.x, 190);
    EXPECT_GE(s.to.y, 300 + 22);
    EXPECT_LE(s.to.y, 300 + 34);
}

TEST(HumanMotionPlanner, ReadingPastThePagesBottomWrapsToItsTop) {
    // The page ends at y 656: the next line wraps to within two line heights (at most 68) of its top.
    ScreenPoint start{700, 650};
    HumanMotionPlanner planner(laptop, start, seedOpeningWithRead(start), never);
    planner.next();
    MotionStep s = planner.next();
    EXPECT_GE(s.to.x, 150);
    EXPECT_LT(s.to.x, 190);
    EXPECT_GE(s.to.y, 144);
    EXPECT_LT(s.to.y, 144 + 68);
}

TEST(HumanMotionPlanner, ContinuesFromWhereTheCursorWasFound) {
    HumanMotionPlanner planner(laptop, {400, 300}, 3, always);
    for (int i = 0; i < 5; ++i)
        planner.next();
    planner.continueFrom({123.5, 456.25});
    EXPECT_EQ(planner.next().from, (ScreenPoint{123.5, 456.25}));
}

} // namespace
} // namespace quorvel
