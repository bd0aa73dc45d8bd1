/*
 * Checks TimerQueue::wakeTime, which gathers timers into one wake-up. Starting from the earliest
 * fire time, each later timer joins while its fire time is within the tightest fire time plus
 * tolerance seen so far. The wake is the last joined fire time, or none for an empty queue.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "Dispatch/TimerQueue.hpp"

namespace {

using dispatch::TimerInfo;
using dispatch::TimerQueue;

TEST(TimerQueue, WakeTimeGathersTimersWhoseTolerancesAllowIt) {
    struct Timer {
        double fireTime;
        double tolerance;
    };
    struct Case {
        const char* name;
        std::vector<Timer> timers;
        std::optional<double> wake;
    };
    // Last case: the allowance starts at 1 + 0.5 = 1.5 and tightens to 1.1 + 0.05 = 1.15; 1.14
    // joins and tightens it to 1.14, so 1.2 stays out and the wake is 1.14.
    const Case cases[] = {
        {"no timer", {}, std::nullopt},
        {"one timer fires at its time, not at the end of its tolerance", {{1, 0.02}}, 1},
        {"a later timer within the earlier one's tolerance: both at the later time",
         {{1, 0.02}, {1.015, 0}},
         1.015},
        {"the later timer exactly at the end of the tolerance still joins", {{1, 0.25}, {1.25, 0}}, 1.25},
        {"a later timer beyond the tolerance waits for its own wake", {{1, 0.02}, {1.03, 0.5}}, 1},
        {"a timer without tolerance is never delayed", {{1, 0}, {1.001, 0.5}}, 1},
        {"the tightest allowance so far bounds the gathering",
         {{1, 0.5}, {1.1, 0.05}, {1.14, 0}, {1.2, 0}},
         1.14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimerQueue queue;
        // Each timer is a one-shot of monotonic time with an empty action; only its fire time and
        // tolerance matter to wakeTime.
        for (const Timer& timer : c.timers)
            queue.add(
                TimerInfo{
                    .fireTime = timer.fireTime, .fireDate = {}, .interval = 0, .tolerance = timer.tolerance},
                std::make_shared<const std::function<void()>>([] {}));
        EXPECT_EQ(queue.wakeTime(), c.wake);
    }
}

} // namespace
