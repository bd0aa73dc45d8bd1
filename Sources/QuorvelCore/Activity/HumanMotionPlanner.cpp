#include "QuorvelCore/Activity/HumanMotionPlanner.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "QuorvelCore/Support/Numeric.hpp"

namespace quorvel {

namespace {

using Kind = MotionStep::Kind;

// The order matters: the weighted draw walks the table from the top.
struct TableEntry {
    Kind kind;
    double weight;
};
constexpr std::array<TableEntry, 5> weights{{
    {Kind::read, 3},
    {Kind::flicks, 2},
    {Kind::sweep, 1.5},
    {Kind::scroll, 2.5},
    {Kind::rest, 1},
}};

constexpr double scrollUpFrom = 4000; // pixels scrolled down after which new scroll plans go up

/// A value in [lo, hi) from the draw r, the difference taken in floating point.
double inRange(double lo, double hi, double r) {
    return lo + (hi - lo) * r;
}

/// The point `length` away from `origin` in the direction `angle` (radians).
ScreenPoint pointAt(ScreenPoint origin, double length, double angle) {
    return ScreenPoint{origin.x + length * std::cos(angle), origin.y + length * std::sin(angle)};
}

/// The weighted draw: the draw is made before the options are looked at; if rounding lets every option
/// pass, the first one wins.
Kind roll(SeededRandom& random, std::span<const TableEntry> options) {
    double r = random.next();
    double sum = 0;
    for (const auto& option : options)
        sum += option.weight;
    double g = r * sum;
    for (const auto& option : options) {
        g -= option.weight;
        if (g < 0)
            return option.kind;
    }
    return options.front().kind;
}

} // namespace

HumanMotionPlanner::HumanMotionPlanner(ScreenRect safeArea, ScreenPoint start, std::uint32_t seed,
                                       ScrollRule canScroll)
    : random(seed), position(start), canScroll(std::move(canScroll)) {
    const ScreenRect& s = safeArea;
    double ix = std::max(60.0, 0.06 * s.width);
    double iy = std::max(60.0, 0.10 * s.height);
    area = ScreenRect{s.minX + ix, s.minY + iy, std::max(1.0, s.width - 2 * ix),
                      std::max(1.0, s.height - 2 * iy)};
    // The page comes from the safe area, not the working area; targets are clamped anyway.
    page = ScreenRect{s.minX + 0.15 * s.width, s.minY + 0.18 * s.height, 0.57 * s.width, 0.64 * s.height};
    double r = draw();
    lineHeight = std::round(22 + 12 * r); // halves away from zero
}

MotionStep HumanMotionPlanner::next() {
    if (first) {
        first = false;
        return openingDrift();
    }
    if (!plan || (plan->kind != Kind::rest && plan->left < 1))
        plan = pick();
    return advance();
}

double HumanMotionPlanner::valueIn(double lo, double hi) {
    return inRange(lo, hi, draw());
}

int HumanMotionPlanner::wholeNumber(int lo, int hi) {
    double r = draw();
    return lo + static_cast<int>(saturatingInt64(static_cast<double>(hi - lo + 1) * r));
}

ScreenPoint HumanMotionPlanner::clamp(ScreenPoint point) const {
    double x = std::min(std::max(point.x, area.minX), area.maxX());
    double y = std::min(std::max(point.y, area.minY), area.maxY());
    return ScreenPoint{x, y};
}

MotionStep HumanMotionPlanner::landed(MotionStep step) {
    position = step.to;
    return step;
}

MotionStep HumanMotionPlanner::openingDrift() {
    ScreenPoint target = clamp(position);
    double r1 = draw();
    double r2 = draw();
    double r3 = draw();
    MotionStep step;
    step.kind = Kind::drift;
    step.from = position;
    step.to = target;
    step.duration = std::max(distance(position, target) / (70 + 60 * r1), 0.4);
    step.pause = inRange(0.15, 0.6, r2);
    step.bend = inRange(-0.08, 0.08, r3);
    step.ease = MotionStep::Ease::inOut;
    return landed(step);
}

HumanMotionPlanner::Plan HumanMotionPlanner::pick() {
    std::vector<TableEntry> options;
    for (const auto& entry : weights) {
        if (entry.kind != last)
            options.push_back(entry);
    }
    Kind kind = roll(random, options);
    if (kind == Kind::scroll) {
        if (mayScroll(position)) {
            last = Kind::scroll;
            double direction = 1;
            if (scrolledDown >= scrollUpFrom)
                direction = -1;
            else if (draw() < 0.25)
                direction = -1;
            Plan scroll{Kind::scroll};
            scroll.left = wholeNumber(2, 5);
            scroll.direction = direction;
            return scroll;
        }
        options.clear();
        for (const auto& entry : weights) {
            if (entry.kind != Kind::scroll && entry.kind != last)
                options.push_back(entry);
        }
        kind = roll(random, options);
    }
    last = kind;
    Plan chosen{kind};
    switch (kind) {
    case Kind::read:
        chosen.left = wholeNumber(4, 9);
        chosen.lineY = std::min(std::max(position.y, page.minY), page.maxY());
        chosen.lineRight = page.maxX();
        break;
    case Kind::flicks:
        chosen.left = wholeNumber(2, 5);
        break;
    case Kind::sweep:
        chosen.left = wholeNumber(1, 2);
        break;
    case Kind::drift:
    case Kind::scroll:
    case Kind::rest:
        break;
    }
    return chosen;
}

MotionStep HumanMotionPlanner::advance() {
    if (plan->kind == Kind::scroll && !mayScroll(position)) {
        // The scroll plan is abandoned; `last` is scroll, so the new plan is another kind.
        plan = pick();
        return advance();
    }
    bool lastOfPlan = plan->left < 2;
    switch (plan->kind) {
    case Kind::read:
        return readStep(*plan);
    case Kind::flicks:
        return flickStep(*plan, lastOfPlan);
    case Kind::sweep:
        return sweepStep(*plan);
    case Kind::scroll:
        return scrollStep(*plan, lastOfPlan);
    case Kind::drift:
    case Kind::rest:
        break;
    }
    return restStep();
}

MotionStep HumanMotionPlanner::readStep(Plan& current) {
    double x = 0;
    double y = 0;
    if (current.lineRight > position.x + 60 && std::abs(position.y - current.lineY) < lineHeight) {
        current.left -= 1;
        double r1 = draw();
        double r2 = draw();
        x = std::min(current.lineRight, position.x + 60 + 100 * r1);
        y = current.lineY - 3 + 6 * r2;
    } else {
        double newY = current.lineY + lineHeight;
        if (newY > page.maxY()) {
            double r = draw();
            newY = page.minY + 2 * lineHeight * r;
        }
        current.left -= 1;
        double r1 = draw();
        double r2 = draw();
        current.lineY = newY;
        current.lineRight = page.maxX() - 0.1 * page.width * r1;
        x = page.minX + 40 * r2;
        y = newY;
    }
    MotionStep step;
    step.kind = Kind::read;
    step.from = position;
    step.to = clamp(ScreenPoint{x, y});
    step.pause = readPause();
    double r3 = draw();
    step.duration = std::max(distance(position, step.to) / (70 + 60 * r3), 0.4);
    step.bend = valueIn(-0.08, 0.08);
    step.ease = MotionStep::Ease::inOut;
    return landed(step);
}

double HumanMotionPlanner::readPause() {
    double r1 = draw();
    if (r1 < 0.1)
        return 0;
    double r2 = draw();
    if (r1 < 0.8)
        return inRange(0.15, 0.6, r2);
    return inRange(0.8, 2.0, r2);
}

MotionStep HumanMotionPlanner::flickStep(Plan& current, bool lastOfPlan) {
    current.left -= 1;
    double r1 = draw();
    double r2 = draw();
    double r3 = draw();
    double r4 = draw();
    double r5 = draw();
    double angle = 2 * std::numbers::pi * r1;
    double length = inRange(25, 140, r2);
    MotionStep step;
    step.kind = Kind::flicks;
    step.from = position;
    step.to = clamp(pointAt(position, length, angle));
    step.duration = inRange(0.06, 0.18, r3);
    step.pause = lastOfPlan ? inRange(0.5, 1.4, r4) : inRange(0.12, 0.5, r4);
    step.bend = inRange(-0.15, 0.15, r5);
    step.ease = MotionStep::Ease::out;
    return landed(step);
}

MotionStep HumanMotionPlanner::sweepStep(Plan& current) {
    current.left -= 1;
    double minimumLength = 0.35 * area.width;
    ScreenPoint candidate = position;
    // A candidate still too short after six tries is used as it is.
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (distance(position, candidate) < minimumLength) {
            double rx = draw();
            double ry = draw();
            candidate = ScreenPoint{area.minX + area.width * rx, area.minY + area.height * ry};
        }
    }
    double r1 = draw();
    MotionStep step;
    step.kind = Kind::sweep;
    step.from = position;
    step.duration = std::max(distance(position, candidate) / (110 + 110 * r1), 0.6);
    step.to = clamp(candidate);
    step.pause = valueIn(0.3, 1.5);
    step.bend = valueIn(-0.18, 0.18);
    step.ease = MotionStep::Ease::inOut;
    return landed(step);
}

