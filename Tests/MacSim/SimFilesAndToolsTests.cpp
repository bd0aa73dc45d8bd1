/*
 * Tests the simulated file manager, disk volumes and program launcher, each rooted in a temporary
 * folder that plays the Mac's root, so a Mac path such as "/Applications" lives under
 * sandbox.path. The SimFilesTest fixture lays out Applications, the owner's home and a Quorvel.app
 * bundle on a volume that holds a relative symlink. Writability comes from setWritable rather than
 * from file modes, and failures come back as SimError values carrying Cocoa-style codes. The
 * volume and launcher tests use a whole SimMac, whose shell commands run the simulated hdiutil and
 * open against the same sandbox.
 */
#include <gtest/gtest.h>

#include "MacSim/SimBundle.hpp"
#include "MacSim/SimFiles.hpp"
#include "MacSim/SimLauncher.hpp"
#include "MacSim/SimMac.hpp"
#include "MacSim/SimVolumes.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

using namespace macsim;
namespace fs = std::filesystem;
using simtest::eventually;
using simtest::readFile;
using simtest::TemporaryFolder;
using simtest::writeFile;

class SimFilesTest : public ::testing::Test {
protected:
    TemporaryFolder sandbox;
    // Built when the fixture is constructed, before SetUp creates the folders, with "/Users/owner"
    // as the home directory.
    SimFiles files{Sandbox(sandbox.path), "/Users/owner"};

    void SetUp() override {
        fs::create_directories(sandbox.path / "Applications");
        fs::create_directories(sandbox.path / "Users/owner");
        writeFile(sandbox.path / "Volumes/Quorvel/Quorvel.app/Contents/Info.plist", "plist");
        // The relative target "Info.plist" resolves inside Contents, so the link points at a real
        // file once the bundle is copied.
        fs::create_symlink("Info.plist", sandbox.path / "Volumes/Quorvel/Quorvel.app/Contents/Link");
    }
};

TEST_F(SimFilesTest, WritabilityIsTheSimulatedMacsNotTheFileModes) {
    EXPECT_EQ(files.homeDirectoryForCurrentUser(), "/Users/owner");
    EXPECT_TRUE(files.isWritableFile("/Applications"));
    EXPECT_FALSE(files.isWritableFile("/Missing"));
    // A trailing slash names the same folder, as the next check shows.
    files.setWritable("/Applications/", false);
    EXPECT_FALSE(files.isWritableFile("/Applications"));
    // Not writable still means present.
    EXPECT_TRUE(files.fileExists("/Applications"));
    files.setWritable("/Applications", true);
    EXPECT_TRUE(files.isWritableFile("/Applications"));
}

TEST_F(SimFilesTest, CreatesFoldersWithTheirParentsAndReportsWhyNot) {
    // true also creates missing parents; repeating the call on an existing folder still succeeds.
    EXPECT_EQ(files.createDirectory("/Users/owner/Applications", true), std::nullopt);
    EXPECT_EQ(files.createDirectory("/Users/owner/Applications", true), std::nullopt); // existing is fine
    EXPECT_TRUE(fs::is_directory(sandbox.path / "Users/owner/Applications"));
    // Without the parents flag, an existing folder is reported with writeFileExistsError.
    EXPECT_EQ(files.createDirectory("/Users/owner/Applications", false)->code,
              SimFiles::writeFileExistsError);
    // Without the parents flag, a missing parent gives noSuchFileError.
    EXPECT_EQ(files.createDirectory("/Users/other/Deep/Folder", false)->code, SimFiles::noSuchFileError);

    files.setWritable("/Users/owner", false);
    auto refused = files.createDirectory("/Users/owner/Library/Deep", true);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->domain, "NSCocoaErrorDomain");
    EXPECT_EQ(refused->code, SimFiles::writeNoPermissionError);
    EXPECT_FALSE(fs::exists(sandbox.path / "Users/owner/Library"));
}

