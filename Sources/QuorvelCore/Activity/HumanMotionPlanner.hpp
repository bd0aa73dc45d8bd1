#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "QuorvelCore/Activity/MotionStep.hpp"
#include "QuorvelCore/Activity/Platform.hpp"
#include "QuorvelCore/Activity/SeededRandom.hpp"

namespace quorvel {

/// Decides where the cursor goes during one run of visible movement, one step at a time: reading lines
/// of a page, flicks, sweeps, scrolling and rests, in plans of one kind that never repeat back to back.
/// Every random choice comes from one seeded generator in a fixed order, so the same arguments give the
/// same steps. A reference type: made fresh for every run (hold it in a shared_ptr) and never copied.
class HumanMotionPlanner {
public:
    /// Whether a scroll may be posted with the cursor at the point.
    using ScrollRule = std::function<bool(ScreenPoint)>;

    /// An empty rule never allows scrolling.
    HumanMotionPlanner(ScreenRect safeArea, ScreenPoint start, std::uint32_t seed, ScrollRule canScroll);
    HumanMotionPlanner(const HumanMotionPlanner&) = delete;
    HumanMotionPlanner& operator=(const HumanMotionPlanner&) = delete;

    /// The following step; never runs out. The first is the opening drift from the start point.
    MotionStep next();
    /// The next step begins at the point instead of the end of the last step; plans go on unchanged.
    void continueFrom(ScreenPoint point) { position = point; }

    ScreenRect areaForTesting() const { return area; }
    ScreenRect pageForTesting() const { return page; }

private:
    struct Plan {
        MotionStep::Kind kind = MotionStep::Kind::rest;
        int left = 0;         // steps still to produce (all but rest)
        double lineY = 0;     // read: the line being read
        double lineRight = 0; // read: where that line ends
        double direction = 1; // scroll: +1 down the page, -1 up
    };

    double draw() { return random.next(); }
    double valueIn(double lo, double hi);
    int wholeNumber(int lo, int hi);
    bool mayScroll(ScreenPoint point) const { return canScroll && canScroll(point); }
    ScreenPoint clamp(ScreenPoint point) const;

    MotionStep openingDrift();
    Plan pick();
    MotionStep advance();
    MotionStep readStep(Plan& current);
    MotionStep flickStep(Plan& current, bool lastOfPlan);
    MotionStep sweepStep(Plan& current);
    MotionStep scrollStep(Plan& current, bool lastOfPlan);
    MotionStep restStep();
    double readPause();
    MotionStep landed(MotionStep step);

    SeededRandom random;
    ScreenRect area;
    ScreenRect page;
    double lineHeight = 0;
    ScreenPoint position;
    bool first = true;
    std::optional<Plan> plan;
    std::optional<MotionStep::Kind> last;
    ScrollRule canScroll;
    double scrolledDown = 0;
};

} // namespace quorvel
