/*
 * Drives MoveToApplications::offerIfNeeded inside a sandboxed simulated Mac. The app runs from a
 * disk image, another kind of volume or a translocated copy. The tests check the alert shown, the
 * copies on disk, the relaunch, the log lines and the exit codes. MoveSandbox writes bundles whose
 * CFBundleVersion text ("new", "original", "old") tells the copies apart, so buildAt shows which
 * copy ended up where. Each successful move here launches the relaunch script through /bin/sh with
 * the destination, the volume to eject (empty for none) and 4242, then exits with 0. Declines,
 * refusals and failures leave no launch and no exit.
 */
#include <gtest/gtest.h>

#include "Quorvel/App/MoveToApplications.hpp"
#include "Tests/Quorvel/App/ShellTestSupport.hpp"

namespace {

using namespace quorvel;
using macsim::SimAlert;
using macsim::SimAlerts;
using macsim::SimLaunch;
using macsim::SimVolumes;
namespace fs = std::filesystem;
using shelltest::quorvel;
using simtest::readFile;

// Where runTranslocated puts the running copy; its original is known only through
// platform.security->translocate.
const char* translocatedPath = "/private/var/folders/xy/T/AppTranslocation/0A1B/d/Quorvel.app";
// Offer alert. A run with no scripted answer takes the first button and moves; secondButtonReturn
// declines.
const SimAlert offer{
    "Move Quorvel to Applications?",
    "It’s running from the disk image. In Applications it keeps starting at login and keeps its "
    "permissions after you eject the disk image.",
    {"Move to Applications", "Not Now"}};
// Alert shown after the offer when the move fails, pointing the owner to dragging the app by hand.
const SimAlert failure{
    "Couldn’t move Quorvel",
    "Drag Quorvel from the disk image to the Applications folder, then open it from there.",
    {}};

/// The application on a disk image mounted at /Volumes/Quorvel, /Applications writable.
class MoveSandbox : public shelltest::ShellSandbox {
public:
    // Default setup: a disk image mounted at /Volumes/Quorvel that holds a bundle built as "new".
    MoveSandbox() { runFrom("/Volumes/Quorvel", SimVolumes::Kind::diskImage); }

    /// Puts the application into a volume of that kind at that mount point and runs it from there.
    void runFrom(const std::string& mountPoint, SimVolumes::Kind kind) {
        // The volume is named after the mount point's last component, e.g. "Quorvel 2.1" for
        // "/Volumes/Quorvel 2.1".
        platform.volumes->mount(fs::path(mountPoint).filename().string(), kind);
        std::string bundle = mountPoint + "/Quorvel.app";
        makeBundle(bundle, "new");
        platform.mainBundle = macsim::SimBundle::read(box, bundle);
    }

    /// Runs a translocated copy whose original lies at `original` (none: the system does not know it).
    void runTranslocated(const std::optional<std::string>& original) {
        makeBundle(translocatedPath, "new");
        // Without an original no translocation is recorded, so the lookup finds nothing.
        if (original) {
            makeBundle(*original, "original");
            platform.security->translocate(translocatedPath, *original);
        }
        platform.mainBundle = macsim::SimBundle::read(box, translocatedPath);
    }

    void makeBundle(const std::string& path, const std::string& build) {
        macsim::SimBundle::make(
            box, path,
            macsim::PropertyList::dict({{"CFBundleIdentifier", macsim::PropertyList::text(quorvel)},
                                        {"CFBundleVersion", macsim::PropertyList::text(build)}}),
            "#!/bin/sh\n");
    }

    /// The build entry of the bundle at a Mac path, which tells the copies apart.
    std::string buildAt(const std::string& path) const {
        macsim::SimBundle bundle = macsim::SimBundle::read(box, path);
        auto value = bundle.object("CFBundleVersion");
        // "none" marks a bundle with no CFBundleVersion entry, which no makeBundle call produces.
        return value ? value->string : "none";
    }

    std::vector<SimLaunch> relaunchOf(const std::string& destination, const std::string& volume) const {
        // Relaunch request expected after a move: the script, the new bundle's path, the volume to
        // eject and 4242.
        return {{"/bin/sh", {"-c", MoveToApplications::relaunchScript, destination, volume, "4242"}}};
    }

