/*
 * Checks that MacPlatform::make builds every EnginePlatform adapter over one simulated laptop and
 * that each reads that same machine. Advancing the clock by 42 seconds shows up in the clock, in
 * the idle time, and in the idle detail in milliseconds.
 */
#include <gtest/gtest.h>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "PlatformTestSupport.hpp"
#include "Quorvel/Platform/MacPlatform.hpp"

namespace {

using namespace quorvel;

TEST(MacPlatform, MakesEveryAdapterOverTheSameMachine) {
    auto world = macsim::SimEngineWorld::laptop();
    // Recording is turned on before anything is sent, so the posted event can be read back.
    world.input->setRecording(true);
    platformtest::TestLog log;
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    {
        EnginePlatform platform = MacPlatform::make(log.log, world, loop);
        ASSERT_TRUE(platform.clock && platform.idle && platform.input && platform.motionGuard &&
                    platform.cursor && platform.session && platform.access && platform.keepAwake);

        world.clock->advance(42);
        EXPECT_EQ(platform.clock->now(), 42);
        EXPECT_EQ(platform.idle->idleTime(), 42.0);
        EXPECT_EQ(platform.idle->detail(), "session 42000 ms, HID 42000 ms"); // the HID service was found
        EXPECT_EQ(platform.cursor->position(), (ScreenPoint{720, 450}));
        EXPECT_EQ(platform.session->isLocked(), false);
        EXPECT_TRUE(platform.access->isGranted());
        EXPECT_TRUE(world.power->assertions().empty()); // holding nothing yet

        // Events come from an event source of the HID system state.
        ASSERT_TRUE(platform.input->sendMouseMove({1, 1}));
        ASSERT_TRUE(world.input->posted().at(0).event.source);
        EXPECT_EQ(world.input->posted().at(0).event.source->state,
                  macsim::EventSourceStateID::hidSystemState);

        // The motion guard installs its tap on the same simulated input that the sender posts to.
        ASSERT_TRUE(platform.motionGuard->begin());
        EXPECT_EQ(world.input->installedTaps().size(), 1u);
        platform.motionGuard->end();
    }
    EXPECT_EQ(world.input->releasedObjects(), 1); // the idle source let go of the HID service
}

} // namespace
