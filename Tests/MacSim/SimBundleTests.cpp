#include <gtest/gtest.h>

#include "MacSim/SimBundle.hpp"
#include "MacSim/SimPropertyList.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

using namespace macsim;
using simtest::TemporaryFolder;
using simtest::writeFile;

TEST(SimPropertyList, ReadsBackEveryKindItWrites) {
    PropertyDictionary info{{"CFBundleIdentifier", std::string("example.quorvel.Quorvel")},
                            {"Escaped", std::string("a <b> & \"c\"")},
                            {"Blank", std::string(" ")},
                            {"Empty", std::string()},
                            {"Count", std::int64_t{-57}},
                            {"Ratio", 2.5},
                            {"Yes", true},
                            {"No", false}};
    EXPECT_EQ(SimPropertyList::parse(SimPropertyList::xml(info)), info);
}

TEST(SimPropertyList, SkipsEntriesOfOtherKindsAndReadsWhatFollows) {
    auto info = SimPropertyList::parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- written by hand -->
<plist version="1.0">
<dict>
    <key>CFBundleURLTypes</key>
    <array><dict><key>Inner</key><string>no</string></dict><string/></array>
    <key>Nested</key>
    <dict><key>Inner</key><integer>1</integer></dict>
    <key>CFBundleShortVersionString</key>
    <string>2.1</string>
    <key>SUPublicEDKey</key><string/>
    <key>Quoted</key><string>&apos;x&apos; &amp; &quot;y&quot;</string>
</dict>
</plist>)");
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (PropertyDictionary{{"CFBundleShortVersionString", std::string("2.1")},
                                         {"SUPublicEDKey", std::string()},
                                         {"Quoted", std::string("'x' & \"y\"")}}));
}

TEST(SimPropertyList, RejectsWhatIsNoDictionaryPropertyList) {
    const char* cases[] = {
        "",
        "not a property list",
        "<plist><array><string>a</string></array></plist>",
        "<plist><dict><key>A</key><string>unterminated</dict></plist>",
        "<plist><dict><key>A</key><integer>12x</integer></dict></plist>",
        "<plist><dict><key>A</key><integer>99999999999999999999</integer></dict></plist>",
        "<plist><dict><key>A</key><string>&unknown;</string></dict></plist>",
        "<plist><dict><key>A</key></dict></plist>",
        "<plist><dict><key>A</key><string>a</string>",
    };
    for (const char* text : cases)
        EXPECT_EQ(SimPropertyList::parse(text), std::nullopt) << text;
}

TEST(SimBundle, ReadsItsIdentifierAndEntriesFromInfoPlist) {
    TemporaryFolder sandbox;
    SimPathMap paths(sandbox.path);
    PropertyDictionary info{{"CFBundleIdentifier", std::string("example.quorvel.Quorvel")},
                            {"CFBundleShortVersionString", std::string("2.1")},
                            {"CFBundleVersion", std::string("57")}};
    ASSERT_TRUE(SimBundle::make(paths, "/Volumes/Quorvel/Quorvel.app", info, "#!/bin/sh\n"));
    EXPECT_TRUE(std::filesystem::exists(sandbox.path / "Volumes/Quorvel/Quorvel.app/Contents/MacOS/Quorvel"));

    SimBundle bundle = SimBundle::read(paths, "/Volumes/Quorvel/Quorvel.app");
    EXPECT_EQ(bundle, (SimBundle{"/Volumes/Quorvel/Quorvel.app", "example.quorvel.Quorvel", info}));
    ASSERT_NE(bundle.object("CFBundleVersion"), nullptr);
    EXPECT_EQ(std::get<std::string>(*bundle.object("CFBundleVersion")), "57");
    EXPECT_EQ(bundle.object("CFBundleName"), nullptr);
}

TEST(SimBundle, IdentifierMustBeTextAndMissingInfoPlistGivesNoEntries) {
    TemporaryFolder sandbox;
    SimPathMap paths(sandbox.path);
    ASSERT_TRUE(SimBundle::make(paths, "/Applications/Odd.app", {{"CFBundleIdentifier", std::int64_t{7}}}));
    EXPECT_EQ(SimBundle::read(paths, "/Applications/Odd.app").bundleIdentifier, std::nullopt);

    std::filesystem::create_directories(sandbox.path / "Applications/Bare.app/Contents");
    EXPECT_EQ(SimBundle::read(paths, "/Applications/Bare.app"),
              (SimBundle{"/Applications/Bare.app", std::nullopt, std::nullopt}));

    writeFile(sandbox.path / "Applications/Broken.app/Contents/Info.plist", "<plist><dict><key>");
    EXPECT_EQ(SimBundle::read(paths, "/Applications/Broken.app").infoDictionary, std::nullopt);
}

TEST(SimBundle, MainBundleIsTheEnclosingAppOrABareExecutablesFolder) {
    TemporaryFolder sandbox;
    SimPathMap paths(sandbox.path);
    ASSERT_TRUE(SimBundle::make(paths, "/Applications/Quorvel.app",
                                {{"CFBundleIdentifier", std::string("example.quorvel.Quorvel")}},
                                "#!/bin/sh\n"));

    SimBundle app = SimBundle::main(paths, sandbox.path / "Applications/Quorvel.app/Contents/MacOS/Quorvel");
    EXPECT_EQ(app.bundlePath, "/Applications/Quorvel.app");
    EXPECT_EQ(app.bundleIdentifier, "example.quorvel.Quorvel");

    SimBundle bare = SimBundle::main(paths, sandbox.path / "Users/owner/build/quorvel");
    EXPECT_EQ(bare, (SimBundle{"/Users/owner/build", std::nullopt, std::nullopt}));

    // Outside the sandbox a path stays as it is.
    SimBundle outside = SimBundle::main(SimPathMap(sandbox.path / "elsewhere"),
                                        sandbox.path / "Applications/Quorvel.app/Contents/MacOS/Quorvel");
    EXPECT_EQ(outside.bundlePath, (sandbox.path / "Applications/Quorvel.app").string());
    EXPECT_EQ(outside.bundleIdentifier, "example.quorvel.Quorvel");
}

} // namespace
