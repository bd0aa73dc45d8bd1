/*
 * Drives ClickGuardRules as a plain value with synthetic presses, releases, drags, moves and wheel
 * turns, then checks each verdict and the fields left behind. Only the first untagged press after
 * construction or begin() is swallowed, together with its drags and release, while signals pile up
 * until drain hands them over; end() with a button still held defers finishing to that button's
 * release.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ActivityPrinters.hpp"
#include "QuorvelCore/Activity/ClickGuardRules.hpp"

namespace quorvel {
namespace {

using Rules = ClickGuardRules;
using Button = Rules::Button;
using Verdict = Rules::Verdict;

// One event fed to the rules with the verdict expected back; own marks events tagged as the
// engine's own, which pass without touching any state.
struct Handled {
    Rules::Event event;
    Verdict verdict;
    bool own = false;
};

// A named event sequence and the signals, clickTaken and heldRelease expected once every event has
// been handled.
struct Case {
    const char* name;
    std::vector<Handled> events;
    OwnerSignals signals;
    bool clickTaken;
    std::optional<Button> heldRelease;
};

TEST(ClickGuardRules, SwallowsOnlyTheFirstPressWithItsDragAndRelease) {
    const Rules::Down leftDown{Button::left};
    const Rules::Up leftUp{Button::left};
    const Rules::Down rightDown{Button::right};
    const Rules::Up rightUp{Button::right};
    // In the travel case the moves add their lengths, 3,4 giving 5 and -6,8 giving 10, for 15; in
    // the other cases the swallowed first press alone sets clicked and clickTaken.
    const Case cases[] = {
        {"own-tagged events pass and change nothing",
         {{leftDown, Verdict::pass, true},
          {leftUp, Verdict::pass, true},
          {Rules::Scroll{}, Verdict::pass, true},
          {Rules::Moved{30, 40}, Verdict::pass, true}},
         {false, false, 0},
         false,
         std::nullopt},
        {"press, drag, release, then a second click passes",
         {{leftDown, Verdict::swallow},
          {Rules::Dragged{}, Verdict::swallow},
          {leftUp, Verdict::swallow},
          {leftDown, Verdict::pass},
          {leftUp, Verdict::pass}},
         {true, false, 0},
         true,
         std::nullopt},
        {"a second button while the first is held passes",
         {{leftDown, Verdict::swallow},
          {rightDown, Verdict::pass},
          {rightUp, Verdict::pass},
          {leftUp, Verdict::swallow}},
         {true, false, 0},
         true,
         std::nullopt},
        {"another button's release passes and the held one stays",
         {{rightDown, Verdict::swallow}, {leftUp, Verdict::pass}},
         {true, false, 0},
         true,
         Button::right},
        {"the wheel passes and only raises wheel",
         {{Rules::Scroll{}, Verdict::pass}},
         {false, true, 0},
         false,
         std::nullopt},
        {"plain moves add their length; drags add none",
         {{Rules::Moved{3, 4}, Verdict::pass},
          {Rules::Moved{-6, 8}, Verdict::pass},
          {Rules::Dragged{}, Verdict::pass}},
         {false, false, 15},
         false,
         std::nullopt},
        {"a release with nothing held passes",
         {{Rules::Up{Button::other}, Verdict::pass}},
         {false, false, 0},
         false,
         std::nullopt},
    };
    // A fresh Rules per case keeps one sequence's held button or taken click from leaking into the
    // next.
    for (const auto& c : cases) {
        Rules rules;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const Handled& h = c.events[i];
            EXPECT_EQ(rules.handle(h.event, h.own), h.verdict) << c.name << ", event " << i;
        }
        EXPECT_EQ(rules.signals, c.signals) << c.name;
        EXPECT_EQ(rules.clickTaken, c.clickTaken) << c.name;
        EXPECT_EQ(rules.heldRelease, c.heldRelease) << c.name;
        // Only end() sets finishWhenReleased, and no case calls it.
        EXPECT_FALSE(rules.finishWhenReleased) << c.name;
    }
}

// end() while the left button is held returns true and defers finishing: drags stay swallowed, a
// different button's release passes, and only the held button's release answers swallowAndFinish
// and clears the hold.
TEST(ClickGuardRules, EndWithAButtonHeldWaitsForItsRelease) {
    Rules rules;
    rules.handle(Rules::Down{Button::left}, false);
    EXPECT_TRUE(rules.end());
    EXPECT_TRUE(rules.finishWhenReleased);
    EXPECT_EQ(rules.handle(Rules::Dragged{}, false), Verdict::swallow);
    EXPECT_EQ(rules.handle(Rules::Up{Button::right}, false), Verdict::pass);
    EXPECT_EQ(rules.handle(Rules::Up{Button::left}, false), Verdict::swallowAndFinish);
    EXPECT_EQ(rules.heldRelease, std::nullopt);
    EXPECT_FALSE(rules.finishWhenReleased);
}

TEST(ClickGuardRules, EndWithNothingHeldChangesNothing) {
    Rules rules;
    rules.handle(Rules::Down{Button::left}, false);
    rules.handle(Rules::Up{Button::left}, false);
    Rules before = rules;
    EXPECT_FALSE(rules.end());
    // Rules compares as a whole value, so this checks that end() with no button held leaves every
    // field as it was.
    EXPECT_EQ(rules, before);
}

TEST(ClickGuardRules, FinishedDropsTheHeldButtonButKeepsTheRest) {
    Rules rules;
    rules.handle(Rules::Down{Button::other}, false);
    rules.end();
    // finished() clears the hold and the pending finish, yet clickTaken and signals survive, so
    // the later release of the once-held button is no longer swallowed.
    rules.finished();
    EXPECT_EQ(rules.heldRelease, std::nullopt);
    EXPECT_FALSE(rules.finishWhenReleased);
    EXPECT_TRUE(rules.clickTaken);
    EXPECT_TRUE(rules.signals.clicked);
    EXPECT_EQ(rules.handle(Rules::Up{Button::other}, false), Verdict::pass);
}

TEST(ClickGuardRules, DrainHandsOverTheSignalsOnce) {
    Rules rules;
    rules.handle(Rules::Moved{3, 4}, false);
    rules.handle(Rules::Moved{6, 8}, false);
    rules.handle(Rules::Down{Button::left}, false);
    rules.handle(Rules::Scroll{}, false);
    // Travel sums 5 and 10 to 15; the second drain returns all-default signals because the first
    // one reset them.
    EXPECT_EQ(rules.drain(), (OwnerSignals{true, true, 15}));
    EXPECT_EQ(rules.drain(), OwnerSignals{});
    // Draining never forgets a held button.
    EXPECT_EQ(rules.heldRelease, Button::left);
    EXPECT_TRUE(rules.clickTaken);
    EXPECT_EQ(rules.handle(Rules::Up{Button::left}, false), Verdict::swallow);
}

TEST(ClickGuardRules, BeginArmsTheGuardForTheNextMovement) {
    Rules rules;
    rules.handle(Rules::Down{Button::left}, false);
    rules.handle(Rules::Moved{1, 0}, false);
    rules.end();
    rules.begin();
    // begin() returns the rules to their default-constructed state, so a new press is swallowed
    // again.
    EXPECT_EQ(rules, Rules{});
    EXPECT_EQ(rules.handle(Rules::Down{Button::right}, false), Verdict::swallow);
}

} // namespace
} // namespace quorvel
