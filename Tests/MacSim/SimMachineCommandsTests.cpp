// The owner's hands on the simulated machine, as the console's commands: each is read back where the
// application reads it (the I/O registry, the power sources, the engine's session and input).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/IOKit.hpp"
#include "MacSim/KeptMachineState.hpp"
#include "MacSim/PropertyList.hpp"
#include "MacSim/SimConsole.hpp"
#include "MacSim/SimMachineCommands.hpp"
#include "Tests/MacSim/ConsoleTestSupport.hpp"
#include "Tests/MacSim/CurrentMacTest.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

using namespace macsim;
using Status = ConsoleReply::Status;

// The fixture builds a laptop engine world whose uptime clock follows the virtual run loop, a
// console that is never started, and the machine commands registered on that console. Every sleep,
// wake, lock and unlock notice heard is appended to `notices` in arrival order, so a test can
// compare the exact sequence.
class MachineCommands : public simtest::CurrentMacTest {
protected:
    void SetUp() override {
        // The base setup runs first, because everything below reads `mac`.
        CurrentMacTest::SetUp();
        // Uptime follows the loop's virtual time, so `loop->advance` also moves the clock the
        // engine reads. The lambda copies the shared pointer, so the clock keeps the loop alive.
        auto clock = std::make_shared<SimUptimeClock>();
        clock->follow([loop = loop] { return loop->now(); });
        // The world is built on that clock before the console and the commands are given it.
        world = SimEngineWorld::laptop(clock);
        // Never started: the tests hand their requests to the console in-process.
        console = std::make_unique<SimConsole>(mac->sandbox(), loop);
        // The commands act on the Mac, the engine world and the loop. `registerWith` adds their
        // words to this console, so `perform` reaches them.
        commands = SimMachineCommands::make(mac, world, loop);
        commands->registerWith(*console);
        // Sleep and wake arrive on the workspace center, and lock and unlock on the distributed
        // one. Both observers push into the one vector, so the order across the two centers is
        // kept.
        for (const char* name : {SimMachineCommands::willSleepNotice, SimMachineCommands::didWakeNotice})
            world.workspaceNotifications->addObserver(
                name, std::nullopt,
                [this](const SimNotification& notice) { notices.push_back(notice.name); });
        for (const char* name :
             {SimMachineCommands::screenLockedNotice, SimMachineCommands::screenUnlockedNotice})
            world.distributedNotifications->addObserver(
                name, std::nullopt,
                [this](const SimNotification& notice) { notices.push_back(notice.name); });
    }

    // Hands the words to the console in-process through the shared helper and returns its reply
    // unchanged.
    ConsoleReply perform(const std::vector<std::string>& words) { return simtest::perform(*console, words); }

    // Reads the clamshell property from the root power domain the way the application does. The
    // result is nullopt when the property is absent, which is what a Mac without a lid gives.
    std::optional<bool> clamshellClosed() const {
        const auto value = IORegistryEntryCreateCFProperty(IOServiceGetMatchingService("IOPMrootDomain"),
                                                           "AppleClamshellState");
        return value ? std::optional(value->boolean) : std::nullopt;
    }
    /// The internal battery's charge and the providing source, as the power-source list gives them.
    std::pair<std::int64_t, std::string> powerReading() const {
        // Integer division, so 57 of a max of 100 reads 57. The first listed source is taken as
        // the internal battery, and an unnamed providing source reads "none".
        const auto info = IOPSCopyPowerSourcesInfo();
        const auto* battery = IOPSGetPowerSourceDescription(*info, 0);
        return {battery->find("Current Capacity")->integer * 100 / battery->find("Max Capacity")->integer,
                IOPSGetProvidingPowerSourceType(*info).value_or("none")};
    }
    // The screen counts as locked only when the session dictionary holds the locked key with value
    // 1. A missing key or any other number counts as unlocked.
    bool locked() const {
        const auto dictionary = world.session->copyCurrentDictionary();
        const auto* entry = dictionary->lookup(SimSession::screenIsLockedKey);
        return entry && entry->number() == 1;
    }