MotionStep HumanMotionPlanner::scrollStep(Plan& current, bool lastOfPlan) {
    current.left -= 1;
    double r1 = draw();
    double r2 = draw();
    double r3 = draw();
    double r4 = draw();
    double r5 = draw();
    double r6 = draw();
    double r7 = draw();
    double sign = r1 < 0.2 ? -current.direction : current.direction;
    double amount = std::round(120 + 300 * r2) * sign; // std::round takes halves away from zero
    scrolledDown = std::max(0.0, scrolledDown + amount);
    double angle = 2 * std::numbers::pi * r3;
    double length = 40 * r4;
    MotionStep step;
    step.kind = Kind::scroll;
    step.from = position;
    step.to = clamp(pointAt(position, length, angle));
    step.duration = inRange(0.12, 0.35, r5);
    step.pause = lastOfPlan ? inRange(1.0, 2.5, r6) : inRange(0.3, 0.9, r6);
    step.bend = inRange(-0.08, 0.08, r7);
    step.ease = MotionStep::Ease::out;
    step.scrollBy = amount;
    return landed(step);
}

MotionStep HumanMotionPlanner::restStep() {
    plan.reset();
    double r1 = draw();
    double r2 = draw();
    double r3 = draw();
    double r4 = draw();
    MotionStep step;
    step.kind = Kind::rest;
    step.from = position;
    step.to = clamp(ScreenPoint{position.x + (8 * r1 - 4), position.y + (8 * r2 - 4)});
    step.duration = 0.8;
    step.pause = inRange(1.5, 4.5, r3);
    step.bend = inRange(-0.08, 0.08, r4);
    step.ease = MotionStep::Ease::inOut;
    return landed(step);
}

} // namespace quorvel