    void offer() { MoveToApplications::offerIfNeeded(log, platform); }
};

// No answer is scripted, so the alert takes its first button and the move goes ahead.
TEST(MoveToApplications, AcceptingCopiesToApplicationsStartsTheNewCopyAndEnds) {
    MoveSandbox sandbox;
    sandbox.offer();

    EXPECT_EQ(sandbox.platform.alerts->shown(), std::vector<SimAlert>{offer});
    // Before the alert the app becomes an accessory and is activated ignoring other apps.
    EXPECT_EQ(sandbox.platform.application->activationPolicy(),
              macsim::SimSharedApplication::ActivationPolicy::accessory);
    EXPECT_TRUE(sandbox.platform.application->activatedIgnoringOtherApps());
    EXPECT_EQ(sandbox.buildAt("/Applications/Quorvel.app"), "new");
    EXPECT_EQ(sandbox.buildAt("/Volumes/Quorvel/Quorvel.app"), "new"); // the source stays
    EXPECT_EQ(sandbox.platform.launcher->launches(),
              sandbox.relaunchOf("/Applications/Quorvel.app", "/Volumes/Quorvel"));
    EXPECT_EQ(sandbox.logLines(),
              std::vector<std::string>{"INFO Moved to /Applications/Quorvel.app; starting from there."});
    EXPECT_EQ(sandbox.exits, std::vector<int>{0});
}

TEST(MoveToApplications, WithoutWriteAccessToApplicationsMovesIntoTheHomeApplicationsFolder) {
    // With /Applications read-only the copy goes to the home Applications folder, whether or not
    // that folder exists beforehand.
    for (bool folderExists : {false, true}) {
        MoveSandbox sandbox;
        if (folderExists)
            fs::create_directories(sandbox.mac->hostPath("/Users/owner/Applications"));
        sandbox.platform.files->setWritable("/Applications", false);
        sandbox.offer();

        // The system Applications folder receives nothing while it is read-only.
        EXPECT_FALSE(fs::exists(sandbox.mac->hostPath("/Applications/Quorvel.app")));
        EXPECT_EQ(sandbox.buildAt("/Users/owner/Applications/Quorvel.app"), "new");
        EXPECT_EQ(sandbox.platform.launcher->launches(),
                  sandbox.relaunchOf("/Users/owner/Applications/Quorvel.app", "/Volumes/Quorvel"));
        EXPECT_EQ(sandbox.logLines(),
                  std::vector<std::string>{
                      "INFO Moved to /Users/owner/Applications/Quorvel.app; starting from there."});
        EXPECT_EQ(sandbox.exits, std::vector<int>{0});
    }
}

TEST(MoveToApplications, DecliningLogsOnceAndStartsNormallyAndTheNextLaunchAsksAgain) {
    MoveSandbox sandbox;
    // secondButtonReturn answers "Not Now".
    sandbox.platform.alerts->scriptAnswer(SimAlerts::secondButtonReturn);
    sandbox.offer();

    EXPECT_EQ(sandbox.platform.alerts->shown(), std::vector<SimAlert>{offer});
    EXPECT_FALSE(fs::exists(sandbox.mac->hostPath("/Applications/Quorvel.app")));
    EXPECT_TRUE(sandbox.platform.launcher->launches().empty());
    const std::string declined = "INFO Running from the disk image; the owner chose not to "
                                 "move it now (start at login stays off).";
    EXPECT_EQ(sandbox.logLines(), std::vector<std::string>{declined});
    EXPECT_TRUE(sandbox.exits.empty());

    // Nothing of the answer is kept.
    sandbox.platform.alerts->scriptAnswer(SimAlerts::secondButtonReturn);
    sandbox.offer();
    EXPECT_EQ(sandbox.platform.alerts->shown(), (std::vector<SimAlert>{offer, offer}));
    EXPECT_EQ(sandbox.logLines(), (std::vector<std::string>{declined, declined}));
}

TEST(MoveToApplications, AFailedMoveLogsTheErrorShowsHowToDoItByHandAndGoesOn) {
    struct Case {
        const char* what;
        std::function<void(MoveSandbox&)> arrange;
        std::string error;
    } cases[] = {
        {"the copy fails",
         [](MoveSandbox& s) {
             s.platform.files->failCopies(macsim::SimError{"NSCocoaErrorDomain", 640, "No space."});
         },
         "(NSCocoaErrorDomain 640: No space.)"},
        {"the home Applications folder cannot be made",
         [](MoveSandbox& s) {
             s.platform.files->setWritable("/Applications", false);
             s.platform.files->setWritable("/Users/owner", false);
         },
         "(NSCocoaErrorDomain 513: You don’t have permission to save the file “Applications” in the folder "
         "“owner”.)"},
        {"the older copy cannot be trashed",
         [](MoveSandbox& s) {
             // An older copy already at the destination must be trashed first; a read-only home
             // Applications folder makes that step fail.
             s.makeBundle("/Users/owner/Applications/Quorvel.app", "old");
             s.platform.files->setWritable("/Applications", false);
             s.platform.files->setWritable("/Users/owner/Applications", false);
         },
         "(NSCocoaErrorDomain 513: “Quorvel.app” couldn’t be moved to the trash because you don’t have "
         "permission "
         "to access “Applications”.)"},
    };
    for (const auto& c : cases) {
        MoveSandbox sandbox;
        c.arrange(sandbox);
        sandbox.offer();

        // The failure alert follows the offer; with no copy, launch or exit, the app goes on
        // running.
        EXPECT_EQ(sandbox.platform.alerts->shown(), (std::vector<SimAlert>{offer, failure})) << c.what;
        EXPECT_EQ(sandbox.logLines(),
                  std::vector<std::string>{"ERROR Could not move Quorvel to Applications. " + c.error})
            << c.what;
        EXPECT_FALSE(fs::exists(sandbox.mac->hostPath("/Applications/Quorvel.app"))) << c.what;
        EXPECT_TRUE(sandbox.platform.launcher->launches().empty()) << c.what;
        EXPECT_TRUE(sandbox.exits.empty()) << c.what;
    }
}

// Each kind of volume still gets the move and relaunch, but only a disk image's mount point is
// passed for ejecting; other kinds pass an empty string.
TEST(MoveToApplications, OnlyADiskImageIsDetachedAfterTheMove) {
    struct Case {
        const char* mountPoint;
        SimVolumes::Kind kind;
        std::string ejected;
    } cases[] = {
        {"/Volumes/Quorvel 2.1", SimVolumes::Kind::diskImage, "/Volumes/Quorvel 2.1"},
        {"/Volumes/Backup", SimVolumes::Kind::externalDisk, ""},
        {"/Volumes/Share", SimVolumes::Kind::network, ""},
    };
    for (const auto& c : cases) {
        MoveSandbox sandbox;
        // Removes the default disk image, so only this row's volume holds the app.
        fs::remove_all(sandbox.mac->hostPath("/Volumes/Quorvel"));
        sandbox.runFrom(c.mountPoint, c.kind);
        sandbox.offer();

        EXPECT_EQ(sandbox.platform.launcher->launches(),
                  sandbox.relaunchOf("/Applications/Quorvel.app", c.ejected))
            << c.mountPoint;
        EXPECT_EQ(sandbox.exits, std::vector<int>{0}) << c.mountPoint;
    }
}

TEST(MoveToApplications, TranslocatedCopiesMoveTheirOriginalUnlessItIsAlreadyInApplications) {
    struct Case {
        const char* original;
        const char* ejected;
    } moved[] = {
        {"/Users/owner/Downloads/Quorvel.app", ""},
        {"/Volumes/Quorvel/Quorvel.app", "/Volumes/Quorvel"},
        // A folder's address may end in a slash; the bundle's name is still its last component.
        {"/Users/owner/Downloads/Quorvel.app/", ""},
    };
    // A translocated copy moves its original, not itself, so Applications receives the "original"
    // build. The volume to eject comes from the original's path.
    for (const auto& c : moved) {
        MoveSandbox sandbox;
        sandbox.runTranslocated(c.original);
        sandbox.offer();

        EXPECT_EQ(sandbox.platform.alerts->shown(), std::vector<SimAlert>{offer}) << c.original;
        EXPECT_EQ(sandbox.buildAt("/Applications/Quorvel.app"), "original") << c.original;
        EXPECT_EQ(sandbox.buildAt(c.original), "original") << c.original; // copied, not removed
        EXPECT_EQ(sandbox.platform.launcher->launches(),
                  sandbox.relaunchOf("/Applications/Quorvel.app", c.ejected))
            << c.original;
    }

    // An original in /Applications or anywhere under ~/Applications counts as installed, so
    // nothing is offered and only an INFO line is logged.
    for (const char* original :
         {"/Applications/Quorvel.app", "/Users/owner/Applications/Tools/Quorvel.app"}) {
        MoveSandbox sandbox;
        sandbox.runTranslocated(original);
        sandbox.offer();

        EXPECT_TRUE(sandbox.platform.alerts->shown().empty()) << original;
        EXPECT_EQ(sandbox.logLines(),
                  std::vector<std::string>{"INFO Running translocated, but the original is "
                                           "already in Applications (" +
                                           std::string(original) + "); not offering the move."})
            << original;
        EXPECT_TRUE(sandbox.platform.launcher->launches().empty()) << original;
        EXPECT_TRUE(sandbox.exits.empty()) << original;
    }
}

TEST(MoveToApplications, ATranslocatedCopyWhoseOriginalCannotBeFoundIsNotOffered) {
    struct Case {
        const char* what;
        std::function<void(MoveSandbox&)> arrange;
    } cases[] = {
        {"the system does not know the original", [](MoveSandbox& s) { s.runTranslocated(std::nullopt); }},
        {"no Security library",
         [](MoveSandbox& s) {
             s.runTranslocated("/Users/owner/Downloads/Quorvel.app");
             s.platform.security->setLibraryPresent(false);
         }},
        {"no such function",
         [](MoveSandbox& s) {
             s.runTranslocated("/Users/owner/Downloads/Quorvel.app");
             s.platform.security->setFunctionPresent(false);
         }},
    };
    // The original is looked up through the Security library. A missing library or function ends
    // like an unknown original: a WARN line with the translocated path and no offer.
    for (const auto& c : cases) {
        MoveSandbox sandbox;
        c.arrange(sandbox);
        sandbox.offer();

        EXPECT_TRUE(sandbox.platform.alerts->shown().empty()) << c.what;
        EXPECT_EQ(sandbox.logLines(),
                  std::vector<std::string>{"WARN Running from a temporary place (" +
                                           std::string(translocatedPath) +
                                           ") whose original could not be found; not offering "
                                           "the move."})
            << c.what;
        EXPECT_TRUE(sandbox.exits.empty()) << c.what;
    }
}

TEST(MoveToApplications, AnOlderCopyIsAskedToQuitAndTrashedOnceItHasQuit) {
    MoveSandbox sandbox;
    sandbox.makeBundle("/Applications/Quorvel.app", "old");
    auto& apps = *sandbox.platform.runningApps;
    // 500 runs and quits 0.35 s into the wait; 501 has already ended but is still asked to quit.
    // The process at the moving path is not among the requests.
    apps.addSimulated(500, quorvel, "/Applications/Quorvel.app");
    apps.addSimulated(501, quorvel, "/Applications/Quorvel.app");
    apps.endSimulated(501);
    apps.addSimulated(shelltest::selfPID, quorvel, "/Volumes/Quorvel/Quorvel.app");
    sandbox.loop->postAfter(0.35, [&] { apps.endSimulated(500); });
    sandbox.offer();

    EXPECT_EQ(apps.terminateRequests(), (std::vector<macsim::ProcessID>{500, 501}));
    // The wait turned the run loop in 0.1-s steps and ended at the first look after the quit.
    EXPECT_GE(sandbox.loop->now(), 0.35);
    EXPECT_LT(sandbox.loop->now(), 0.5);
    // The older copy lands in the owner's Trash under its own name, and the new build takes its
    // place.
    EXPECT_EQ(sandbox.buildAt("/Users/owner/.Trash/Quorvel.app"), "old");
    EXPECT_EQ(sandbox.buildAt("/Applications/Quorvel.app"), "new");
    EXPECT_EQ(sandbox.logLines(), (std::vector<std::string>{
                                      "INFO Moved the older copy at /Applications/Quorvel.app to the Trash.",
                                      "INFO Moved to /Applications/Quorvel.app; starting from there."}));
    EXPECT_EQ(sandbox.exits, std::vector<int>{0});
}

TEST(MoveToApplications, AnOlderCopyThatDoesNotQuitIsTrashedAfterFiveSeconds) {
    MoveSandbox sandbox;
    sandbox.makeBundle("/Applications/Quorvel.app", "old");
    sandbox.platform.runningApps->addSimulated(500, quorvel, "/Applications/Quorvel.app");
    sandbox.offer();

    // The wait stops looking soon after five seconds even though 500 never quits; the upper bound
    // keeps it to the first steps past that.
    EXPECT_GE(sandbox.loop->now(), 5.0);
    EXPECT_LT(sandbox.loop->now(), 5.2);
    EXPECT_FALSE(sandbox.platform.runningApps->isTerminated(500)); // nothing is forced
    EXPECT_EQ(sandbox.buildAt("/Users/owner/.Trash/Quorvel.app"), "old");
    EXPECT_EQ(sandbox.buildAt("/Applications/Quorvel.app"), "new");
    EXPECT_EQ(sandbox.exits, std::vector<int>{0});
}

TEST(MoveToApplications, NothingHappensOutsideATemporaryPlaceOrWithoutABundleIdentifier) {
    struct Case {
        const char* bundlePath;
        std::optional<std::string> identifier;
    } cases[] = {
        {"/Applications/Quorvel.app", quorvel},
        {"/Users/owner/Applications/Quorvel.app", quorvel},
        {"/Users/owner/Desktop/Quorvel.app", quorvel},
        {"/Volumes/Quorvel", std::nullopt}, // a bare executable on the disk image
    };
    for (const auto& c : cases) {
        MoveSandbox sandbox;
        // A bundle without an information dictionary. Path and identifier decide, and none of
        // these rows runs from a disk image or translocated place with an identifier.
        sandbox.platform.mainBundle = macsim::SimBundle{c.bundlePath, c.identifier, std::nullopt};
        sandbox.offer();

        EXPECT_TRUE(sandbox.platform.alerts->shown().empty()) << c.bundlePath;
        EXPECT_TRUE(sandbox.logLines().empty()) << c.bundlePath;
        EXPECT_TRUE(sandbox.platform.launcher->launches().empty()) << c.bundlePath;
        EXPECT_TRUE(sandbox.exits.empty()) << c.bundlePath;
    }
}

TEST(MoveToApplications, LocationAndVolumeComeFromThePath) {
    MoveSandbox sandbox;
    // The default sandbox runs from /Volumes/Quorvel, which is mounted as a disk image.
    EXPECT_EQ(MoveToApplications::location(sandbox.platform), AppLocation::diskImage);
    // This overload takes the bundle and a home folder, so a bundle in that home's Applications
    // folder counts as applications.
    EXPECT_EQ(MoveToApplications::location(
                  macsim::SimBundle{"/Users/owner/Applications/Quorvel.app", quorvel, {}}, "/Users/owner"),
              AppLocation::applications);

    struct Case {
        const char* path;
        std::optional<std::string> volume;
    } cases[] = {
        {"/Volumes/X/Quorvel.app", "/Volumes/X"},
        {"/Volumes/X", "/Volumes/X"},
        {"//Volumes//X//Quorvel.app", "/Volumes/X"},
        {"/Users/me/Quorvel.app", std::nullopt},
        {"/Volumes", std::nullopt},
        {"/Volumes/", std::nullopt},
        {"/volumes/X/Quorvel.app", std::nullopt},
    };
    // volume returns /Volumes plus the next component, collapsing repeated slashes. The match is
    // case-sensitive, so /Volumes alone, /Volumes/ and a lowercase prefix give nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(MoveToApplications::volume(c.path), c.volume) << c.path;
}

} // namespace