    // Virtual time moves only when a test calls advance, so every interval below is exact.
    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    SimEngineWorld world;
    std::unique_ptr<SimConsole> console;
    std::shared_ptr<SimMachineCommands> commands;
    std::vector<std::string> notices;
};

TEST_F(MachineCommands, TheLidSleepsTheMacUnlessSomethingKeepsItAwakeAndOpeningWakesIt) {
    // These are copied into strings so the expected lists compare directly with the `notice.name`
    // values pushed by the observers.
    const std::string willSleep = SimMachineCommands::willSleepNotice;
    const std::string didWake = SimMachineCommands::didWakeNotice;
    // In each case, `setUp` runs before the lid closes and `meanwhile` runs between closing and
    // opening. `notices` is everything heard over that whole cycle.
    struct Case {
        std::string name;
        std::function<void()> setUp;
        /// Runs while the lid is closed.
        std::function<void()> meanwhile;
        std::string closed;
        std::string opened;
        std::vector<std::string> notices;
    };
    const std::vector<Case> cases{
        {"sleep allowed",
         [] {},
         [] {},
         "Lid closed; nothing keeps the Mac awake, so it sleeps until the lid opens.",
         "Lid opened; the Mac wakes.",
         {willSleep, didWake}},
        {"sleep switched off",
         [&] { mac->setSleepDisabled(true); },
         [] {},
         "Lid closed; the Mac stays awake.",
         "Lid opened.",
         {}},
        {"an external display on AC power",
         [&] {
             // Adds a second display to the MacBook hardware; the case name gives the Mac as on AC
             // power. This keeps it awake with the lid closed.
             mac->updateHardware([](Hardware& hardware) {
                 hardware.displays.push_back(Display{2, false, 1.0f});
             });
         },
         [] {},
         "Lid closed; the Mac stays awake.",
         "Lid opened.",
         {}},
        // Lid mode ends while the lid is closed: it sends the Mac to sleep, so opening wakes it.
        {"put to sleep while closed",
         [&] { mac->setSleepDisabled(true); },
         [&] { mac->state().addSleepRequest(); },
         "Lid closed; the Mac stays awake.",
         "Lid opened; the Mac wakes.",
         {didWake}},
        {"unplugged with an external display while closed",
         [&] {
             mac->updateHardware([](Hardware& hardware) {
                 hardware.displays.push_back(Display{2, false, 1.0f});
             });
         },
         [&] {
             // Switching to battery while closed makes the Mac sleep. Only the wake notice is
             // expected, not a sleep notice.
             mac->updateHardware([](Hardware& hardware) { hardware.providingPowerType = "Battery Power"; });
         },
         "Lid closed; the Mac stays awake.",
         "Lid opened; the Mac wakes.",
         {didWake}},
        {"sleep allowed again while closed",
         [&] { mac->setSleepDisabled(true); },
         [&] { mac->setSleepDisabled(false); },
         "Lid closed; the Mac stays awake.",
         "Lid opened; the Mac wakes.",
         {didWake}},
    };
    // Hardware, the sleep switch and the heard notices are reset for each case, so no case
    // inherits another's state. Each case ends with the lid open.
    for (const auto& c : cases) {
        mac->setHardware(Hardware::macBook());
        mac->setSleepDisabled(false);
        notices.clear();
        c.setUp();
        // The first close reply depends on the case. The second close only reports "already
        // closed" and adds no notice.
        EXPECT_EQ(perform({"lid", "close"}), ConsoleReply::ok(c.closed)) << c.name;
        EXPECT_EQ(clamshellClosed(), true) << c.name;
        EXPECT_EQ(perform({"lid", "close"}), ConsoleReply::ok("The lid is already closed.")) << c.name;
        c.meanwhile();
        EXPECT_EQ(perform({"lid", "open"}), ConsoleReply::ok(c.opened)) << c.name;
        EXPECT_EQ(clamshellClosed(), false) << c.name;
        EXPECT_EQ(notices, c.notices) << c.name;
    }
    // The last case left the lid open, so opening it again changes nothing.
    EXPECT_EQ(perform({"lid", "open"}), ConsoleReply::ok("The lid is already open."));

    // A desktop has no lid: the command fails, and the registry has no clamshell property at all.
    mac->setHardware(Hardware::desktop());
    EXPECT_EQ(perform({"lid", "close"}), ConsoleReply::failed("This Mac has no lid."));
    EXPECT_EQ(clamshellClosed(), std::nullopt);
}

