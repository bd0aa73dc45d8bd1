/*
 * Tests that SimUserDefaults keeps a domain's values in one property-list file, which it rewrites
 * whole on each set and which a later open reads back. A damaged file is set aside and an
 * unreadable one is left untouched, and in both cases the domain starts empty. Each test builds a
 * Domain, whose heard() hands the store two callbacks that collect problem reports and recovery
 * messages, so the exact wording told can be compared. A failed save is reported once per episode
 * in saveFailure's wording, and the first save that works afterwards is told once as a recovery.
 * The last test reaches the same store through SimUpdateFramework on a temporary Mac.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/KeptFile.hpp"
#include "MacSim/SimMac.hpp"
#include "MacSim/SimUpdateFramework.hpp"
#include "MacSim/SimUserDefaults.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace macsim;
using simtest::readFile;
using simtest::TemporaryFolder;
using simtest::writeFile;

/// A domain's file in a folder of its own, and what the domain reported: its problems and recoveries.
struct Domain {
    // Each Domain gets a folder of its own, so cases run in a loop never share a file.
    TemporaryFolder folder{"macsim-defaults"};
    fs::path file = folder.path / "Preferences" / "example.quorvel.Quorvel.plist";
    std::vector<std::string> reports;
    std::vector<std::string> recoveries;

    // The first callback receives each problem and the second each recovery. Both capture this, so
    // the Domain must outlive every store opened from it.
    StoreReports heard() {
        return {[this](const std::string& problem) { reports.push_back(problem); },
                [this](const std::string& message) { recoveries.push_back(message); }};
    }
    // Each call opens a fresh store on the same file, as a new process would, which is how the
    // tests check what was really kept.
    std::shared_ptr<SimUserDefaults> open() { return std::make_shared<SimUserDefaults>(file, heard()); }
};

// Ends every save-failure report; after one, the store stays silent about further failures until a
// save works again.
const std::string furtherCases = " (Further cases are not logged until it works again.)";

// Builds the exact report for a failed save; for the reason "Is a directory" it reads "Could not
// save example.quorvel.Quorvel.plist: Is a directory. What changed is not kept…" followed by
// furtherCases.
std::string saveFailure(const std::string& reason) {
    return "Could not save example.quorvel.Quorvel.plist: " + reason +
           ". What changed is not kept for the next start." + furtherCases;
}

TEST(SimUserDefaults, ValuesAreWrittenWholeAtEachChangeAndReadBackByTheNextProcess) {
    Domain domain;
    auto first = domain.open();
    EXPECT_EQ(first->boolean("Missing"), std::nullopt);
    EXPECT_FALSE(fs::exists(domain.file)); // reading an empty domain writes nothing
    // Flag is set twice, and the file compared below holds a single Flag with the last value
    // beside When, so every change rewrites the whole domain.
    first->set("Flag", PropertyList::flag(false));
    first->set("When", PropertyList::date(760000000));
    first->set("Flag", PropertyList::flag(true));
    EXPECT_EQ(readFile(domain.file), PropertyList::dict({{"Flag", PropertyList::flag(true)},
                                                         {"When", PropertyList::date(760000000)}})
                                         .xml());

    // A second store on the same file stands in for the next process.
    auto second = domain.open();
    EXPECT_EQ(second->boolean("Flag"), true);
    EXPECT_EQ(second->dateSeconds("When"), 760000000);
    // A value of another kind is no value of the kind asked for.
    EXPECT_EQ(second->boolean("When"), std::nullopt);
    EXPECT_EQ(second->dateSeconds("Flag"), std::nullopt);
    EXPECT_TRUE(domain.reports.empty());
    // damagedFile() names a path even when nothing was set aside; here nothing is there.
    EXPECT_FALSE(fs::exists(*second->damagedFile()));

    // Kept in memory only, a domain touches no file.
    SimUserDefaults memory;
    memory.set("Flag", PropertyList::flag(false));
    EXPECT_EQ(memory.boolean("Flag"), false);
    EXPECT_EQ(memory.file(), std::nullopt);
}

TEST(SimUserDefaults, ADamagedFileIsSetAsideAndTheDomainStartsEmpty) {
    // A non-XML text, a root that is an array, a date that cannot exist and a zero-length file all
    // count as damaged.
    const std::string damaged[] = {
        "not a property list",
        PropertyList::list({PropertyList::flag(false)}).xml(), // no dictionary at its root
        "<plist><dict><key>When</key><date>2024-02-30T00:00:00Z</date></dict></plist>",
        "",
    };
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes);
        Domain domain;
        writeFile(domain.file, bytes);
        // A stale .bad copy is placed first; the check below shows that the newly damaged bytes
        // replace it.
        writeFile(fs::path(domain.file).concat(".bad"), "an older damaged copy");
        auto defaults = domain.open();
        EXPECT_EQ(defaults->boolean("Flag"), std::nullopt);
        EXPECT_EQ(readFile(*defaults->damagedFile()), bytes);
        // The damaged file is moved aside when the domain is opened, not at the first save.
        EXPECT_FALSE(fs::exists(domain.file));
        EXPECT_EQ(domain.reports,
                  std::vector<std::string>{"example.quorvel.Quorvel.plist is damaged; it is kept "
                                           "as example.quorvel.Quorvel.plist.bad and the "
                                           "defaults are used."});
        // The save after setting aside writes a new file and leaves the .bad copy exactly as it
        // was.
        defaults->set("Flag", PropertyList::flag(false));
        EXPECT_EQ(domain.open()->boolean("Flag"), false);
        EXPECT_EQ(readFile(*defaults->damagedFile()), bytes);
    }
}

TEST(SimUserDefaults, AFileThatCannotBeSetAsideOrReadIsNeverWrittenOver) {
    {
        // The place for the damaged copy is taken by a folder that is not empty.
        Domain domain;
        writeFile(domain.file, "damaged");
        // A file inside .bad makes it a folder that is not empty, so moving the damaged file there
        // fails.
        writeFile(fs::path(domain.file).concat(".bad") / "kept", "x");
        auto defaults = domain.open();
        defaults->set("Flag", PropertyList::flag(false));
        EXPECT_EQ(defaults->boolean("Flag"), false);
        // The value is held in memory, but the save refuses to write over a file it could not set
        // aside.
        EXPECT_EQ(readFile(domain.file), "damaged");
        EXPECT_EQ(
            domain.reports,
            (std::vector<std::string>{
                "example.quorvel.Quorvel.plist is damaged; it is left in place and the defaults are used.",
                saveFailure("the damaged file could not be set aside (Is a directory)")}));
        // Once the place is free, the next change sets the file aside and saves.
        fs::remove_all(*defaults->damagedFile());
        // This set retries setting the file aside before saving, and the damaged bytes reach .bad.
        defaults->set("Flag", PropertyList::flag(true));
        EXPECT_EQ(readFile(*defaults->damagedFile()), "damaged");
        EXPECT_EQ(domain.open()->boolean("Flag"), true);
    }
    {
        // A folder where the file should be cannot be read: it stays as it is.
        Domain domain;
        // A folder with content where the file should be cannot be read, so opening reports it
        // without treating it as damaged.
        fs::create_directories(domain.file / "inside");
        auto defaults = domain.open();
        defaults->set("Flag", PropertyList::flag(false));
        EXPECT_EQ(defaults->boolean("Flag"), false);
        EXPECT_TRUE(fs::is_directory(domain.file / "inside"));
        // Nothing is set aside, because only a file that was read and found damaged is moved.
        EXPECT_FALSE(fs::exists(*defaults->damagedFile()));
        EXPECT_EQ(domain.reports, (std::vector<std::string>{
                                      "example.quorvel.Quorvel.plist could not be read (Is a "
                                      "directory); the defaults are used and the file is left as it is.",
                                      saveFailure("it could not be read, so it is left as it is")}));
    }
}

TEST(SimUserDefaults, AnApplicationsDomainIsNamedAfterItsIdentifierInThePreferencesFolder) {
    auto mac = SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    // The file is the identifier plus ".plist" in the Preferences folder under the Mac's library
    // folder.
    EXPECT_EQ(SimUserDefaults::fileFor(*mac, "example.quorvel.Quorvel"),
              mac->libraryFolder() / "Preferences" / "example.quorvel.Quorvel.plist");
    // An empty identifier, "." or "..", one holding a slash, or one with an embedded NUL get no
    // file; the NUL string is built with length 3 so that the NUL is kept.
    for (const std::string& identifier :
         std::vector<std::string>{"", ".", "..", "a/b", "../x", std::string("a\0b", 3)})
        EXPECT_EQ(SimUserDefaults::fileFor(*mac, identifier), std::nullopt) << identifier;
}

TEST(SimUserDefaults, ASaveThatFailsIsToldOnceWithItsReasonAndItsRecoveryOnce) {
    // spoil blocks the file before the open, mend clears the way, onReading is what the open
    // reports, and reason is the text that saveFailure is expected to carry.
    struct Case {
        const char* name;
        std::function<void(Domain&)> spoil;
        std::function<void(Domain&)> mend;
        std::vector<std::string> onReading;
        std::string reason;
    };
    const Case cases[] = {
        {"a folder in place of the file",
         [](Domain& d) { fs::create_directories(d.file / "inside"); },
         [](Domain& d) { fs::remove_all(d.file); },
         {"example.quorvel.Quorvel.plist could not be read (Is a directory); the defaults are used and the "
          "file is left as it is."},
         "it could not be read, so it is left as it is"},
        {"a damaged file whose place aside is taken",
         [](Domain& d) {
             writeFile(d.file, "damaged");
             writeFile(fs::path(d.file).concat(".bad") / "kept", "x");
         },
         [](Domain& d) { fs::remove_all(fs::path(d.file).concat(".bad")); },
         {"example.quorvel.Quorvel.plist is damaged; it is left in place and the defaults are used."},
         "the damaged file could not be set aside (Is a directory)"},
        // Looking for the file fails: that is no sign that it is not there.
        {"a file where the preferences folder should be",
         [](Domain& d) { writeFile(d.file.parent_path(), "x"); },
         [](Domain& d) { fs::remove(d.file.parent_path()); },
         {"example.quorvel.Quorvel.plist could not be read (Not a directory); the defaults are used and the "
          "file is left as it is."},
         "it could not be read, so it is left as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Domain domain;
        c.spoil(domain);
        auto defaults = domain.open();
        // Three sets during one failure yield only the single save report checked below.
        defaults->set("Flag", PropertyList::flag(false));
        defaults->set("When", PropertyList::date(760000000));
        defaults->set("Flag", PropertyList::flag(true));
        auto told = c.onReading;
        told.push_back(saveFailure(c.reason));
        EXPECT_EQ(domain.reports, told);
        EXPECT_TRUE(domain.recoveries.empty());
        // The change holds for this run.
        EXPECT_EQ(defaults->boolean("Flag"), true);

        // Once the way is clear, the next change saves the whole domain, and says so once.
        c.mend(domain);
        // After mending, two sets both save, yet there is exactly one recovery message, so only
        // the first success after a failure is told.
        defaults->set("Flag", PropertyList::flag(false));
        defaults->set("Flag", PropertyList::flag(true));
        EXPECT_EQ(domain.recoveries, std::vector<std::string>{"Saved example.quorvel.Quorvel.plist again."});
        EXPECT_EQ(domain.reports, told);
        // When was set during the failure and is still read back, so the recovering save wrote the
        // whole domain, not only the latest change.
        auto reread = domain.open();
        EXPECT_EQ(reread->boolean("Flag"), true);
        EXPECT_EQ(reread->dateSeconds("When"), 760000000);

        // A later failure is a new episode, told again.
        fs::remove(domain.file);
        fs::create_directories(domain.file / "inside");
        defaults->set("Flag", PropertyList::flag(false));
        told.push_back(saveFailure("Is a directory"));
        EXPECT_EQ(domain.reports, told);
        EXPECT_TRUE(fs::is_directory(domain.file / "inside"));
    }
}

TEST(SimUserDefaults, TheUpdateFrameworksSettingsOutlastItsProcess) {
    auto mac = SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    const auto file = mac->libraryFolder() / "Preferences" / "example.quorvel.Quorvel.plist";
    const auto bundle =
        simtest::applicationBundle({{SimUpdateFramework::feedAddressKey, "https://example.com/f"},
                                    {SimUpdateFramework::publicKeyKey, "key"}});
    std::vector<std::string> reports;
    // The recovery callback is left empty; only problems are collected.
    const StoreReports heard{[&](const std::string& problem) { reports.push_back(problem); }, {}};
    // The clock has a fraction of 0.75 s, and the stored last check below is 760000000, so the
    // fraction is dropped, not rounded up.
    dispatch::Date now{760000000.75};
    auto first = std::make_shared<SimUpdateFramework>(bundle, mac, heard, [&] { return now; });
    // With nothing stored yet, automatic checks read as on.
    EXPECT_TRUE(first->storedAutomaticChecks());
    EXPECT_EQ(first->storedLastCheck(), std::nullopt);
    auto controller = first->makeStandardUpdaterController(true, {}, {});
    controller->updater().setAutomaticallyChecksForUpdates(false);
    controller->checkForUpdates();
    // Kept in whole seconds, as the preferences hold a date.
    EXPECT_EQ(controller->updater().lastUpdateCheckDate(), dispatch::Date{760000000});

    // A new framework on the same Mac reads both settings back from the file.
    auto next = std::make_shared<SimUpdateFramework>(bundle, mac, heard, [&] { return now; });
    auto again = next->makeStandardUpdaterController(true, {}, {});
    EXPECT_FALSE(again->updater().automaticallyChecksForUpdates());
    EXPECT_EQ(again->updater().lastUpdateCheckDate(), dispatch::Date{760000000});
    // The file holds exactly the two keys the framework wrote, nothing more.
    const auto stored = PropertyList::fromXml(readFile(file));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored,
              PropertyList::dict({{SimUpdateFramework::automaticChecksKey, PropertyList::flag(false)},
                                  {SimUpdateFramework::lastCheckTimeKey, PropertyList::date(760000000)}}));
    EXPECT_TRUE(reports.empty());

    // The file's problems reach the application's reports.
    writeFile(file, "damaged");
    auto third = std::make_shared<SimUpdateFramework>(bundle, mac, heard, [&] { return now; });
    EXPECT_TRUE(third->storedAutomaticChecks());
    EXPECT_EQ(reports,
              std::vector<std::string>{"example.quorvel.Quorvel.plist is damaged; it is kept as "
                                       "example.quorvel.Quorvel.plist.bad and the defaults are used."});

    // A bare executable has no domain of its own: its framework keeps its settings in memory.
    auto bare = bundle;
    // Without a bundle identifier the framework gets no domain file, and storing a setting creates
    // none.
    bare.bundleIdentifier.reset();
    fs::remove(file);
    auto unnamed = std::make_shared<SimUpdateFramework>(bare, mac, heard, [&] { return now; });
    unnamed->storeAutomaticChecks(false);
    EXPECT_FALSE(unnamed->storedAutomaticChecks());
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
