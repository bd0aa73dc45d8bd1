/*
 * Checks DisplayPresence on a simulated engine world. It reads its two observable fields,
 * displaysAsleep and locked, from the main display and the session when it is made. It then
 * updates them from workspace and distributed notifications. Subscribers hear every assignment,
 * including repeats. A combined subscription hears a change to either field. Destroying the
 * presence removes each observer it registered.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/Platform/EngineHost.hpp"
#include "Quorvel/UI/DisplayPresence.hpp"

namespace {

using namespace quorvel;

// Each case starts from a fresh laptop world and changes it before make. This shows that the first
// values come from reading the world, not from any notice.
TEST(DisplayPresence, StartsFromTheMainDisplayAndTheSession) {
    struct Case {
        const char* name;
        std::function<void(macsim::SimEngineWorld&)> arrange;
        bool asleep, locked;
    };
    const std::vector<Case> cases{
        {"awake and unlocked", [](auto&) {}, false, false},
        {"display asleep",
         [](auto& world) { world.displays->setAsleep(macsim::SimEngineWorld::builtinDisplay, true); }, true,
         false},
        {"screen locked", [](auto& world) { world.session->setLocked(true); }, false, true},
        {"another user on the console", [](auto& world) { world.session->setOnConsole(false); }, false, true},
        {"unreadable session", [](auto& world) { world.session->setDictionary(std::nullopt); }, false, false},
    };
    // The world is rebuilt per case, so no case's change carries into the next.
    for (const auto& c : cases) {
        auto world = macsim::SimEngineWorld::laptop();
        c.arrange(world);
        auto presence = DisplayPresence::make(world);
        EXPECT_EQ(presence->displaysAsleep.get(), c.asleep) << c.name;
        EXPECT_EQ(presence->locked.get(), c.locked) << c.name;
    }
    // No display at all is not asleep.
    EXPECT_FALSE(DisplayPresence::make(macsim::SimEngineWorld::bare())->displaysAsleep.get());
}

// Each step sets the session, then posts one notice, and expects exactly one announcement or none.
// Repeated values still reach the subscribers.
TEST(DisplayPresence, FollowsEachNoticeAndAnnouncesEveryAssignment) {
    auto world = macsim::SimEngineWorld::laptop();
    auto presence = DisplayPresence::make(world);
    std::vector<std::string> heard;
    auto asleep = presence->displaysAsleep.subscribe(
        [&heard](bool value) { heard.push_back(std::string("asleep ") + (value ? "yes" : "no")); });
    auto locked = presence->locked.subscribe(
        [&heard](bool value) { heard.push_back(std::string("locked ") + (value ? "yes" : "no")); });

    struct Step {
        // Runs before the post, so the handler reads the session in this state. Checking an unlock
        // against the session needs this order.
        std::function<void()> session; // the session as the notice finds it
        // Chooses the center: true for distributedNotifications, false for workspaceNotifications.
        bool distributed;
        const char* notice;
        std::string expected;
    };
    auto sessionLocked = [&world](bool value) {
        return [&world, value] { world.session->setLocked(value); };
    };
    auto nothing = [] {};
    const std::vector<Step> steps{
        {nothing, false, DisplayPresence::screensDidSleepNotice, "asleep yes"},
        // A second notice repeats the value; the readers filter it.
        {nothing, false, DisplayPresence::screensDidSleepNotice, "asleep yes"},
        {nothing, false, DisplayPresence::screensDidWakeNotice, "asleep no"},
        // Switching away counts as locked whatever the session says; switching back asks it.
        {nothing, false, EngineHost::sessionResignedNotice, "locked yes"},
        {nothing, false, EngineHost::sessionActiveNotice, "locked no"},
        {sessionLocked(true), false, EngineHost::sessionActiveNotice, "locked yes"},
        {sessionLocked(false), true, EngineHost::screenLockedNotice, "locked yes"},
        // The unlock notice is checked against the session.
        {sessionLocked(true), true, EngineHost::screenUnlockedNotice, "locked yes"},
        {sessionLocked(false), true, EngineHost::screenUnlockedNotice, "locked no"},
        {[&world] { world.session->setOnConsole(false); }, true, EngineHost::screenUnlockedNotice,
         "locked yes"},
        {[&world] { world.session->setDictionary(std::nullopt); }, true, EngineHost::screenUnlockedNotice,
         "locked no"},
        // Notices the presence does not follow.
        {nothing, false, EngineHost::didWakeNotice, ""},
        {nothing, true, "com.apple.screensaver.didstart", ""},
    };
    for (const auto& step : steps) {
        heard.clear();
        step.session();
        (step.distributed ? world.distributedNotifications : world.workspaceNotifications)->post(step.notice);
        // An empty expected string means the notice must produce no callback at all.
        EXPECT_EQ(heard, step.expected.empty() ? std::vector<std::string>{} : std::vector{step.expected})
            << step.notice;
    }

    // The lock notices arrive while the application is in the background too.
    heard.clear();
    // The notice is posted with the distributed center suspended. The test expects the lock notice
    // to be delivered anyway.
    world.distributedNotifications->setSuspended(true);
    world.distributedNotifications->post(EngineHost::screenLockedNotice);
    EXPECT_EQ(heard, std::vector<std::string>{"locked yes"});
}

// While the presence is alive, each of the six notices must have exactly one observer. Once it is
// gone, each must have none.
TEST(DisplayPresence, ChangeSubscriptionHearsBothFieldsAndAGonePresenceLeavesNoObserver) {
    auto world = macsim::SimEngineWorld::laptop();
    const std::vector<std::pair<std::shared_ptr<macsim::SimNotificationCenter>, const char*>> notices{
        {world.workspaceNotifications, DisplayPresence::screensDidSleepNotice},
        {world.workspaceNotifications, DisplayPresence::screensDidWakeNotice},
        {world.workspaceNotifications, EngineHost::sessionResignedNotice},
        {world.workspaceNotifications, EngineHost::sessionActiveNotice},
        {world.distributedNotifications, EngineHost::screenLockedNotice},
        {world.distributedNotifications, EngineHost::screenUnlockedNotice},
    };
    {
        auto presence = DisplayPresence::make(world);
        for (const auto& [center, name] : notices)
            EXPECT_EQ(center->observerCount(name), 1u) << name;

        int changes = 0;
        auto subscription = presence->subscribe([&changes] { ++changes; });
        world.workspaceNotifications->post(DisplayPresence::screensDidSleepNotice);
        world.distributedNotifications->post(EngineHost::screenLockedNotice);
        // One call per notice: the sleep notice changes displaysAsleep and the lock notice changes
        // locked.
        EXPECT_EQ(changes, 2);
        // After the reset, the wake notice changes displaysAsleep but is no longer counted.
        subscription.reset();
        world.workspaceNotifications->post(DisplayPresence::screensDidWakeNotice);
        EXPECT_EQ(changes, 2);

        DisplayPresence::setShared(presence);
        EXPECT_EQ(DisplayPresence::shared(), presence);
        // Clearing the shared slot here lets the end of the block drop the presence, which the
        // zero counts after it require.
        DisplayPresence::setShared(nullptr);
    }
    for (const auto& [center, name] : notices)
        EXPECT_EQ(center->observerCount(name), 0u) << name;
}

} // namespace