TEST_F(MachineCommands, TheBatterySetsTheChargeAndThePowerSourceThePowerSourceListReports) {
    struct Case {
        std::vector<std::string> words;
        std::string reply;
        std::pair<std::int64_t, std::string> reading;
    };
    // The order matters. The second case leaves out the source and keeps "battery" from the first;
    // the fourth keeps "AC" from the third. "12%" is accepted with its percent sign.
    const std::vector<Case> cases{
        {{"battery", "57", "battery"}, "Battery at 57%, on battery power.", {57, "Battery Power"}},
        // Left out, the source stays as it is.
        {{"battery", "12%"}, "Battery at 12%, on battery power.", {12, "Battery Power"}},
        {{"battery", "100", "ac"}, "Battery at 100%, on AC power.", {100, "AC Power"}},
        {{"battery", "0"}, "Battery at 0%, on AC power.", {0, "AC Power"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(perform(c.words), ConsoleReply::ok(c.reply)) << c.reply;
        EXPECT_EQ(powerReading(), c.reading) << c.reply;
    }
    // Without a battery the command fails instead of setting a charge.
    mac->setHardware(Hardware::desktop());
    EXPECT_EQ(perform({"battery", "50"}), ConsoleReply::failed("This Mac has no battery."));
}

TEST_F(MachineCommands, AnActiveOwnerKeepsTheIdleReadingsLowUntilTheyGoIdle) {
    // This is seconds since any input, across the combined session state.
    auto idle = [&] {
        return world.input->secondsSinceLastEventType(EventSourceStateID::combinedSessionState,
                                                      anyInputEventType);
    };
    // The HID idle time is a whole number of nanoseconds, scaled here to seconds. The dereference
    // assumes the property is present.
    auto hidIdle = [&] {
        return *world.input->registryEntryCreateProperty(SimInput::hidSystemService, SimInput::hidIdleTimeKey)
                    ->wholeNumber() /
               1e9;
    };
    // With no input yet, idle time equals the 100 seconds of loop time that have passed.
    loop->advance(100);
    ASSERT_EQ(idle(), 100);
    const auto cursor = world.displays->cursorLocation();

    EXPECT_EQ(perform({"owner", "active"}),
              ConsoleReply::ok("The owner uses the Mac, moving the pointer, until \"owner idle\"."));
    EXPECT_TRUE(commands->ownerIsActive());
    double longest = 0;
    // 600 steps of 0.1 s make 60 simulated seconds. The largest reading from either source must
    // stay at or under 0.5 s, so the active owner must produce input at least that often.
    for (int step = 0; step < 600; ++step) {
        loop->advance(0.1);
        longest = std::max({longest, idle(), hidIdle()});
    }
    EXPECT_LE(longest, 0.5); // never more than a moment since the owner's last move
    // The hand rests on the mouse: the pointer stays within a point of where it was.
    EXPECT_LE(std::abs(world.displays->cursorLocation().x - cursor.x), 1);
    EXPECT_EQ(world.displays->cursorLocation().y, cursor.y);
    // The input is the owner's, as an event tap sees it: not posted by an application.
    ASSERT_TRUE(world.input->lastDelivery());
    EXPECT_EQ(world.input->lastDelivery()->event.type, EventType::mouseMoved);
    EXPECT_FALSE(world.input->lastDelivery()->posted);
    EXPECT_EQ(world.input->postedCount(), 0u);

    EXPECT_EQ(perform({"owner", "idle"}),
              ConsoleReply::ok("The owner has left the Mac: no input from now on."));
    EXPECT_FALSE(commands->ownerIsActive());
    // From the moment the owner leaves, both readings grow by exactly the 60 seconds advanced. The
    // HID reading is allowed a tiny error from its nanosecond units.
    const double leftAt = idle();
    loop->advance(60);
    EXPECT_DOUBLE_EQ(idle(), leftAt + 60);
    EXPECT_NEAR(hidIdle(), leftAt + 60, 1e-6);
}

TEST_F(MachineCommands, LockingSetsTheSessionFirstThenPostsTheNoticeOnce) {
    // The observer reads the session at the moment it hears the lock notice. A recorded `true`
    // shows the session was already marked locked when the notice went out.
    std::vector<bool> lockedWhenHeard;
    world.distributedNotifications->addObserver(
        SimMachineCommands::screenLockedNotice, std::nullopt,
        [&](const SimNotification&) { lockedWhenHeard.push_back(locked()); });
    EXPECT_EQ(perform({"lock"}), ConsoleReply::ok("The screen is locked."));
    EXPECT_TRUE(locked());
    // Locking or unlocking a second time only replies "already" and posts no second notice.
    EXPECT_EQ(perform({"lock"}), ConsoleReply::ok("The screen is already locked."));
    EXPECT_EQ(perform({"unlock"}), ConsoleReply::ok("The screen is unlocked."));
    EXPECT_FALSE(locked());
    EXPECT_EQ(perform({"unlock"}), ConsoleReply::ok("The screen is already unlocked."));
    // Exactly one lock notice and one unlock notice, although each command ran twice.
    EXPECT_EQ(notices, (std::vector<std::string>{SimMachineCommands::screenLockedNotice,
                                                 SimMachineCommands::screenUnlockedNotice}));
    EXPECT_EQ(lockedWhenHeard, std::vector<bool>{true});
}

TEST_F(MachineCommands, AccessSwitchesPostingAndTrustTogether) {
    // One switch clears both the post-event access check and process trust together, and turning
    // it on restores both.
    EXPECT_EQ(perform({"access", "off"}), ConsoleReply::ok("Accessibility access is off."));
    EXPECT_FALSE(world.session->preflightPostEventAccess());
    EXPECT_FALSE(world.session->isProcessTrusted());
    EXPECT_EQ(perform({"access", "on"}), ConsoleReply::ok("Accessibility access is on."));
    EXPECT_TRUE(world.session->preflightPostEventAccess());
    EXPECT_TRUE(world.session->isProcessTrusted());
}

TEST_F(MachineCommands, TheAppearanceAndTheDisplayOptionsAreKeptAndEachChangeIsShownOnce) {
    // Kept before anything shows them.
    EXPECT_EQ(perform({"appearance", "dark"}), ConsoleReply::ok("The appearance is dark."));
    EXPECT_EQ(mac->displaySettings(), (DisplaySettings{true, false, false}));

    std::vector<DisplaySettings> shown;
    // The handler checks that the Mac already holds the new settings when it is called, and
    // records each call.
    commands->onDisplaySettingsChange = [&](const DisplaySettings& settings) {
        // The Mac keeps the change before the window server hears of it.
        EXPECT_EQ(mac->displaySettings(), settings);
        shown.push_back(settings);
    };
    struct Step {
        std::vector<std::string> words;
        std::string reply;
        DisplaySettings kept;
    };
    // Steps whose reply says "already" leave the settings as they were and must not reach the
    // handler.
    const std::vector<Step> steps{
        {{"appearance", "dark"}, "The appearance is already dark.", {true, false, false}},
        {{"display", "reduce-motion", "on"}, "Reduce Motion is on.", {true, true, false}},
        {{"display", "contrast", "on"}, "Increase Contrast is on.", {true, true, true}},
        {{"display", "contrast", "on"}, "Increase Contrast is already on.", {true, true, true}},
        {{"appearance", "light"}, "The appearance is light.", {false, true, true}},
        {{"display", "reduce-motion", "off"}, "Reduce Motion is off.", {false, false, true}},
        {{"display", "reduce-motion", "off"}, "Reduce Motion is already off.", {false, false, true}},
        {{"display", "contrast", "off"}, "Increase Contrast is off.", {false, false, false}},
        {{"appearance", "light"}, "The appearance is already light.", {false, false, false}},
    };
    std::vector<DisplaySettings> changes;
    for (const auto& step : steps) {
        EXPECT_EQ(perform(step.words), ConsoleReply::ok(step.reply)) << step.reply;
        EXPECT_EQ(mac->displaySettings(), step.kept) << step.reply;
        // A step counts as a change when its reply lacks "already". Those steps' settings, in
        // order, are exactly what the handler must have been shown.
        if (step.reply.find("already") == std::string::npos)
            changes.push_back(step.kept);
    }
    EXPECT_EQ(shown, changes);
    // The machine's other state is not theirs.
    EXPECT_EQ(mac->hardware(), Hardware::macBook());
    EXPECT_TRUE(notices.empty());
}

TEST_F(MachineCommands, WrongArgumentsChangeNothingAndShowTheCommandsUsage) {
    struct Case {
        std::vector<std::string> words;
        std::string firstLine;
    };
    const std::string wrongLid = "Wrong arguments for \"lid\".";
    const std::string wrongAppearance = "Wrong arguments for \"appearance\".";
    const std::string wrongDisplay = "Wrong arguments for \"display\".";
    const std::string percent = "PERCENT is a whole number from 0 to 100; the power source is ac or battery.";
    // Matching is exact and case-sensitive: "Close" and "Dark" are refused, as are extra trailing
    // words. The battery command's first line explains PERCENT instead of saying "Wrong
    // arguments".
    const std::vector<Case> cases{
        {{"lid"}, wrongLid},
        {{"lid", "shut"}, wrongLid},
        {{"lid", "Close"}, wrongLid},
        {{"lid", "close", "now"}, wrongLid},
        {{"battery"}, percent},
        {{"battery", "101"}, percent},
        {{"battery", "-1"}, percent},
        {{"battery", "5.5"}, percent},
        {{"battery", "half"}, percent},
        {{"battery", "50", "solar"}, percent},
        {{"battery", "50", "ac", "now"}, percent},
        {{"owner"}, "Wrong arguments for \"owner\"."},
        {{"owner", "away"}, "Wrong arguments for \"owner\"."},
        {{"lock", "now"}, "Wrong arguments for \"lock\"."},
        {{"unlock", "now"}, "Wrong arguments for \"unlock\"."},
        {{"access", "yes"}, "Wrong arguments for \"access\"."},
        {{"appearance"}, wrongAppearance},
        {{"appearance", "Dark"}, wrongAppearance},
        {{"appearance", "auto"}, wrongAppearance},
        {{"appearance", "dark", "now"}, wrongAppearance},
        {{"display"}, wrongDisplay},
        {{"display", "contrast"}, wrongDisplay},
        {{"display", "motion", "on"}, wrongDisplay},
        {{"display", "reduce-motion", "yes"}, wrongDisplay},
        {{"display", "on", "contrast"}, wrongDisplay},
        {{"display", "contrast", "on", "now"}, wrongDisplay},
    };
    // The hardware is taken before any refused command runs, to show afterwards that none of them
    // changed it.
    const auto machine = mac->hardware();
    for (const auto& c : cases) {
        const auto reply = perform(c.words);
        EXPECT_EQ(reply.status, Status::usage) << c.words.front();
        // The reply text is the first line, a newline, then the command's usage line from the
        // console protocol.
        EXPECT_EQ(reply.text, c.firstLine + "\n" + ConsoleProtocol::usage(c.words.front()))
            << c.words.front();
    }
    // Every value is still at its starting state: default display settings, unlocked, owner not
    // active, process trusted, no notices.
    EXPECT_EQ(mac->hardware(), machine);
    EXPECT_EQ(mac->displaySettings(), DisplaySettings{});
    EXPECT_FALSE(locked());
    EXPECT_FALSE(commands->ownerIsActive());
    EXPECT_TRUE(world.session->isProcessTrusted());
    EXPECT_TRUE(notices.empty());
    // These two usage lines are pinned because they carry arguments beyond a single word.
    EXPECT_EQ(ConsoleProtocol::usage("battery"), "usage: mac battery PERCENT [ac|battery]");
    EXPECT_EQ(ConsoleProtocol::usage("display"), "usage: mac display reduce-motion|contrast on|off");
}

// Unlike the fixture's check, this one treats a null dictionary as unlocked before looking up the
// key.
bool screenLocked(const SimSession& session) {
    const auto dictionary = session.copyCurrentDictionary();
    const auto* entry = dictionary ? dictionary->lookup(SimSession::screenIsLockedKey) : nullptr;
    return entry && entry->number() == 1;
}

// Each start of the application opens the machine afresh on the same folder, as the running
// application does, and puts back what the Mac kept.
TEST(KeptMachineState, TheMacKeepsWhatTheOwnerChangedWhenTheApplicationEnds) {
    simtest::TemporaryFolder folder;
    // Every start opens this same root, so the kept state file carries over from one run to the
    // next.
    const auto root = folder.path / ".quorvel-sim";
    // Collects every line the kept state reports; the test ends by expecting none.
    simtest::StoreLog told;
    const auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    // One run of the application; assigning an empty Start ends that run.
    struct Start {
        std::shared_ptr<SimMac> mac;
        SimEngineWorld world = SimEngineWorld::laptop();
        std::unique_ptr<SimConsole> console;
        std::shared_ptr<SimMachineCommands> commands;
    };
    // The order is: open the Mac, restore the kept state into the Mac and the session before
    // anything reads them, then keep later hardware changes, then wire the commands with `kept` so
    // that changes made by command are saved too.
    auto start = [&] {
        Start started;
        // Opens the machine on the shared root; the next line records a failure instead of
        // stopping.
        started.mac = SimMac::open(root);
        EXPECT_TRUE(started.mac);
        auto kept = std::make_shared<KeptMachineState>(*started.mac, told.reports());
        kept->restore(*started.mac, started.world);
        KeptMachineState::keepHardwareChanges(kept, started.mac, started.world.session);
        started.console = std::make_unique<SimConsole>(started.mac->sandbox(), loop);
        started.commands = SimMachineCommands::make(started.mac, started.world, loop, kept);
        started.commands->registerWith(*started.console);
        return started;
    };
    {
        // The first run lives in this block, so it ends before the second start.
        auto first = start();
        EXPECT_EQ(first.mac->displaySettings(), DisplaySettings{});
        // Each of the six commands must succeed; together they change the lid, battery,
        // appearance, contrast, lock and access.
        for (const std::vector<std::string>& words :
             std::vector<std::vector<std::string>>{{"lid", "close"},
                                                   {"battery", "40", "battery"},
                                                   {"appearance", "dark"},
                                                   {"display", "contrast", "on"},
                                                   {"lock"},
                                                   {"access", "off"}})
            EXPECT_EQ(simtest::perform(*first.console, words).status, Status::ok);
        // The application turns the display down through display services, without the console: kept
        // at once on the thread that changed it, the loop's or another (the lid's queue, which puts
        // it back while the application quits and its loop runs no more).
        const auto file = first.mac->sandbox().stateFolder() / KeptMachineState::fileName;
        // A brightness of 0.25 is written as 250000 millionths. Reading the file right after the
        // call shows the save finished before `updateHardware` returned.
        first.mac->updateHardware([](Hardware& hardware) { hardware.displays.at(0).brightness = 0.25f; });
        EXPECT_NE(simtest::readFile(file).find("<integer>250000</integer>"), std::string::npos);
        // The same holds when the change comes from another thread: the thread is joined and the
        // file already holds 500000.
        std::thread([&] {
            first.mac->updateHardware([](Hardware& hardware) { hardware.displays.at(0).brightness = 0.5f; });
        }).join();
        EXPECT_NE(simtest::readFile(file).find("<integer>500000</integer>"), std::string::npos);
    }
    auto second = start();
    // The second run gets back the dark appearance and contrast set through the console in the
    // first run.
    EXPECT_EQ(second.mac->displaySettings(),
              (DisplaySettings{.darkAppearance = true, .reduceMotion = false, .increaseContrast = true}));
    // The lid, the 40% charge, battery power and the brightness set off the loop all survive the
    // restart.
    const auto hardware = second.mac->hardware();
    EXPECT_EQ(hardware.clamshellClosed, true);
    ASSERT_EQ(hardware.powerSources.size(), 1u);
    EXPECT_EQ(hardware.powerSources[0].currentCapacity, 40);
    EXPECT_EQ(hardware.providingPowerType, "Battery Power");
    ASSERT_EQ(hardware.displays.size(), 1u);
    EXPECT_EQ(hardware.displays[0].brightness, 0.5f);
    // The lock and the access switch come back through the session as well.
    EXPECT_TRUE(screenLocked(*second.world.session));
    EXPECT_FALSE(second.world.session->preflightPostEventAccess());
    EXPECT_FALSE(second.world.session->isProcessTrusted());

    // The lid was found closed on battery power with sleep allowed: the Mac slept, and opening wakes it.
    std::vector<std::string> notices;
    second.world.workspaceNotifications->addObserver(
        SimMachineCommands::didWakeNotice, std::nullopt,
        [&](const SimNotification& notice) { notices.push_back(notice.name); });
    // Opening the lid sends a wake notice, because the Mac restored with the lid closed counts as
    // asleep.
    EXPECT_EQ(simtest::perform(*second.console, {"lid", "open"}),
              ConsoleReply::ok("Lid opened; the Mac wakes."));
    EXPECT_EQ(notices, std::vector<std::string>{SimMachineCommands::didWakeNotice});
    // Unlocks, then the assignment ends the second run so the third opens what it kept.
    EXPECT_EQ(simtest::perform(*second.console, {"unlock"}).status, Status::ok);
    second = {};
    auto third = start();
    // The open lid and the unlocked screen from the second run are what the third start finds.
    // Across all three runs nothing was reported.
    EXPECT_EQ(third.mac->hardware().clamshellClosed, false);
    EXPECT_FALSE(screenLocked(*third.world.session));
    EXPECT_TRUE(told.lines.empty());
}

// The lid's queue puts the display's brightness back while the application quits, its main loop
// waiting for it: a save that fails then is told on that thread, before the change returns, and so
// before the application's last line.
TEST(KeptMachineState, AChangeFromAnotherThreadIsSavedOrToldBeforeItReturns) {
    // The Mac lives in its own temporary folder, not on a shared root.
    auto mac = SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    const auto file = mac->sandbox().stateFolder() / KeptMachineState::fileName;
    auto world = SimEngineWorld::laptop();
    simtest::StoreLog told;
    // The same wiring as one start of the application, without a console.
    auto kept = std::make_shared<KeptMachineState>(*mac, told.reports());
    kept->restore(*mac, world);
    KeptMachineState::keepHardwareChanges(kept, mac, world.session);
    // A folder the file cannot replace.
    std::filesystem::create_directories(file / "inside");
    std::vector<std::string> heardBeforeReturning;
    // The reported lines are copied inside the thread before it is joined. So a failing save is
    // reported before `updateHardware` returns on that thread.
    std::thread([&] {
        mac->updateHardware([](Hardware& hardware) { hardware.displays.at(0).brightness = 1.0f; });
        heardBeforeReturning = told.lines;
    }).join();
    // The message names the file and the system error, and says later failures are not logged
    // until a save works again.
    EXPECT_EQ(heardBeforeReturning,
              std::vector<std::string>{"problem: Could not save " + file.string() +
                                       ": Is a directory. What changed is not kept for the next start. "
                                       "(Further cases are not logged until it works again.)"});
    // With the obstacle gone, the next change from another thread saves. The last reported line
    // announces the recovery.
    std::filesystem::remove_all(file);
    std::thread([&] {
        mac->updateHardware([](Hardware& hardware) { hardware.displays.at(0).brightness = 0.5f; });
    }).join();
    EXPECT_NE(simtest::readFile(file).find("<integer>500000</integer>"), std::string::npos);
    EXPECT_EQ(told.lines.back(), "recovery: Saved " + file.string() + " again.");
}

TEST(KeptMachineState, ADamagedFileIsSetAsideAndTheMacStartsAsNew) {
    // Each entry is damaged in its own way: not a property list, a list at the root, a value of
    // the wrong type, or a value out of range.
    const std::string damaged[] = {
        "not a property list",
        PropertyList::list({PropertyList::flag(true)}).xml(),
        PropertyList::dict({{"DarkAppearance", PropertyList::text("yes")}}).xml(),
        PropertyList::dict({{"LidClosed", PropertyList::number(1)}}).xml(),
        // A charge beyond full and a power source the Mac never names.
        PropertyList::dict({{"BatteryCharge", PropertyList::number(101)}}).xml(),
        PropertyList::dict({{"PowerSource", PropertyList::text("UPS Power")}}).xml(),
        // A brightness beyond full, in millionths.
        PropertyList::dict({{"BuiltInDisplayBrightness", PropertyList::number(1000001)}}).xml(),
    };
    // Each damaged file gets a fresh temporary Mac, so the entries cannot affect one another.
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes);
        auto mac = SimMac::makeTemporary();
        ASSERT_TRUE(mac);
        const auto file = mac->sandbox().stateFolder() / KeptMachineState::fileName;
        simtest::writeFile(file, bytes);
        // An older copy already sits aside; the damaged bytes replace it.
        simtest::writeFile(std::filesystem::path(file).concat(".bad"), "an older damaged copy");
        auto world = SimEngineWorld::laptop();
        simtest::StoreLog told;
        // A temporary kept state that only restores: nothing from the file is applied.
        KeptMachineState(*mac, told.reports()).restore(*mac, world);
        // The Mac starts as new: default settings, plain MacBook hardware, trust on. The damaged
        // file has moved aside with its exact bytes.
        EXPECT_EQ(mac->displaySettings(), DisplaySettings{});
        EXPECT_EQ(mac->hardware(), Hardware::macBook());
        EXPECT_TRUE(world.session->isProcessTrusted());
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(simtest::readFile(std::filesystem::path(file).concat(".bad")), bytes);
        // One line names the damaged file and the name of the copy set aside.
        EXPECT_EQ(told.lines, std::vector<std::string>{"problem: " + file.string() +
                                                       " is damaged; it is kept as machine.plist.bad and the "
                                                       "Mac starts as new."});
    }
    {
        // The place aside is taken by a folder that is not empty: the file is never written over.
        auto mac = SimMac::makeTemporary();
        ASSERT_TRUE(mac);
        const auto file = mac->sandbox().stateFolder() / KeptMachineState::fileName;
        simtest::writeFile(file, "damaged");
        // The place aside is a non-empty folder, so the damaged file cannot be moved there.
        simtest::writeFile(std::filesystem::path(file).concat(".bad") / "kept", "x");
        auto world = SimEngineWorld::laptop();
        simtest::StoreLog told;
        KeptMachineState kept(*mac, told.reports());
        // Restoring reports the damage and leaves the file in place.
        kept.restore(*mac, world);
        // A change and then an explicit save. The save refuses to write over the damaged file,
        // which keeps its bytes.
        mac->setDisplaySettings({.darkAppearance = true});
        kept.save(*mac, *world.session);
        EXPECT_EQ(simtest::readFile(file), "damaged");
        // Two lines: the damage found at restore, then the failed save with the reason the
        // set-aside failed.
        EXPECT_EQ(
            told.lines,
            (std::vector<std::string>{
                "problem: " + file.string() + " is damaged; it is left in place and the Mac starts as new.",
                "problem: Could not save " + file.string() +
                    ": the damaged file could not be set aside (Is a directory). What changed is not kept "
                    "for the next start. (Further cases are not logged until it works again.)"}));
    }
}

} // namespace
