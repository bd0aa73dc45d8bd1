#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/Foundation.hpp"
#include "MacSim/IOKit.hpp"
#include "MacSim/SimMac.hpp"
#include "Quorvel/App/RunningMac.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

/// Sets HOME for the test and puts the old value back.
class HomeVariable {
public:
    explicit HomeVariable(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("HOME"))
            saved = old;
        set(value);
    }
    ~HomeVariable() { set(saved); }

private:
    static void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv("HOME", value->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    std::optional<std::string> saved;
};

TEST(RunningMac, TheMachineLivesInTheHostUsersHome) {
    {
        HomeVariable home("/home/tester");
        EXPECT_EQ(RunningMac::defaultFolder(), fs::path("/home/tester/.quorvel-sim"));
    }
    // Without a usable HOME the account's own home folder is asked.
    for (const auto& value : {std::optional<std::string>{}, std::optional<std::string>{"relative"}}) {
        HomeVariable home(value);
        const auto folder = RunningMac::defaultFolder();
        ASSERT_TRUE(folder);
        EXPECT_TRUE(folder->is_absolute());
        EXPECT_EQ(folder->filename(), ".quorvel-sim");
    }
}

TEST(RunningMac, OpensAMacBookOnceAndKeepsItFromRunToRun) {
    simtest::TemporaryFolder home;
    const fs::path folder = home.path / ".quorvel-sim";
    auto mac = RunningMac::open(folder);
    ASSERT_TRUE(mac);
    EXPECT_EQ(macsim::SimMac::current(), mac);
    EXPECT_EQ(macsim::userDirectory(macsim::SearchPathDirectory::libraryDirectory),
              folder / "Users/owner/Library");
    EXPECT_TRUE(mac->state().isAdmin());
    EXPECT_TRUE(mac->hardware().clamshellClosed.has_value()); // a lid
    EXPECT_FALSE(mac->hardware().powerSources.empty());       // a battery
    mac->setSleepDisabled(true);
    macsim::SimMac::setCurrent(nullptr);
    mac.reset();

    auto again = RunningMac::open(folder);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->sleepDisabled());
    macsim::SimMac::setCurrent(nullptr);
    // A folder that cannot be made holds no machine.
    simtest::writeFile(home.path / "file", "not a folder");
    EXPECT_EQ(RunningMac::open(home.path / "file" / ".quorvel-sim"), nullptr);
}

TEST(RunningMac, TheEnginesWorldIsALaptopWhoseOwnerStaysIdleAsTheLoopRuns) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>(1000, dispatch::Date::fromUnix(1760000000));
    auto world = RunningMac::engineWorld(loop);
    ASSERT_EQ(world.displays->displays().size(), 1u);
    EXPECT_TRUE(world.displays->displayIsBuiltin(world.displays->displays().front().id));
    EXPECT_TRUE(world.session->preflightPostEventAccess());
    EXPECT_TRUE(world.session->isProcessTrusted());
    EXPECT_EQ(world.clock->wallNow(), loop->wallNow());

    const double idle = world.input->secondsSinceLastEventType(macsim::EventSourceStateID::hidSystemState,
                                                               macsim::anyInputEventType);
    loop->advance(90);
    EXPECT_DOUBLE_EQ(world.input->secondsSinceLastEventType(macsim::EventSourceStateID::hidSystemState,
                                                            macsim::anyInputEventType),
                     idle + 90);
    EXPECT_EQ(world.clock->wallNow(), loop->wallNow());
}

} // namespace
