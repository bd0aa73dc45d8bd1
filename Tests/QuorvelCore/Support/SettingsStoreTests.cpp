/*
 * Exercises SettingsStore against a real temporary folder. On load, the store reads settings.json,
 * removes temporary copies left by interrupted saves, sets a damaged file aside as
 * settings.json.bad and saves the defaults. Save writes the settings as sorted, indented JSON. An
 * unreadable file is handled apart from a damaged one: it yields the defaults for the session and
 * blocks every later save until it is gone. Each test checks returned values, the files on disk
 * and the exact lines written by a FileLog with a fixed clock.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "QuorvelCore/Support/SettingsStore.hpp"
#include "Tests/Support/FileText.hpp"
#include "Tests/Support/HeldFile.hpp"

namespace {

namespace fs = std::filesystem;
using quorvel::AppSettings;
using quorvel::AppTheme;
using quorvel::Calendar;
using quorvel::Date;
using quorvel::FileLog;
using quorvel::SettingsLoadResult;
using quorvel::SettingsStore;

// Returned in SettingsLoadResult when the file was damaged; the log line carries the technical
// detail instead.
const std::string damagedProblem =
    "Your settings file was damaged, so Quorvel went back to the default settings.";
// Returned when the file is there but could not be read at all, as opposed to read and found
// damaged.
const std::string unreadableProblem =
    "Quorvel could not read its settings file and is using the default settings for now.";
// Every log line of these tests is stamped at the reference date in UTC.
const std::string stamp = "2001-01-01 00:00:00.000 Z ";

using testsupport::readFile;

// rfind starting at position 0 can only match at the very start, so this tests for a prefix
// without searching the rest of the text.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Truncates and writes raw bytes, so test files hold exactly the given text, including bytes that
// are not valid UTF-8.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

class SettingsStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer
        // that lives until the call returns; each test gets its own fresh root.
        std::string pattern = (fs::temp_directory_path() / "quorvel-settings-XXXXXX").string();
        root = fs::path(::mkdtemp(pattern.data()));
        folder = root / "Application Support" / "Quorvel";
        // The clock lambda never advances, so expected log lines can be written out whole.
        log = std::make_shared<FileLog>(root / "Logs", "quorvel.log", FileLog::defaultMaxBytes,
                                        Calendar("UTC", "en_US"), [] { return Date{0}; });
        // The store is created before its folder exists; load or save must create the folder.
        store = std::make_unique<SettingsStore>(folder, log);
    }
    // Removes the folder, the log and any obstacle a test placed.
    void TearDown() override { fs::remove_all(root); }

    // Creates the folder first, since the store may not have made it yet, then writes at the
    // store's own file path.
    void placeFile(const std::string& bytes) {
        fs::create_directories(folder);
        writeFile(store->fileURL(), bytes);
    }

    // Splits the log into lines without their line breaks, so each entry can be compared exactly.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::istringstream text(readFile(log->fileURL()));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    // Reads back what is on disk through the app's own JSON decoding; parse throws on invalid
    // text, so this is used only where a valid file is expected.
    std::optional<AppSettings> fileSettings() const {
        return AppSettings::fromJSON(nlohmann::json::parse(readFile(store->fileURL())));
    }

    fs::path root;
    fs::path folder;
    std::shared_ptr<FileLog> log;
    std::unique_ptr<SettingsStore> store;
};

TEST_F(SettingsStoreTest, FirstLaunchCreatesTheFolderAndSavesTheDefaults) {
    // With no folder at all, load gives the defaults with no problem and saves them.
    EXPECT_EQ(store->load(), (SettingsLoadResult{AppSettings(), std::nullopt}));
    EXPECT_EQ(fileSettings(), AppSettings());
    // A first launch is not an error, so nothing is logged.
    EXPECT_TRUE(logLines().empty());
    // Only the file itself is left behind, no temporary copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(SettingsStoreTest, LoadRemovesWhatInterruptedSavesLeftAndNothingElse) {
    const std::string saved = R"({"theme":"dark"})";
    // A save killed between writing and renaming leaves a whole temporary copy behind.
    const char* leftovers[] = {".settings.json.a1B2c3", ".settings.json.ZZZZZZ", ".settings.json.000000"};
    // Each name differs from a leftover in one way: no leading dot, another base name, five or
    // seven characters, a hyphen, or a bad suffix. Only a dot, settings.json, a dot and exactly
    // six letters or digits marks a leftover.
    const char* others[] = {
        "settings.json.bad",    ".settings.json.a1B2c", ".settings.json.a1B2c3d",   ".settings.json.a1-2c3",
        "settings.json.a1B2c3", ".settings.json.bad",   ".lid-session.json.a1B2c3", "notes.txt"};
    // Runs once with settings.json present and once without, so cleanup does not depend on there
    // being a file to load.
    for (const bool missing : {false, true}) {
        // Each pass starts from an empty folder so the first pass leaves nothing behind for the
        // second.
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (!missing)
            placeFile(saved);
        for (const char* name : leftovers)
            writeFile(folder / name, saved);
        for (const char* name : others)
            writeFile(folder / name, "kept");
        // Not files a save leaves: a folder, a link, and a copy another save is writing right now.
        fs::create_directory(folder / ".settings.json.dir123");
        fs::create_symlink("settings.json", folder / ".settings.json.lnk123");
        writeFile(folder / ".settings.json.live12", saved);
        // busy holds the live copy until the end of this pass; the assert stops the pass if
        // holding failed, since the final check would then prove nothing.
        testsupport::HeldFile busy(folder / ".settings.json.live12");
        ASSERT_TRUE(busy.held());

        AppSettings dark;
        dark.theme = AppTheme::dark;
        // The leftovers hold dark settings too, yet the missing pass gets the defaults: load never
        // takes a leftover in place of the file.
        EXPECT_EQ(store->load().settings, missing ? AppSettings() : dark);
        for (const char* name : leftovers)
            EXPECT_FALSE(fs::exists(folder / name)) << name;
        for (const char* name : others)
            EXPECT_EQ(readFile(folder / name), "kept") << name;
        EXPECT_TRUE(fs::is_directory(folder / ".settings.json.dir123"));
        EXPECT_TRUE(fs::is_symlink(folder / ".settings.json.lnk123"));
        EXPECT_TRUE(fs::exists(folder / ".settings.json.live12"));
        // In the missing pass, this is the default file that load saved.
        EXPECT_TRUE(fs::exists(store->fileURL()));
    }
}

TEST_F(SettingsStoreTest, ReadableFileIsNormalisedAndWarnsOnlyAboutUnsupportedValues) {
    const std::string warning =
        stamp + "WARN settings.json had unsupported values; their defaults are used instead.";
    struct Case {
        std::string text;
        AppSettings expected;
        bool warns;
    };
    AppSettings dark;
    dark.theme = AppTheme::dark;
    // idleThresholdMinutes of 3, or a theme or shortcut name that is unknown or in the wrong case,
    // are unsupported: they get defaults and one warning. cursorExit with this value also gives
    // the defaults, but with no warning.
    const Case cases[] = {
        {"{}", AppSettings(), false},
        {R"({"theme":"dark"})", dark, false},
        {R"({"idleThresholdMinutes":3})", AppSettings(), true},
        {R"({"theme":"Dark"})", AppSettings(), true},
        {R"({"shortcut":"cmdM"})", AppSettings(), true},
        {R"({"cursorExit":"wiggle"})", AppSettings(), false},
    };
    for (const auto& c : cases) {
        // Deleting the log for each case makes logLines show only this load's output.
        fs::remove(log->fileURL());
        placeFile(c.text);
        // Unsupported values are no problem to report: the result carries none.
        EXPECT_EQ(store->load(), (SettingsLoadResult{c.expected, std::nullopt})) << c.text;
        EXPECT_EQ(logLines(), c.warns ? std::vector<std::string>{warning} : std::vector<std::string>{})
            << c.text;
        // The load writes nothing: the next save brings the normalised record.
        EXPECT_EQ(readFile(store->fileURL()), c.text);
    }
}

TEST_F(SettingsStoreTest, DamagedFileIsSetAsideAndTheDefaultsAreSaved) {
    const std::string prefix =
        stamp + "ERROR settings.json is damaged; it is kept as settings.json.bad and the defaults are used. "
                "(NSCocoaErrorDomain 4864: ";
    // Covers empty text, text that is not JSON, a number given as a string, a number too large for
    // a double, a top-level array and a byte that is not valid UTF-8.
    const std::string damaged[] = {"",
                                   "not json",
                                   R"({"idleThresholdMinutes":"2"})",
                                   R"({"lidEndsAt":1e400})",
                                   "[true]",
                                   "{\"lastUseDay\":\"\xff\"}"};
    for (const auto& bytes : damaged) {
        fs::remove(log->fileURL());
        placeFile(bytes);
        EXPECT_EQ(store->load(), (SettingsLoadResult{AppSettings(), damagedProblem})) << bytes;
        // The copy keeps the bytes exactly, so they can be recovered.
        EXPECT_EQ(readFile(store->damagedFileURL()), bytes);
        EXPECT_EQ(fileSettings(), AppSettings());
        auto lines = logLines();
        ASSERT_EQ(lines.size(), 1u) << bytes;
        // Only the prefix and closing bracket are checked; between them sits the underlying error
        // text.
        EXPECT_TRUE(startsWith(lines[0], prefix)) << lines[0];
        EXPECT_EQ(lines[0].back(), ')');
    }
    // Each newer damaged file replaced the older copy; only one is ever kept.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// Only a file that is not there is missing: what cannot be read gives the defaults for the session
// and is never written over, however many saves come.
TEST_F(SettingsStoreTest, UnreadableFileGivesTheDefaultsAndIsNeverWrittenOver) {
    struct Case {
        const char* name;
        std::function<void()> place;
        /// The thing in the way, as the owner left it: what is checked after the saves.
        fs::path obstacle;
        fs::file_type type;
        std::string error;
    };
    const fs::path file = store->fileURL();
    // Three obstacles are tried: a directory at the file path, a named pipe at it, and a regular
    // file at the folder path. Each gives its own system error in the read-failure line.
    const Case cases[] = {
        {"a folder in the file's place", [&] { fs::create_directories(file / "inside"); }, file,
         fs::file_type::directory, "NSPOSIXErrorDomain 21: Is a directory"},
        // A rename would replace a pipe: only the store keeps it from doing so.
        {"a pipe in the file's place",
         [&] {
             fs::create_directories(folder);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         file, fs::file_type::fifo, "NSPOSIXErrorDomain 22: Invalid argument"},
        // Looking for the file fails on the way: no sign that it is not there.
        {"a file in the folder's place",
         [&] {
             fs::create_directories(folder.parent_path());
             writeFile(folder, "x");
         },
         folder, fs::file_type::regular, "NSPOSIXErrorDomain 20: Not a directory"},
    };
    const std::string refused = stamp +
                                "ERROR Could not save settings.json. (NSCocoaErrorDomain 512: The file "
                                "could not be read, so it is not written over.)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log->fileURL());
        // A fresh store for each case, so each starts with a store that has loaded nothing.
        store = std::make_unique<SettingsStore>(folder, log);
        c.place();
        EXPECT_EQ(store->load(), (SettingsLoadResult{AppSettings(), unreadableProblem}));
        AppSettings changed;
        changed.enabled = false;
        // Both saves fail and each logs the refusal; the store keeps refusing as long as its load
        // could not read the file.
        EXPECT_FALSE(store->save(changed));
        EXPECT_FALSE(store->save(changed));
        // symlink_status looks at the obstacle itself, proving it kept its original type through
        // the saves.
        EXPECT_EQ(fs::symlink_status(c.obstacle).type(), c.type);
        // Unreadable is not damaged: nothing is set aside.
        EXPECT_FALSE(fs::exists(store->damagedFileURL()));
        EXPECT_EQ(logLines(), (std::vector<std::string>{stamp +
                                                            "ERROR settings.json could not be read; the "
                                                            "defaults are used for this session. (" +
                                                            c.error + ")",
                                                        refused, refused}));

        // Once it is gone, the next save writes the file.
        fs::remove_all(c.obstacle);
        // Needed for the third case, whose obstacle was the folder path itself.
        fs::create_directories(folder);
        // The refusal is not permanent: once the path is clear, the save succeeds and writes the
        // changed settings.
        EXPECT_TRUE(store->save(changed));
        EXPECT_EQ(fileSettings(), changed);
        // Clears the folder so the next case places its obstacle in an empty spot.
        fs::remove_all(folder);
    }
}

TEST_F(SettingsStoreTest, DamagedFileThatCannotBeSetAsideIsNeverWrittenOver) {
    // enabled holds a string, which makes the file damaged even though the other key is fine.
    const std::string bytes = R"({"enabled":"yes", "idleThresholdMinutes": 5})";
    placeFile(bytes);
    // A non-empty folder in the way of the copy cannot be removed.
    fs::create_directories(store->damagedFileURL() / "blocker");

    // The load still reports damage and gives the defaults, but the file stays where it is.
    EXPECT_EQ(store->load(), (SettingsLoadResult{AppSettings(), damagedProblem}));
    EXPECT_EQ(readFile(store->fileURL()), bytes);
    // The log says once where the damaged file is, and says it right.
    auto lines = logLines();
    // Two lines: the damage, saying the file was left in place, and then the failed set-aside.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(startsWith(lines[0], stamp + "ERROR settings.json is damaged; it is left in place and the "
                                             "defaults are used. (NSCocoaErrorDomain 4864: "))
        << lines[0];
    EXPECT_TRUE(startsWith(lines[1], stamp + "ERROR Could not keep the damaged settings.json aside. ("))
        << lines[1];

    // Saves fail while the set-aside still fails, and leave the owner's file as it was.
    AppSettings changed;
    changed.enabled = false;
    // A save must not write over a damaged file that has not been kept aside first.
    EXPECT_FALSE(store->save(changed));
    EXPECT_EQ(readFile(store->fileURL()), bytes);
    // Each refused save adds one log line.
    EXPECT_EQ(logLines().size(), 3u);

    // Once the way is clear, the next save sets the file aside first, then writes.
    fs::remove_all(store->damagedFileURL());
    // With the way clear, this save first copies the damaged bytes to settings.json.bad and then
    // writes.
    EXPECT_TRUE(store->save(changed));
    EXPECT_EQ(readFile(store->damagedFileURL()), bytes);
    EXPECT_EQ(fileSettings(), changed);
    // This later save finds nothing damaged left to set aside, so the copy still holds the
    // original bytes, not the settings written before.
    EXPECT_TRUE(store->save(AppSettings()));
    EXPECT_EQ(readFile(store->damagedFileURL()), bytes);
}

TEST_F(SettingsStoreTest, SaveWritesPrettySortedTextWithTheCurrentVersion) {
    AppSettings settings;
    // Any version set in memory is replaced on save.
    settings.version = 7;
    settings.installedAt = Date{0};
    ASSERT_TRUE(store->save(settings));
    std::string text = readFile(store->fileURL());
    // Two-space indentation and sorted keys put autoOffHours first.
    EXPECT_EQ(text.substr(0, 24), "{\n  \"autoOffHours\": 0,\n ");
    EXPECT_NE(text.find("\n  \"installedAt\": 0,\n"), std::string::npos);
    // version comes last and is written as 1, not 7.
    EXPECT_NE(text.find("\n  \"version\": 1\n}"), std::string::npos);
    // Matches the version the file holds so the round trip compares equal.
    settings.version = 1;
    EXPECT_EQ(fileSettings(), settings);
}

TEST_F(SettingsStoreTest, FailedSaveIsLoggedAndReported) {
    fs::create_directories(folder.parent_path());
    // A regular file where the folder belongs makes the save fail.
    writeFile(folder, "a file where the folder belongs");
    EXPECT_FALSE(store->save(AppSettings()));
    auto lines = logLines();
    // A failed save logs one error line, with its detail in brackets.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(startsWith(lines[0], stamp + "ERROR Could not save settings.json. (")) << lines[0];
}

TEST(SettingsStore, FindsUnknownShortcutAndThemeNames) {
    struct Case {
        const char* bytes;
        bool unknown;
    };
    // Only string values of shortcut and theme are checked, and case counts: none and light are
    // known, while None, Light and sepia are not. Numbers, other keys, a top-level array and text
    // that is not JSON all give false.
    const Case cases[] = {
        {R"({"shortcut":"none","theme":"light"})", false},
        {R"({"shortcut":"None"})", true},
        {R"({"theme":"Light"})", true},
        {R"({"shortcut":"none","theme":"sepia"})", true},
        {R"({"shortcut":3,"theme":4})", false},
        {R"({"cursorExit":"wiggle"})", false},
        {R"(["shortcut"])", false},
        {"not json", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsStore::hasUnknownNames(c.bytes), c.unknown) << c.bytes;
}

} // namespace
