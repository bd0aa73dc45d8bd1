/*
 * Checks LidSetting's rules for starting a lid session and for its timer's end, and
 * LidRefusalMemory, which decides whether a refusal notice is shown again. All cases use the fixed
 * instant now, so every expected Date is an offset from it.
 */
#include <gtest/gtest.h>

#include "QuorvelCore/Lid/LidRefusalMemory.hpp"
#include "QuorvelCore/Lid/LidSetting.hpp"

namespace {

using namespace quorvel;
using Decision = LidSetting::Decision;

const Date now = Date::fromUnix(1709647629);

// decide returns none unless the mode is wanted and running, and starts open-ended with no timer.
// With a timer it starts only when at least 300 s remain. Otherwise it reports that the timer ran
// out, carrying now while the end is still ahead (299 s) and the end itself once it has passed.
TEST(LidSetting, DecideStartsOnlyWithEnoughTimeLeft) {
    struct Case {
        const char* name;
        bool wanted;
        std::optional<Date> endsAt;
        bool running;
        Decision expected;
    };
    const Case cases[] = {
        {"no timer", true, std::nullopt, true, Decision::start(std::nullopt)},
        // 300 s is the least time left that still starts.
        {"299 s left", true, now.addingSeconds(299), true, Decision::timerRanOut(now)},
        {"300 s left", true, now.addingSeconds(300), true, Decision::start(now.addingSeconds(300))},
        {"ended an hour ago", true, now.addingSeconds(-3600), true,
         Decision::timerRanOut(now.addingSeconds(-3600))},
        {"paused", true, now.addingSeconds(3600), false, Decision::none()},
        {"paused, no timer", true, std::nullopt, false, Decision::none()},
        {"not wanted", false, now.addingSeconds(-3600), true, Decision::none()},
        {"not wanted, no timer", false, std::nullopt, true, Decision::none()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LidSetting::decide(c.wanted, c.endsAt, c.running, now), c.expected) << c.name;
}

// Hours at or below zero mean no timer, and larger counts are capped at eight, so 20 gives now
// plus 28800 s.
TEST(LidSetting, EndsAtIsAtMostEightHoursAndNoneWithoutHours) {
    EXPECT_EQ(LidSetting::endsAt(0, now), std::nullopt);
    EXPECT_EQ(LidSetting::endsAt(-2, now), std::nullopt);
    EXPECT_EQ(LidSetting::endsAt(1, now), now.addingSeconds(3600));
    EXPECT_EQ(LidSetting::endsAt(8, now), now.addingSeconds(8 * 3600));
    EXPECT_EQ(LidSetting::endsAt(20, now), now.addingSeconds(8 * 3600));
}

// shouldShow is true when the refusal's kind differs from lastShown, so a run of one kind shows
// once however its payload changes. After reset the memory equals a fresh one, and any kind shows
// again.
TEST(LidRefusalMemory, ShowsARunOfOneKindOnce) {
    LidRefusalMemory memory;
    struct Step {
        LidStartRefusal refusal;
        bool shown;
    };
    const Step steps[] = {
        {LidStartRefusal::lowBattery(12), true},
        {LidStartRefusal::lowBattery(9), false}, // another percent, same kind
        {LidStartRefusal::tooHot(), true},
        {LidStartRefusal::lowBattery(9), true},
        {LidStartRefusal::commandFailed("sudo exited with 1"), true},
        {LidStartRefusal::commandFailed("macOS did not confirm the change."), false},
        {LidStartRefusal::restoring(LidRuleState::works), true},
        {LidStartRefusal::restoring(LidRuleState::missing), true}, // the rule's state is part of the kind
        {LidStartRefusal::restoring(LidRuleState::missing), false},
    };
    for (const auto& step : steps)
        EXPECT_EQ(memory.shouldShow(step.refusal), step.shown) << step.refusal.kind();
    EXPECT_EQ(memory.lastShown, "restoring-missing");

    memory.reset();
    EXPECT_EQ(memory, LidRefusalMemory{});
    EXPECT_TRUE(memory.shouldShow(LidStartRefusal::restoring(LidRuleState::missing)));
}

} // namespace
