/*
 * Checks how the running simulated Mac is set up: its default folder under the host user's home,
 * opening it once and reopening the same state, its region settings shared by the menu bar clock
 * and the application's calendar, and the engine's laptop world tied to a virtual run loop.
 * Opening a Mac makes it current, so tests clear the current Mac after use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/Foundation.hpp"
#include "MacSim/IOKit.hpp"
#include "MacSim/SimMac.hpp"
#include "Quorvel/App/RunningMac.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

/// Sets HOME for the test and puts the old value back.
class HomeVariable {
public:
    // Keeps the old HOME (none if unset) so the destructor can put it back or unset it.
    explicit HomeVariable(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("HOME"))
            saved = old;
        set(value);
    }
    ~HomeVariable() { set(saved); }

private:
    static void set(const std::optional<std::string>& value) {
        // The 1 passed to setenv overwrites an existing value.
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
    // The user's Library resolves inside the opened folder, which shows the Mac became current.
    EXPECT_EQ(macsim::userDirectory(macsim::SearchPathDirectory::libraryDirectory),
              folder / "Users/owner/Library");
    EXPECT_TRUE(mac->state().isAdmin());
    EXPECT_TRUE(mac->hardware().clamshellClosed.has_value()); // a lid
    EXPECT_FALSE(mac->hardware().powerSources.empty());       // a battery
    // Stored in the folder: after clearing the current Mac and dropping the object, reopening
    // reads it back.
    mac->setSleepDisabled(true);
    macsim::SimMac::setCurrent(nullptr);
    mac.reset();

    auto again = RunningMac::open(folder);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->sleepDisabled());
    macsim::SimMac::setCurrent(nullptr);
    // A folder that cannot be made holds no machine.
    simtest::writeFile(home.path / "file", "not a folder");
    // The path runs through a regular file, so the folder cannot be made and open returns null.
    EXPECT_EQ(RunningMac::open(home.path / "file" / ".quorvel-sim"), nullptr);
}

TEST(RunningMac, ItsMenuBarsClockAndTheApplicationTellTheTimeInItsOneLocale) {
    simtest::TemporaryFolder home;
    auto mac = RunningMac::open(home.path / ".quorvel-sim");
    ASSERT_TRUE(mac);
    macsim::SimMac::setCurrent(nullptr);
    // en_US in the host's time zone, as the application has always shown its times.
    EXPECT_EQ(mac->regionSettings(), (macsim::RegionSettings{"en_US", Calendar::current().timeZoneId()}));

    const auto world = macsim::SimEngineWorld::laptop();
    struct Case {
        macsim::RegionSettings region;
        /// The clock at the first moment.
        std::string clock;
    };
    const std::vector<Case> cases{
        {{"en_US", "UTC"}, "Thu, Dec 17, 8:53\u202FAM"},
        {{"en_US", "America/New_York"}, "Thu, Dec 17, 3:53\u202FAM"},
        {{"en_GB", "Europe/London"}, "Thu, 17 Dec, 08:53"},
        {{"de_DE", "Europe/Berlin"}, "Do., 17. Dez., 09:53"},
        {{"fr_FR", "Europe/Paris"}, "jeu. 17 d\u00E9c., 09:53"},
        {{"ja_JP", "Asia/Tokyo"}, "12\u670817\u65E5(\u6728) 17:53"},
        // A short time style of unpadded hours and minutes ("H:m"): "9:53", "17:0".
        {{"yo_NG", "Africa/Lagos"}, "17 \u1ECC\u0300p\u1EB9, \u1ECCj\u1ECD\u0301b, 9:53"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region.locale + " " + c.region.timeZone);
        mac->setRegionSettings(c.region);
        // Thu 17 Dec 2026 08:53 UTC.
        auto loop = std::make_shared<dispatch::VirtualRunLoop>(0, dispatch::Date::fromUnix(1797497580));
        viewkit::WindowServer server(loop, world.displays, world.workspaceNotifications, nullptr);
        // What the application's start does: both are told the Mac's region.
        server.setRegionSettings(mac->regionSettings());
        // The calendar takes the Mac's region, the same region the server was given.
        const Calendar calendar = RunningMac::calendar(*mac);
        EXPECT_EQ(server.clockText(), c.clock);
        // The clock ends with the time as the application writes it ("Ends at 8:53 AM."), in the
        // morning, the afternoon, at midnight and at noon (UTC) alike.
        for (double later : {0.0, 4 * 3600.0, 3 * 3600.0 + 7 * 60, 8 * 3600.0, 12 * 3600.0}) {
            loop->advance(later);
            const std::string clock = server.clockText();
            const std::string time = calendar.shortTime(loop->wallNow());
            ASSERT_GE(clock.size(), time.size());
            // The clock text must end with exactly the calendar's short time at the loop's wall
            // time.
            EXPECT_EQ(clock.substr(clock.size() - time.size()), time) << clock;
        }
    }
}

TEST(RunningMac, TheEnginesWorldIsALaptopWhoseOwnerStaysIdleAsTheLoopRuns) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>(1000, dispatch::Date::fromUnix(1760000000));
    // A laptop world: one built-in display, event posting and trust already granted, and a clock
    // that follows the loop.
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
