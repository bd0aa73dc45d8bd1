/*
 * Checks Published values: set stores the value and calls each live observer, even for an equal
 * value; subscribe returns a Subscription token whose end, by scope, reset or move, removes the
 * observer; observers may reset tokens and set the value while being called; and a token may be
 * reset after its value is gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quorvel/App/Published.hpp"

namespace quorvel {
namespace {

TEST(Published, AnnouncesEveryAssignmentEqualOrNot) {
    Published<int> value{1};
    std::vector<int> heard;
    auto subscription = value.subscribe([&](int now) { heard.push_back(now); });
    value.set(2);
    value.set(2);
    // Setting 2 twice is heard twice: there is no equality check.
    EXPECT_EQ(heard, (std::vector<int>{2, 2}));
    EXPECT_EQ(value.get(), 2);
}

TEST(Published, TheSubscriptionEndsTheObservation) {
    Published<std::string> value;
    int calls = 0;
    {
        auto subscription = value.subscribe([&](const std::string&) { ++calls; });
        value.set("a");
        EXPECT_EQ(value.observerCount(), 1u);
    }
    value.set("b");
    EXPECT_EQ(calls, 1);
    // The token's scope ended, so "b" was not heard and no observer remains.
    EXPECT_EQ(value.observerCount(), 0u);

    auto moved = value.subscribe([&](const std::string&) { ++calls; });
    Subscription kept = std::move(moved);
    // Resetting the moved-from token must not end the observation now held by kept.
    moved.reset(); // the moved-from token holds nothing
    value.set("c");
    EXPECT_EQ(calls, 2);
    kept.reset();
    value.set("d");
    EXPECT_EQ(calls, 2);
}

TEST(Published, ObserversMayUnsubscribeAndAssignFromInside) {
    Published<int> value{0};
    std::vector<std::string> heard;
    Subscription second;
    auto first = value.subscribe([&](int now) {
        heard.push_back("first " + std::to_string(now));
        // The second observer is dropped before it hears 1, so it never appears; the nested
        // set(10) reaches the first observer from inside its own call, giving "first 1", "first
        // 10".
        second.reset(); // the later observer no longer hears this assignment
        if (now == 1)
            value.set(10);
    });
    second = value.subscribe([&](int now) { heard.push_back("second " + std::to_string(now)); });
    value.set(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "first 10"}));
    EXPECT_EQ(value.get(), 10);
}

TEST(Published, ASubscriptionMayOutliveItsValue) {
    Subscription subscription;
    {
        Published<int> value;
        subscription = value.subscribe([](int) {});
    }
    // Resetting after the value is destroyed must not touch it.
    subscription.reset();
}

} // namespace
} // namespace quorvel
