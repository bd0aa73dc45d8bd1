/*
 * Tests SimApplicationObject on a virtual run loop. run calls the delegate's launch method, and
 * the loop keeps running until terminate, which tells the delegate once. Activation settings pass
 * through to the SimSharedApplication, and reopen asks the delegate if there is one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimApplicationObject.hpp"

namespace {

using namespace macsim;

/// A delegate that notes the calls it gets and can act inside them.
class NotingDelegate final : public ApplicationDelegate {
public:
    // onLaunch lets a test act, for example post work or terminate, from inside the launch
    // callback.
    void applicationDidFinishLaunching() override {
        calls.push_back("didFinishLaunching");
        if (onLaunch)
            onLaunch();
    }
    void applicationWillTerminate() override { calls.push_back("willTerminate"); }
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override {
        calls.push_back(std::string("reopen ") + (hasVisibleWindows ? "visible" : "hidden"));
        // Returning false gives the delegate's answer, which differs from the true returned when
        // there is no delegate.
        return false;
    }

    std::vector<std::string> calls;
    std::function<void()> onLaunch;
};

class SimApplicationObjectTest : public ::testing::Test {
protected:
    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    std::shared_ptr<SimSharedApplication> shared = std::make_shared<SimSharedApplication>();
    // The application is built from the same loop and shared object the tests inspect.
    SimApplicationObject application{loop, shared};
    std::shared_ptr<NotingDelegate> delegate = std::make_shared<NotingDelegate>();
};

TEST_F(SimApplicationObjectTest, RunsUntilTerminateAndTellsTheDelegateOnce) {
    application.setDelegate(delegate);
    delegate->onLaunch = [this] {
        // Virtual time reaches 5 only because the run goes on until this posted job terminates it.
        // The second terminate must not tell the delegate again.
        loop->postAfter(5, [this] {
            application.terminate();
            application.terminate();
        });
    };
    application.run();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"didFinishLaunching", "willTerminate"}));
    EXPECT_TRUE(application.isTerminating());
    EXPECT_DOUBLE_EQ(loop->now(), 5);
}

// A terminate during launch ends run before the loop reaches the job posted for 60 seconds.
TEST_F(SimApplicationObjectTest, ATerminateWhileLaunchingEndsTheRunAtOnce) {
    application.setDelegate(delegate);
    delegate->onLaunch = [this] { application.terminate(); };
    loop->postAfter(60, [] { FAIL() << "the loop ran on after terminating"; });
    application.run();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"didFinishLaunching", "willTerminate"}));
}

TEST_F(SimApplicationObjectTest, ActivationReachesTheSharedObjectAndReopenAsksTheDelegate) {
    application.setActivationPolicy(SimSharedApplication::ActivationPolicy::accessory);
    application.activate(true);
    EXPECT_EQ(shared->activationPolicy(), SimSharedApplication::ActivationPolicy::accessory);
    EXPECT_TRUE(shared->isActive());
    EXPECT_TRUE(shared->activatedIgnoringOtherApps());

    // With no delegate, reopen returns true.
    EXPECT_TRUE(application.reopen(true)); // no delegate: the platform handles it
    application.setDelegate(delegate);
    EXPECT_FALSE(application.reopen(false));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"reopen hidden"});
}

} // namespace
