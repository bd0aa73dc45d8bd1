/*
 * Checks Seen::canSee over all eight combinations of window visibility, display sleep and screen
 * lock: only a visible window on awake, unlocked displays counts as seen.
 */
#include <gtest/gtest.h>

#include "QuorvelCore/Support/Seen.hpp"

namespace {

using quorvel::Seen;

TEST(Seen, SeenOnlyInAVisibleWindowOnAwakeUnlockedDisplays) {
    struct Case {
        bool windowVisible;
        bool displaysAsleep;
        bool locked;
        bool expected;
    };
    const Case cases[] = {
        {true, false, false, true},  {true, true, false, false},   {true, false, true, false},
        {true, true, true, false},   {false, false, false, false}, {false, true, false, false},
        {false, false, true, false}, {false, true, true, false},
    };
    // The streamed flags name the failing combination.
    for (const auto& c : cases)
        EXPECT_EQ(Seen::canSee(c.windowVisible, c.displaysAsleep, c.locked), c.expected)
            << c.windowVisible << c.displaysAsleep << c.locked;
}

} // namespace
