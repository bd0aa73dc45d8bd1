/*
 * Tests three thin readers over simulated macOS state. MacSessionState turns the session
 * dictionary into a lock answer, MacPostEventAccess combines two permission checks, and MacClock
 * reads uptime and wall time from one simulated clock. Each case builds a fresh simulated session,
 * so no setting carries over between cases.
 */
#include <gtest/gtest.h>

#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/Platform/MacClock.hpp"
#include "Quorvel/Platform/MacPostEventAccess.hpp"
#include "Quorvel/Platform/MacSessionState.hpp"

namespace {

using namespace quorvel;
using macsim::SimValue;

// An unreadable dictionary (missing, not a dictionary, or with a non-text key) gives no answer
// rather than false. Otherwise a lock key that is true or the number 1 means locked, and being off
// the console also counts as locked; text values count as neither locked nor off the console.
TEST(MacSessionState, ReadsTheLockAndConsoleKeys) {
    const SimValue yes = SimValue::boolean(true);
    const SimValue no = SimValue::boolean(false);
    struct Case {
        const char* name;
        std::optional<SimValue> dictionary;
        std::optional<bool> expected;
    } cases[] = {
        {"no session dictionary", std::nullopt, std::nullopt},
        {"not a dictionary", SimValue::array({}), std::nullopt},
        {"a key that is not text", SimValue::rawDictionary({{SimValue::integer(1), yes}}), std::nullopt},
        {"neither key", SimValue::dictionary({}), false},
        {"lock key true", SimValue::dictionary({{"CGSSessionScreenIsLocked", yes}}), true},
        {"lock key as the number 1",
         SimValue::dictionary({{"CGSSessionScreenIsLocked", SimValue::integer(1)}}), true},
        {"lock key not a number", SimValue::dictionary({{"CGSSessionScreenIsLocked", SimValue::text("yes")}}),
         false},
        {"no lock key, off the console", SimValue::dictionary({{"kCGSSessionOnConsoleKey", no}}), true},
        {"no lock key, on the console", SimValue::dictionary({{"kCGSSessionOnConsoleKey", yes}}), false},
        {"locked on the console",
         SimValue::dictionary({{"CGSSessionScreenIsLocked", yes}, {"kCGSSessionOnConsoleKey", yes}}), true},
        {"console key not a number",
         SimValue::dictionary(
             {{"CGSSessionScreenIsLocked", no}, {"kCGSSessionOnConsoleKey", SimValue::text("no")}}),
         false},
    };
    for (const Case& c : cases) {
        auto session = std::make_shared<macsim::SimSession>();
        session->setDictionary(c.dictionary);
        EXPECT_EQ(MacSessionState(session).isLocked(), c.expected) << c.name;
    }
}

// The state is read from the session on each call, not captured when MacSessionState is built.
TEST(MacSessionState, FollowsTheMachinesLock) {
    auto session = std::make_shared<macsim::SimSession>();
    MacSessionState state(session);
    EXPECT_EQ(state.isLocked(), false);
    session->setLocked(true);
    EXPECT_EQ(state.isLocked(), true);
    session->setLocked(false);
    session->setOnConsole(false);
    // Unlocked but off the console still reports locked.
    EXPECT_EQ(state.isLocked(), true);
}

// Either permission alone grants access; only both false denies it.
TEST(MacPostEventAccess, GrantedByPostEventAccessOrTrust) {
    struct Case {
        bool postEventAccess;
        bool trusted;
        bool granted;
    } cases[] = {{true, true, true}, {true, false, true}, {false, true, true}, {false, false, false}};
    for (const Case& c : cases) {
        auto session = std::make_shared<macsim::SimSession>();
        session->setPostEventAccess(c.postEventAccess);
        session->setTrusted(c.trusted);
        EXPECT_EQ(MacPostEventAccess(session).isGranted(), c.granted) << c.postEventAccess << c.trusted;
        EXPECT_EQ(session->accessRequests(), 0); // checking never asks the owner
    }
}

TEST(MacClock, ReadsUptimeAndTheDate) {
    // Uptime starts at 100 and the wall date at 1000, and advancing by 2.5 moves both, to 102.5
    // and 1002.5.
    auto clock = std::make_shared<macsim::SimUptimeClock>(100, Date{1000});
    MacClock engineClock(clock);
    clock->advance(2.5);
    EXPECT_EQ(engineClock.now(), 102.5);
    EXPECT_EQ(engineClock.wallNow(), Date{1002.5});
    // Setting the wall clock leaves engine time alone.
    clock->setWallNow(Date{5000});
    EXPECT_EQ(engineClock.now(), 102.5);
    EXPECT_EQ(engineClock.wallNow(), Date{5000});
}

} // namespace