TEST_F(SimFilesTest, CopiesBundlesWithTheirLinksAndRefusesWhatTheFinderWould) {
    EXPECT_EQ(files.copyItem("/Volumes/Quorvel/Quorvel.app", "/Applications/Quorvel.app"), std::nullopt);
    EXPECT_EQ(readFile(sandbox.path / "Applications/Quorvel.app/Contents/Info.plist"), "plist");
    // The link is copied as a link, not followed.
    EXPECT_TRUE(fs::is_symlink(sandbox.path / "Applications/Quorvel.app/Contents/Link"));

    struct Case {
        const char* source;
        const char* destination;
        long long code;
    } cases[] = {
        {"/Volumes/Quorvel/Quorvel.app", "/Applications/Quorvel.app", SimFiles::writeFileExistsError},
        {"/Volumes/Quorvel/Missing.app", "/Applications/Missing.app", SimFiles::readNoSuchFileError},
        {"/Volumes/Quorvel/Quorvel.app", "/Nowhere/Quorvel.app", SimFiles::noSuchFileError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.copyItem(c.source, c.destination)->code, c.code)
            << c.source << " → " << c.destination;

    files.setWritable("/Users/owner", false);
    EXPECT_EQ(files.copyItem("/Volumes/Quorvel/Quorvel.app", "/Users/owner/Quorvel.app")->code,
              SimFiles::writeNoPermissionError);
    files.setWritable("/Users/owner", true);

    SimError full{"NSCocoaErrorDomain", 640, "There isn’t enough space."};
    // After failCopies every copy returns exactly that error and leaves nothing at the
    // destination.
    files.failCopies(full);
    EXPECT_EQ(files.copyItem("/Volumes/Quorvel/Quorvel.app", "/Users/owner/Quorvel.app"), full);
    EXPECT_FALSE(fs::exists(sandbox.path / "Users/owner/Quorvel.app"));
}

TEST_F(SimFilesTest, TrashKeepsEveryItemUnderAFreeName) {
    writeFile(sandbox.path / "Applications/Quorvel.app/Contents/Info.plist", "old");
    // trashItem returns either the new Mac path or a SimError; the first item takes its own name
    // in the owner's .Trash.
    EXPECT_EQ(std::get<std::string>(files.trashItem("/Applications/Quorvel.app")),
              "/Users/owner/.Trash/Quorvel.app");
    writeFile(sandbox.path / "Applications/Quorvel.app/Contents/Info.plist", "older");
    // The same name again gets " 2" inserted before the extension, so the earlier item is kept.
    EXPECT_EQ(std::get<std::string>(files.trashItem("/Applications/Quorvel.app")),
              "/Users/owner/.Trash/Quorvel 2.app");
    EXPECT_EQ(readFile(sandbox.path / "Users/owner/.Trash/Quorvel 2.app/Contents/Info.plist"), "older");
    EXPECT_FALSE(fs::exists(sandbox.path / "Applications/Quorvel.app"));

    // The app was moved away, so trashing it again finds nothing.
    EXPECT_EQ(std::get<SimError>(files.trashItem("/Applications/Quorvel.app")).code,
              SimFiles::noSuchFileError);
    writeFile(sandbox.path / "Applications/Quorvel.app/Contents/Info.plist", "new");
    // An unwritable parent refuses the move even though the item exists.
    files.setWritable("/Applications", false);
    EXPECT_EQ(std::get<SimError>(files.trashItem("/Applications/Quorvel.app")).code,
              SimFiles::writeNoPermissionError);
}

TEST_F(SimFilesTest, ResolvesLinksWithinTheSandbox) {
    fs::create_directories(sandbox.path / "Users/owner/Applications");
    // Three levels up from Users/owner/Applications is the sandbox root, so the link points at the
    // volume's bundle.
    fs::create_symlink("../../../Volumes/Quorvel/Quorvel.app",
                       sandbox.path / "Users/owner/Applications/Quorvel.app");
    // The result is a Mac path, not a host path.
    EXPECT_EQ(files.resolvingSymlinks("/Users/owner/Applications/Quorvel.app"),
              "/Volumes/Quorvel/Quorvel.app");
    // A missing path is still normalised: "." and the trailing slash are dropped.
    EXPECT_EQ(files.resolvingSymlinks("/Applications/./Missing.app/"), "/Applications/Missing.app");
}

TEST(SimVolumes, DiskArbitrationTellsADiskImageFromOtherVolumes) {
    TemporaryFolder sandbox;
    SimVolumes volumes{Sandbox(sandbox.path)};
    ASSERT_TRUE(volumes.mount("Quorvel", SimVolumes::Kind::diskImage));
    ASSERT_TRUE(volumes.mount("Backup", SimVolumes::Kind::externalDisk));
    ASSERT_TRUE(volumes.mount("Share", SimVolumes::Kind::network));
    // A name that climbs out of /Volumes is refused.
    EXPECT_FALSE(volumes.mount("../etc", SimVolumes::Kind::diskImage));

    EXPECT_EQ(volumes.deviceModel("/Volumes/Quorvel"), "Disk Image");
    EXPECT_EQ(volumes.deviceModel("/Volumes/Backup"), "Portable SSD");
    // A network volume is mounted but reports no device model; a missing path or /Volumes itself
    // reports none either.
    EXPECT_EQ(volumes.deviceModel("/Volumes/Share"), std::nullopt);
    EXPECT_EQ(volumes.deviceModel("/Volumes/Missing"), std::nullopt);
    EXPECT_EQ(volumes.deviceModel("/Volumes"), std::nullopt);
    EXPECT_TRUE(volumes.isMounted("/Volumes/Share"));
    EXPECT_FALSE(volumes.isMounted("/Volumes/Missing"));

    // A folder under /Volumes that nothing mounted is no volume.
    fs::create_directories(sandbox.path / "Volumes/Stray");
    // Only volumes mounted through SimVolumes count, not folders found on disk.
    EXPECT_FALSE(volumes.isMounted("/Volumes/Stray"));
}

TEST(SimVolumes, TheStandInHdiutilDetachesAnyMountedVolume) {
    auto mac = SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    SimVolumes volumes(mac->sandbox());
    ASSERT_TRUE(volumes.mount("Quorvel", SimVolumes::Kind::diskImage));
    ASSERT_TRUE(volumes.mount("Backup", SimVolumes::Kind::externalDisk));
    // runShellCommand runs a Mac command line; the second argument is false for every call in this
    // test.
    auto hdiutil = [&](const std::string& command) { return mac->runShellCommand(command, false); };

    // With -quiet a successful detach prints nothing, and the volume's folder is removed as well.
    EXPECT_EQ(hdiutil("/usr/bin/hdiutil detach /Volumes/Quorvel -quiet"), (ProcessResult{0, ""}));
    EXPECT_FALSE(volumes.isMounted("/Volumes/Quorvel"));
    EXPECT_FALSE(fs::exists(mac->hostPath("/Volumes/Quorvel")));
    EXPECT_TRUE(volumes.isMounted("/Volumes/Backup"));

    // An already detached volume, paths that escape /Volumes, a non-volume folder and /Volumes
    // itself all fail with status 1 and the same message.
    for (const char* bad :
         {"/Volumes/Quorvel", "/Volumes/..", "/Volumes/Backup/../..", "/Applications", "/Volumes/"})
        EXPECT_EQ(hdiutil(std::string("/usr/bin/hdiutil detach '") + bad + "' -quiet"),
                  (ProcessResult{1, "hdiutil: detach failed - No such file or directory\n"}))
            << bad;
    // attach is not accepted.
    EXPECT_EQ(hdiutil("/usr/bin/hdiutil attach /Volumes/Backup").status, 1);
    // Without -quiet the detach reports the ejected volume.
    EXPECT_EQ(hdiutil("/usr/bin/hdiutil detach /Volumes/Backup"),
              (ProcessResult{0, "\"/Volumes/Backup\" ejected.\n"}));
    EXPECT_FALSE(volumes.isMounted("/Volumes/Backup"));
}

TEST(SimLauncher, StartsTheMacsProgramsWithoutWaitingAndTheirToolsReachTheSandbox) {
    auto mac = SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    std::string marker = mac->hostPath("/Users/owner/started");
    // The bundle's executable is a shell script that writes the marker file into the sandbox.
    ASSERT_TRUE(SimBundle::make(mac->sandbox(), "/Applications/Quorvel.app", PropertyList::dict({}),
                                "#!/bin/sh\necho started > '" + marker + "'\n"));
    SimLauncher launcher(mac);

    // sh -c receives the bundle path as $0, so the simulated open is called with it.
    std::vector<std::string> arguments{"-c", "/usr/bin/open \"$0\"", "/Applications/Quorvel.app"};
    // launch returns no error without waiting for the program, and launches() records the path and
    // arguments.
    EXPECT_EQ(launcher.launch("/bin/sh", arguments), std::nullopt);
    EXPECT_EQ(launcher.launches(), (std::vector<SimLaunch>{{"/bin/sh", arguments}}));
    // Polls because the program runs on its own and may not have written the marker yet.
    ASSERT_TRUE(eventually([&] { return readFile(marker) == "started\n"; }));
    // The simulated open recorded the call against the Mac's state.
    EXPECT_EQ(mac->state().calls(), std::vector<std::string>{"open /Applications/Quorvel.app"});

    // A missing executable comes back as an error rather than an exception.
    auto missing = launcher.launch("/bin/no-such-shell", {});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, 4);
}

} // namespace
