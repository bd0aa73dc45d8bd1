/*
 * Tests SimBundle against a throwaway sandbox folder. make writes an app folder with an
 * Info.plist, and optionally an executable, under the sandbox root; read loads the folder back by
 * its machine path; main works out the bundle from an executable's host path. The identifier is
 * kept only when the plist is a dictionary whose CFBundleIdentifier is text, and a plist that is
 * unreadable or not a dictionary leaves no info dictionary.
 */
#include <gtest/gtest.h>

#include "MacSim/SimBundle.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

using namespace macsim;
using simtest::TemporaryFolder;
using simtest::writeFile;

const std::string quorvel = "example.quorvel.Quorvel";

TEST(SimBundle, ReadsItsIdentifierAndEntriesFromInfoPlist) {
    TemporaryFolder folder;
    Sandbox sandbox(folder.path);
    PropertyList info = PropertyList::dict({{"CFBundleIdentifier", PropertyList::text(quorvel)},
                                            {"CFBundleShortVersionString", PropertyList::text("2.1")},
                                            {"CFBundleVersion", PropertyList::text("57")}});
    ASSERT_TRUE(SimBundle::make(sandbox, "/Volumes/Quorvel/Quorvel.app", info, "#!/bin/sh\n"));
    // The machine path "/Volumes/..." lands under the sandbox root without its leading slash, and
    // the executable takes the bundle's name without ".app".
    EXPECT_TRUE(std::filesystem::exists(folder.path / "Volumes/Quorvel/Quorvel.app/Contents/MacOS/Quorvel"));

    SimBundle bundle = SimBundle::read(sandbox, "/Volumes/Quorvel/Quorvel.app");
    EXPECT_EQ(bundle, (SimBundle{"/Volumes/Quorvel/Quorvel.app", quorvel, info}));
    ASSERT_NE(bundle.object("CFBundleVersion"), nullptr);
    EXPECT_EQ(bundle.object("CFBundleVersion")->string, "57");
    // A key the dictionary lacks gives nullptr rather than an error.
    EXPECT_EQ(bundle.object("CFBundleName"), nullptr);
}

TEST(SimBundle, WithoutATextIdentifierOrAReadableDictionaryThereIsNone) {
    TemporaryFolder folder;
    Sandbox sandbox(folder.path);
    ASSERT_TRUE(SimBundle::make(sandbox, "/Applications/Odd.app",
                                PropertyList::dict({{"CFBundleIdentifier", PropertyList::number(7)}})));
    SimBundle odd = SimBundle::read(sandbox, "/Applications/Odd.app");
    EXPECT_EQ(odd.bundleIdentifier, std::nullopt);
    EXPECT_TRUE(odd.infoDictionary);

    // Contents without any Info.plist gives neither identifier nor dictionary.
    std::filesystem::create_directories(folder.path / "Applications/Bare.app/Contents");
    EXPECT_EQ(SimBundle::read(sandbox, "/Applications/Bare.app"),
              (SimBundle{"/Applications/Bare.app", std::nullopt, std::nullopt}));

    writeFile(folder.path / "Applications/Broken.app/Contents/Info.plist", "<plist><dict><key>");
    EXPECT_EQ(SimBundle::read(sandbox, "/Applications/Broken.app").infoDictionary, std::nullopt);

    // The list parses as a property list but is not a dictionary, so it counts as no dictionary.
    ASSERT_TRUE(SimBundle::make(sandbox, "/Applications/List.app",
                                PropertyList::list({PropertyList::text(quorvel)})));
    EXPECT_EQ(SimBundle::read(sandbox, "/Applications/List.app").infoDictionary, std::nullopt);
}

TEST(SimBundle, MainBundleIsTheEnclosingAppOrABareExecutablesFolder) {
    TemporaryFolder folder;
    Sandbox sandbox(folder.path);
    ASSERT_TRUE(SimBundle::make(sandbox, "/Applications/Quorvel.app",
                                PropertyList::dict({{"CFBundleIdentifier", PropertyList::text(quorvel)}}),
                                "#!/bin/sh\n"));

    // The host path inside the sandbox comes back as the machine path, two levels above
    // Contents/MacOS.
    SimBundle app = SimBundle::main(sandbox, folder.path / "Applications/Quorvel.app/Contents/MacOS/Quorvel");
    EXPECT_EQ(app.bundlePath, "/Applications/Quorvel.app");
    EXPECT_EQ(app.bundleIdentifier, quorvel);

    // An executable outside any ".app" gets its own folder as the bundle, with nothing read.
    SimBundle bare = SimBundle::main(sandbox, folder.path / "Users/owner/build/quorvel");
    EXPECT_EQ(bare, (SimBundle{"/Users/owner/build", std::nullopt, std::nullopt}));

    // A bundle outside the sandbox keeps its own path and is read where it is.
    SimBundle outside = SimBundle::main(Sandbox(folder.path / "elsewhere"),
                                        folder.path / "Applications/Quorvel.app/Contents/MacOS/Quorvel");
    EXPECT_EQ(outside.bundlePath, (folder.path / "Applications/Quorvel.app").string());
    EXPECT_EQ(outside.bundleIdentifier, quorvel);
}

} // namespace
