/*
 * Tests that the simulated system calls (the power-management registry, power sources, displays,
 * the brightness library loaded with dlopen, kernel values, the user's name and folders, file
 * existence) answer from the current SimMac. Each fixture test edits that Mac through setters or
 * updateHardware, and the very next call sees the change. The last test has no fixture and so no
 * current Mac, and checks that every call then reports nothing or a failure.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "MacSim/CoreGraphics.hpp"
#include "MacSim/DisplayServices.hpp"
#include "MacSim/Foundation.hpp"
#include "MacSim/IOKit.hpp"
#include "MacSim/SimMac.hpp"
#include "Tests/MacSim/CurrentMacTest.hpp"

namespace macsim {
namespace {

// Through CurrentMacTest, each test gets a fresh temporary Mac that stays current until TearDown
// clears it.
class Frameworks : public simtest::CurrentMacTest {};

// The service handle reads the Mac's state at each property call, so one handle sees both values
// of the sleep flag. A name with no matching service gives 0.
TEST_F(Frameworks, RootDomainReportsTheSleepFlagPmsetKeepsAndTheLid) {
    const auto service = IOServiceGetMatchingService("IOPMrootDomain");
    ASSERT_NE(service, 0u);
    EXPECT_EQ(IORegistryEntryCreateCFProperty(service, "SleepDisabled"), PropertyList::flag(false));
    mac->setSleepDisabled(true);
    EXPECT_EQ(IORegistryEntryCreateCFProperty(service, "SleepDisabled"), PropertyList::flag(true));
    mac->updateHardware([](Hardware& hardware) { hardware.clamshellClosed = true; });
    EXPECT_EQ(IORegistryEntryCreateCFProperty(service, "AppleClamshellState"), PropertyList::flag(true));
    // Desktop hardware has no lid, so the clamshell key is absent rather than false.
    mac->setHardware(Hardware::desktop());
    EXPECT_EQ(IORegistryEntryCreateCFProperty(service, "AppleClamshellState"), std::nullopt);
    EXPECT_EQ(IOServiceGetMatchingService("IOOther"), 0u);
    IOObjectRelease(service);
}

TEST_F(Frameworks, PowerSourcesDescribeTheBattery) {
    mac->updateHardware([](Hardware& hardware) {
        // The UPS has no maximum capacity, so its description lacks that key and find returns
        // null.
        hardware.powerSources = {PowerSource{"InternalBattery", 57, 100},
                                 PowerSource{"UPS", 1, std::nullopt}};
        hardware.providingPowerType = "Battery Power";
    });
    const auto info = IOPSCopyPowerSourcesInfo();
    ASSERT_TRUE(info);
    // The list follows the order of hardware.powerSources: index 0 is the battery.
    const auto list = IOPSCopyPowerSourcesList(*info);
    ASSERT_EQ(list.size(), 2u);
    const auto* battery = IOPSGetPowerSourceDescription(*info, list[0]);
    ASSERT_TRUE(battery);
    EXPECT_EQ(battery->find("Type")->string, "InternalBattery");
    EXPECT_EQ(battery->find("Current Capacity")->integer, 57);
    EXPECT_EQ(IOPSGetPowerSourceDescription(*info, list[1])->find("Max Capacity"), nullptr);
    EXPECT_EQ(IOPSGetProvidingPowerSourceType(*info), "Battery Power");
}

// The count is capped by the size passed in: two online displays with room for one give a count of
// 1.
TEST_F(Frameworks, DisplaysAndTheirBrightness) {
    mac->updateHardware([](Hardware& hardware) { hardware.displays = {{1, true, 0.75f}, {7, false, 1.0f}}; });
    CGDirectDisplayID displays[16] = {};
    std::uint32_t count = 0;
    ASSERT_EQ(CGGetOnlineDisplayList(16, displays, &count), kCGErrorSuccess);
    ASSERT_EQ(count, 2u);
    EXPECT_TRUE(CGDisplayIsBuiltin(displays[0]));
    EXPECT_FALSE(CGDisplayIsBuiltin(displays[1]));
    ASSERT_EQ(CGGetOnlineDisplayList(1, displays, &count), kCGErrorSuccess);
    EXPECT_EQ(count, 1u);

    // The brightness functions come through dlopen and dlsym, so the test also checks that a
    // missing symbol and a missing library both give null.
    void* library = dlopen(displayServicesPath, RTLD_LAZY);
    ASSERT_TRUE(library);
    const auto get = reinterpret_cast<DisplayServicesGetBrightnessFunction>(
        dlsym(library, "DisplayServicesGetBrightness"));
    const auto set = reinterpret_cast<DisplayServicesSetBrightnessFunction>(
        dlsym(library, "DisplayServicesSetBrightness"));
    ASSERT_TRUE(get && set);
    float level = 0;
    EXPECT_EQ(get(1, &level), 0);
    EXPECT_EQ(level, 0.75f);
    // A successful set writes the level into the Mac's hardware record, which hardware() then
    // shows.
    EXPECT_EQ(set(1, 0), 0);
    EXPECT_EQ(mac->hardware().displays[0].brightness, 0.0f);
    // Whatever status brightnessWriteStatus holds is what the setter returns, and the setter then
    // fails.
    mac->updateHardware([](Hardware& hardware) { hardware.brightnessWriteStatus = -536870201; });
    EXPECT_EQ(set(1, 0.5f), -536870201);
    EXPECT_EQ(dlsym(library, "DisplayServicesOther"), nullptr);
    mac->updateHardware([](Hardware& hardware) { hardware.displayServicesPresent = false; });
    EXPECT_EQ(dlopen(displayServicesPath, RTLD_LAZY), nullptr);
}

TEST_F(Frameworks, KernelValuesAndTheOwner) {
    mac->setBootSession("0A1B-2C");
    std::size_t size = 0;
    // Called with a null buffer, it reports only the size needed: the seven characters of
    // "0A1B-2C" plus the terminating null give 8.
    ASSERT_EQ(sysctlbyname("kern.bootsessionuuid", nullptr, &size, nullptr, 0), 0);
    EXPECT_EQ(size, 8u);
    char text[8] = {};
    ASSERT_EQ(sysctlbyname("kern.bootsessionuuid", text, &size, nullptr, 0), 0);
    EXPECT_STREQ(text, "0A1B-2C");
    std::int32_t arm64 = 0;
    size = sizeof arm64;
    ASSERT_EQ(sysctlbyname("hw.optional.arm64", &arm64, &size, nullptr, 0), 0);
    EXPECT_EQ(arm64, 1);
    // An unknown name returns -1.
    EXPECT_EQ(sysctlbyname("kern.unknown", nullptr, &size, nullptr, 0), -1);
    EXPECT_EQ(NSUserName(), "owner");
    EXPECT_EQ(userDirectory(SearchPathDirectory::applicationSupportDirectory),
              mac->applicationSupportFolder());
    mac->updateHardware([](Hardware& hardware) { hardware.thermalState = 3; });
    EXPECT_EQ(thermalState(), 3);
    EXPECT_EQ(getuid(), 501u);
}

// Paths are looked up inside the Mac's sandbox. A path already mapped by hostPath also resolves,
// so mapping twice does no harm.
TEST_F(Frameworks, FileExistenceIsTheSandboxs) {
    EXPECT_TRUE(fileExistsAtPath("/etc/sudoers.d"));
    EXPECT_FALSE(fileExistsAtPath("/etc/sudoers.d/quorvel"));
    ASSERT_TRUE(SimState::writeFile(mac->hostPath("/etc/sudoers.d/quorvel"), "x\n"));
    EXPECT_TRUE(fileExistsAtPath("/etc/sudoers.d/quorvel"));
    EXPECT_TRUE(fileExistsAtPath(mac->hostPath("/etc/sudoers.d/quorvel")));
    // The host's own system files are not the simulated Mac's.
    EXPECT_FALSE(fileExistsAtPath("/etc/passwd"));
}

// With no current Mac, each call gives its empty or failing answer instead of touching the host.
TEST(FrameworksWithoutAMac, AnswerNothing) {
    EXPECT_EQ(IOServiceGetMatchingService("IOPMrootDomain"), 0u);
    EXPECT_EQ(IOPSCopyPowerSourcesInfo(), std::nullopt);
    std::uint32_t count = 0;
    EXPECT_EQ(CGGetOnlineDisplayList(16, nullptr, &count), kCGErrorFailure);
    EXPECT_EQ(dlopen(displayServicesPath, RTLD_LAZY), nullptr);
    EXPECT_EQ(NSUserName(), "");
    EXPECT_FALSE(fileExistsAtPath("/etc"));
}

} // namespace
} // namespace macsim
