/*
 * Tests LidEndStore, which keeps the last lid-mode end as lid-last-end.json inside a given folder.
 * They cover the exact bytes written and the file's mode, reads that tolerate key order and extra
 * keys, deletion with a warning of records that cannot be parsed, and refusal to read or replace
 * entries that are not regular files. They also cover removal of leftover temporary copies and the
 * log lines for each failed save. StoreRig gives every case a fresh temporary folder and log.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "QuorvelCore/Lid/LidEndStore.hpp"
#include "Tests/QuorvelCore/Lid/LidTestSupport.hpp"
#include "Tests/Support/FileText.hpp"
#include "Tests/Support/HeldFile.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

// The store is declared after folder and log, so it is built with both ready.
struct StoreRig {
    TemporaryFolder folder;
    TestLog log;
    LidEndStore store{folder.path, log.shared()};

    fs::path file() const { return folder.path / "lid-last-end.json"; }
    std::string contents() const {
        std::ifstream input(file(), std::ios::binary);
        std::ostringstream bytes;
        bytes << input.rdbuf();
        return bytes.str();
    }
    void write(const std::string& bytes) const { std::ofstream(file(), std::ios::binary) << bytes; }
    // Lists the folder's entries, so tests can prove no temporary copy was left behind.
    std::set<std::string> names() const {
        std::set<std::string> result;
        for (const auto& entry : fs::directory_iterator(folder.path))
            result.insert(entry.path().filename().string());
        return result;
    }
};

// Keys are sorted alphabetically with no spaces. 731000000.25 keeps its fraction, while 731000000
// is written without a decimal point.
TEST(LidEndStore, WritesOneFlatCompactObjectWithSortedKeys) {
    struct Case {
        LidEndRecord record;
        std::string bytes;
    };
    const Case cases[] = {
        {{{LidEnd::Reason::battery, Date{731000000.25}, true, 20}, false},
         R"({"at":731000000.25,"batteryLevel":20,"reason":"battery","shown":false,"sleepBackOn":true})"},
        // No level: no key at all, never null. A whole-number date is written as an integer.
        {{{LidEnd::Reason::changedOutside, Date{731000000}, false, std::nullopt}, true},
         R"({"at":731000000,"reason":"changedOutside","shown":true,"sleepBackOn":false})"},
    };
    for (const auto& c : cases) {
        StoreRig rig;
        ASSERT_TRUE(rig.store.save(c.record));
        EXPECT_EQ(rig.contents(), c.bytes);
        EXPECT_EQ(rig.store.load(), c.record);
        // Only the owner may read or write the file (mode 0600).
        EXPECT_EQ(fs::status(rig.file()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        // The temporary file was renamed, not left beside it.
        EXPECT_EQ(rig.names(), std::set<std::string>{"lid-last-end.json"});
        EXPECT_EQ(rig.log.lines(), std::vector<std::string>{});
    }
}

// The two missing folders are created on the first save, and the second save replaces the first
// record.
TEST(LidEndStore, SaveReplacesTheFileAndCreatesMissingFolders) {
    TemporaryFolder folder;
    TestLog log;
    LidEndStore store(folder.path / "Application Support" / "Quorvel", log.shared());
    LidEndRecord first{{LidEnd::Reason::timer, Date{1}, true, std::nullopt}, false};
    LidEndRecord second{{LidEnd::Reason::heat, Date{2.5}, true, std::nullopt}, true};
    ASSERT_TRUE(store.save(first));
    ASSERT_TRUE(store.save(second));
    EXPECT_EQ(store.load(), second);
    EXPECT_EQ(store.fileURL(), folder.path / "Application Support" / "Quorvel" / "lid-last-end.json");
}

// Missing shown reads as false, and a null batteryLevel reads as no level. Whitespace-formatted
// input is accepted too.
TEST(LidEndStore, ReadsKeysInAnyOrderAndToleratesWhatItMayOmit) {
    struct Case {
        const char* bytes;
        LidEndRecord record;
    };
    const Case cases[] = {
        {R"({"sleepBackOn":true,"shown":true,"reason":"heat","at":5})",
         {{LidEnd::Reason::heat, Date{5}, true, std::nullopt}, true}},
        // Unknown keys are ignored; a null level is no level; a missing "shown" is false.
        {R"({"reason":"battery","future":[1,{"x":2}],"at":-12.5,"sleepBackOn":false,"batteryLevel":null})",
         {{LidEnd::Reason::battery, Date{-12.5}, false, std::nullopt}, false}},
        {"{\n  \"at\" : 731000000.125,\n  \"batteryLevel\" : 15,\n  \"reason\" : \"battery\",\n  "
         "\"sleepBackOn\" : "
         "true\n}\n",
         {{LidEnd::Reason::battery, Date{731000000.125}, true, 15}, false}},
    };
    for (const auto& c : cases) {
        StoreRig rig;
        rig.write(c.bytes);
        EXPECT_EQ(rig.store.load(), c.record) << c.bytes;
        EXPECT_TRUE(fs::exists(rig.file()));
        EXPECT_EQ(rig.log.lines(), std::vector<std::string>{});
    }
}

// Each entry lacks a required key, has a reason the store doesn't accept, or has a value of the
// wrong type or out of range. A null shown is rejected, although a missing one is allowed.
TEST(LidEndStore, AnUnreadableRecordIsDeletedWithAWarning) {
    const char* damaged[] = {
        "",
        "not json",
        R"({"at":1,"reason":"timer")",
        "[]",
        R"({"at":1,"sleepBackOn":true})",
        R"({"at":1,"reason":"Timer","sleepBackOn":true})",
        R"({"at":1,"reason":"owner","sleepBackOn":true})",
        R"({"at":"1","reason":"timer","sleepBackOn":true})",
        R"({"reason":"timer","sleepBackOn":true})",
        R"({"at":1,"reason":"timer"})",
        R"({"at":1,"reason":"timer","sleepBackOn":1})",
        R"({"at":1,"reason":"battery","sleepBackOn":true,"batteryLevel":20.5})",
        R"({"at":1,"reason":"battery","sleepBackOn":true,"batteryLevel":"20"})",
        R"({"at":1,"reason":"battery","sleepBackOn":true,"batteryLevel":18446744073709551615})",
        R"({"at":1,"reason":"timer","sleepBackOn":true,"shown":"yes"})",
        R"({"at":1,"reason":"timer","sleepBackOn":true,"shown":null})",
    };
    for (const char* bytes : damaged) {
        StoreRig rig;
        rig.write(bytes);
        EXPECT_EQ(rig.store.load(), std::nullopt) << bytes;
        // The unreadable file is deleted, so the next load finds nothing, and exactly one warning
        // is logged.
        EXPECT_FALSE(fs::exists(rig.file())) << bytes;
        EXPECT_EQ(rig.log.lines(),
                  std::vector<std::string>{"WARN The kept lid-mode end could not be read; it is deleted."})
            << bytes;
    }
}

// Only a record that is not there is missing: one that cannot be read is told and never written
// over, and once it is gone the next save writes.
TEST(LidEndStore, ARecordThatCannotBeReadIsLeftAsItIs) {
    // A directory or FIFO at the file's path is not a missing record. Load returns nothing and
    // logs the POSIX error, both saves fail, and the entry stays.
    struct Case {
        const char* name;
        void (*place)(const fs::path& file);
        fs::file_type type;
        std::string error;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& file) { fs::create_directories(file / "inside"); },
         fs::file_type::directory, "NSPOSIXErrorDomain 21: Is a directory"},
        // A rename would replace a pipe: only the store keeps it from doing so.
        {"a pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         fs::file_type::fifo, "NSPOSIXErrorDomain 22: Invalid argument"},
    };
    const LidEndRecord record{{LidEnd::Reason::timer, Date{1}, true, std::nullopt}, false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRig rig;
        c.place(rig.file());
        EXPECT_EQ(rig.store.load(), std::nullopt);
        EXPECT_FALSE(rig.store.save(record));
        EXPECT_FALSE(rig.store.save(std::nullopt));
        // symlink_status checks the entry itself rather than anything it might point to.
        EXPECT_EQ(fs::symlink_status(rig.file()).type(), c.type);
        EXPECT_EQ(
            rig.log.lines(),
            (std::vector<std::string>{
                "ERROR lid-last-end.json could not be read; it is left as it is. (" + c.error + ")",
                "WARN Could not save the kept lid-mode end.", "WARN Could not save the kept lid-mode end."}));
        fs::remove_all(rig.file());
        // With the blocking entry gone, a save succeeds again and loads back equal.
        EXPECT_TRUE(rig.store.save(record));
        EXPECT_EQ(rig.store.load(), record);
    }
    // A file where the folder should be: nothing to keep, and nothing could be written either.
    TemporaryFolder folder;
    TestLog log;
    std::ofstream(folder.path / "Quorvel") << "x";
    LidEndStore blocked(folder.path / "Quorvel", log.shared());
    EXPECT_EQ(blocked.load(), std::nullopt);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"ERROR lid-last-end.json could not be read; it is left as "
                                       "it is. (NSPOSIXErrorDomain 20: Not a directory)"});
}

TEST(LidEndStore, LoadRemovesWhatInterruptedSavesLeftAndNothingElse) {
    StoreRig rig;
    const LidEndRecord kept{{LidEnd::Reason::timer, Date{1}, true, std::nullopt}, false};
    ASSERT_TRUE(rig.store.save(kept));
    const std::string bytes = rig.contents();
    auto place = [&](const std::string& name, const std::string& text) {
        std::ofstream(rig.folder.path / name, std::ios::binary) << text;
    };
    // A save killed between writing and renaming leaves a whole temporary copy behind.
    const char* leftovers[] = {".lid-last-end.0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
                               ".lid-last-end.00000000-0000-0000-0000-000000000000"};
    const char* others[] = {".lid-last-end.0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
                            ".lid-last-end.0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F",
                            ".lid-last-end.0F1E2D3C4B5A-6978-8796-A5B4C3D2E1F0-",
                            ".lid-last-end.json",
                            "lid-last-end.0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
                            ".settings.json.a1B2c3",
                            "settings.json"};
    for (const char* name : leftovers)
        place(name, bytes);
    for (const char* name : others)
        place(name, "kept");
    // A leftover-shaped file that HeldFile holds open is kept rather than removed.
    const std::string busyName = ".lid-last-end.11111111-2222-3333-4444-555555555555";
    place(busyName, bytes);
    testsupport::HeldFile busy(rig.folder.path / busyName);
    ASSERT_TRUE(busy.held());

    EXPECT_EQ(rig.store.load(), kept);
    std::set<std::string> expected(std::begin(others), std::end(others));
    expected.insert({"lid-last-end.json", busyName});
    EXPECT_EQ(rig.names(), expected);
    for (const char* name : others)
        EXPECT_EQ(testsupport::readFile(rig.folder.path / name), "kept") << name;
    // The real record's bytes are untouched by the cleanup.
    EXPECT_EQ(rig.contents(), bytes);
    EXPECT_EQ(rig.log.lines(), std::vector<std::string>{});
}

// A missing file is the normal empty case, so it returns no record and logs nothing.
TEST(LidEndStore, AMissingFileIsNoRecordWithoutALogLine) {
    StoreRig rig;
    EXPECT_EQ(rig.store.load(), std::nullopt);
    EXPECT_EQ(rig.log.lines(), std::vector<std::string>{});
}

// Saving no record deletes the file. It succeeds when there is nothing to delete and fails, with a
// warning, when a folder stands there.
TEST(LidEndStore, SavingNoneDeletesTheFileAndReportsAFailedDelete) {
    StoreRig rig;
    EXPECT_TRUE(rig.store.save(std::nullopt)); // nothing to delete
    ASSERT_TRUE(rig.store.save(LidEndRecord{{LidEnd::Reason::timer, Date{1}, true, std::nullopt}, false}));
    EXPECT_TRUE(rig.store.save(std::nullopt));
    EXPECT_FALSE(fs::exists(rig.file()));

    // Something that cannot be deleted stands where the file goes: the record is not gone.
    fs::create_directories(rig.file() / "inside");
    EXPECT_FALSE(rig.store.save(std::nullopt));
    EXPECT_EQ(rig.log.lines(), std::vector<std::string>{"WARN Could not save the kept lid-mode end."});
}

// Renaming onto a directory fails, and the temporary copy is removed, leaving only the directory's
// name.
TEST(LidEndStore, AFailedRenameRemovesTheTemporaryFile) {
    StoreRig rig;
    fs::create_directories(rig.file() / "inside");
    EXPECT_FALSE(rig.store.save(LidEndRecord{{LidEnd::Reason::timer, Date{1}, true, std::nullopt}, false}));
    EXPECT_EQ(rig.names(), std::set<std::string>{"lid-last-end.json"});
    EXPECT_EQ(rig.log.lines(), std::vector<std::string>{"WARN Could not save the kept lid-mode end."});
}

// A file where a parent folder should be keeps the folder from being made, so the save fails with
// a warning.
TEST(LidEndStore, AFolderThatCannotBeMadeFailsTheSave) {
    TemporaryFolder folder;
    TestLog log;
    std::ofstream(folder.path / "blocked") << "a file, not a folder";
    LidEndStore store(folder.path / "blocked" / "Quorvel", log.shared());
    EXPECT_FALSE(store.save(LidEndRecord{{LidEnd::Reason::timer, Date{1}, true, std::nullopt}, false}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"WARN Could not save the kept lid-mode end."});
}

} // namespace
