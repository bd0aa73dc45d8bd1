/*
 * Exercises FileLog, which appends one time-stamped line per message to a file. It creates the
 * folder when needed, moves the file to a single backup once it reaches a size limit, and writes
 * to standard error when the file cannot be written. Most tests build a log with makeLog, which
 * uses a fixed clock, then read the file back and compare its whole contents. Fallbacks are
 * checked by capturing standard error. The last test writes from several threads and checks that
 * lines stay whole and in stamp order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "QuorvelCore/Support/FileLog.hpp"
#include "Tests/Support/FileText.hpp"
#include "Tests/Support/TemporaryFolder.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

using testsupport::readFile;
using testsupport::TemporaryFolder;

// 2025-03-07 13:05:09.1204 UTC
const Date fixedTime = Date::fromUnix(1741352709.1204);

// The injected clock always returns fixedTime, so every line carries the same stamp. Paris is one
// hour ahead of UTC in March, so lines read 14:05 rather than 13:05, and the fraction .1204 is cut
// to .120.
FileLog makeLog(const fs::path& folder, std::int64_t maxBytes = FileLog::defaultMaxBytes,
                const char* zone = "Europe/Paris") {
    return FileLog(folder, FileLog::defaultFileName, maxBytes, Calendar(zone, "en_US"),
                   [] { return fixedTime; });
}

TEST(FileLog, WritesDatedLinesAtEachLevelCreatingTheFolder) {
    TemporaryFolder temp;
    // Both folder levels are missing and must be created by the first write.
    auto log = makeLog(temp.path / "Logs" / "Quorvel");
    log.info("Started.");
    log.warn("Careful.");
    log.error("Could not save.");
    // An error is added after the message in parentheses, as domain, code and description.
    log.error("Could not save.", PlatformError{"NSCocoaErrorDomain", 513, "You don’t have permission."});

    EXPECT_EQ(readFile(temp.path / "Logs/Quorvel/quorvel.log"),
              "2025-03-07 14:05:09.120 +01:00 INFO Started.\n"
              "2025-03-07 14:05:09.120 +01:00 WARN Careful.\n"
              "2025-03-07 14:05:09.120 +01:00 ERROR Could not save.\n"
              "2025-03-07 14:05:09.120 +01:00 ERROR Could not save. (NSCocoaErrorDomain 513: You don’t have "
              "permission.)\n");
}

TEST(FileLog, WritesZAtOffsetZeroAndKeepsBlanks) {
    TemporaryFolder temp;
    auto log = makeLog(temp.path, FileLog::defaultMaxBytes, "UTC");
    // Spaces are kept exactly. One space separates the level from the message, so a leading space
    // shows as two.
    log.info(" line one  line two ");
    EXPECT_EQ(readFile(temp.path / "quorvel.log"), "2025-03-07 13:05:09.120 Z INFO  line one  line two \n");
}

TEST(FileLog, EveryMessageStaysOneLineWithItsControlCharactersEscaped) {
    struct Case {
        std::string message;
        std::string written;
    };
    // Bytes 0x00 to 0x1F and 0x7F are escaped: \n, \r and \t by name, all others as \x with two
    // lowercase hex digits. Bytes from 0x80 on pass through untouched, even when they are not
    // valid UTF-8.
    const Case cases[] = {
        // Text without control characters keeps its exact bytes: UTF-8, backslashes, even bytes that
        // are no UTF-8.
        {"Snapshots: 50 images written to /tmp/shots.", "Snapshots: 50 images written to /tmp/shots."},
        {"Quorvel \u2014 “Active” · 😀", "Quorvel \u2014 “Active” · 😀"},
        {"a\\nb \\x1b", "a\\nb \\x1b"},
        {"\xff\xfe", "\xff\xfe"},
        {"", ""},
        // Line breaks, tabs and the other C0 controls and DEL.
        {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\r\\nb"},
        {"\tindented\t", "\\tindented\\t"},
        {"\n", "\\n"},
        {"bell\a escape\x1b[31m", "bell\\x07 escape\\x1b[31m"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        // Characters beyond ASCII are left alone, C1 controls included.
        {"next\xc2\x85line\u2028", "next\xc2\x85line\u2028"},
    };
    for (const auto& c : cases) {
        // A fresh folder and log per case, so one case's lines never mix with another's.
        TemporaryFolder temp;
        auto log = makeLog(temp.path, FileLog::defaultMaxBytes, "UTC");
        log.info(c.message);
        EXPECT_EQ(readFile(temp.path / "quorvel.log"), "2025-03-07 13:05:09.120 Z INFO " + c.written + "\n")
            << c.message;
    }

    // An error's description is part of the message.
    TemporaryFolder temp;
    auto log = makeLog(temp.path, FileLog::defaultMaxBytes, "UTC");
    // The error's description goes through the same escaping as the message.
    log.error("Could not save.", PlatformError{"NSCocoaErrorDomain", 4, "two\nlines"});
    EXPECT_EQ(readFile(temp.path / "quorvel.log"),
              "2025-03-07 13:05:09.120 Z ERROR Could not save. (NSCocoaErrorDomain 4: two\\nlines)\n");
}

TEST(FileLog, NamesItsBackupAfterTheFileName) {
    struct Case {
        const char* name;
        const char* backup;
    };
    // backupName puts ".1" before the last extension, so "a.b.log" gives "a.b.1.log". A name with
    // no dot gets ".1." appended.
    for (const auto& c :
         {Case{"quorvel.log", "quorvel.1.log"}, Case{"a.b.log", "a.b.1.log"}, Case{"x", "x.1."}})
        EXPECT_EQ(FileLog::backupName(c.name), c.backup) << c.name;

    // Only the paths are checked, and they are the folder joined with the file name and with the
    // backup name.
    FileLog log("/var/log/q", "quorvel.log", 10);
    EXPECT_EQ(log.fileURL(), fs::path("/var/log/q/quorvel.log"));
    EXPECT_EQ(log.backupURL(), fs::path("/var/log/q/quorvel.1.log"));
}

TEST(FileLog, RotatesOnceTheFileReachesItsLimit) {
    TemporaryFolder temp;
    const std::string line = "2025-03-07 14:05:09.120 +01:00 INFO x\n";
    // The limit is two lines' worth of bytes, so the file's size can be steered to just below, at
    // or above it.
    const auto limit = static_cast<std::int64_t>(line.size() * 2);
    auto log = makeLog(temp.path, limit);

    // One byte short of the limit: no rotation, and the file passes the limit by one line.
    std::ofstream(temp.path / "quorvel.log") << std::string(limit - 1, '.');
    // Size is checked before writing. limit - 1 is below the limit, so the line is appended and
    // the file grows past the limit.
    log.info("x");
    EXPECT_FALSE(fs::exists(temp.path / "quorvel.1.log"));
    EXPECT_EQ(fs::file_size(temp.path / "quorvel.log"), limit - 1 + line.size());

    // At or above the limit: moved to the backup (no earlier backup is fine), the line starts afresh.
    log.info("x");
    // The file was over the limit, so it became the backup and this line starts a new file.
    EXPECT_EQ(readFile(temp.path / "quorvel.log"), line);
    EXPECT_EQ(readFile(temp.path / "quorvel.1.log"), std::string(limit - 1, '.') + line);

    // Exactly the limit: rotated again, and the old backup is discarded.
    log.info("x");
    // The file held one line, which is below the limit, so a second line was appended. It now
    // holds exactly limit bytes.
    EXPECT_EQ(fs::file_size(temp.path / "quorvel.log"), static_cast<std::uintmax_t>(limit));
    // A size equal to the limit also rotates, so the comparison is greater-or-equal. The backup
    // now holds the two lines and the older backup is gone.
    log.info("x");
    EXPECT_EQ(readFile(temp.path / "quorvel.log"), line);
    EXPECT_EQ(readFile(temp.path / "quorvel.1.log"), line + line);
    // Only the log and one backup exist in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path), fs::directory_iterator()), 2);
}

// The limit of 8 makes the prefilled 8-byte file rotate on the next write, and the blocking folder
// makes that rotation fail.
TEST(FileLog, FailedRotationFallsBackAndIsTriedAgainByTheNextLine) {
    TemporaryFolder temp;
    auto log = makeLog(temp.path, 8);
    const std::string full(8, '.');
    std::ofstream(temp.path / "quorvel.log") << full;
    // A non-empty folder in the backup's place can be neither removed nor replaced by the move.
    fs::create_directories(temp.path / "quorvel.1.log" / "blocker");

    // Captures standard error so the fallback text can be inspected.
    testing::internal::CaptureStderr();
    log.warn("lost");
    std::string output = testing::internal::GetCapturedStderr();
    // rfind at position 0 checks the prefix. Searching again from 1 shows the prefix appears only
    // once, so one lost line gives one notice.
    EXPECT_EQ(output.rfind("Quorvel could not write its log (", 0), 0u) << output;
    EXPECT_EQ(output.find("Quorvel could not write its log (", 1), std::string::npos) << output;
    // The failure's reason sits between the parentheses, followed by the full formatted line.
    EXPECT_NE(output.find("): 2025-03-07 14:05:09.120 +01:00 WARN lost\n"), std::string::npos) << output;
    // The line is not appended to the full file.
    EXPECT_EQ(readFile(temp.path / "quorvel.log"), full);

    // With the blocker gone, the next write's rotation succeeds: the full file becomes the backup
    // and the new line starts a new file.
    fs::remove_all(temp.path / "quorvel.1.log");
    log.info("next");
    EXPECT_EQ(readFile(temp.path / "quorvel.1.log"), full);
    EXPECT_EQ(readFile(temp.path / "quorvel.log"), "2025-03-07 14:05:09.120 +01:00 INFO next\n");
}

TEST(FileLog, RecreatesADeletedLog) {
    TemporaryFolder temp;
    auto log = makeLog(temp.path);
    log.info("first");
    // Deleting the file between writes makes the next write create it again, holding only the
    // later line.
    fs::remove(temp.path / "quorvel.log");
    log.info("second");
    EXPECT_EQ(readFile(temp.path / "quorvel.log"), "2025-03-07 14:05:09.120 +01:00 INFO second\n");
}

TEST(FileLog, RecreatesARemovedFolderAndFallsBackWhenItCannotBeMade) {
    TemporaryFolder temp;
    auto log = makeLog(temp.path / "Logs" / "Quorvel");
    log.info("first");
    // Both folder levels are removed, and the next write makes them again.
    fs::remove_all(temp.path / "Logs");
    log.info("second");
    EXPECT_EQ(readFile(temp.path / "Logs/Quorvel/quorvel.log"),
              "2025-03-07 14:05:09.120 +01:00 INFO second\n");

    // A file where the folder was: the folder cannot be made, the line goes to standard error, and
    // every later line tries again.
    fs::remove_all(temp.path / "Logs");
    // A regular file now sits where the first folder level must go, so the folders cannot be made.
    std::ofstream(temp.path / "Logs") << "in the way";
    // Both writes fall back, which shows the failure is not remembered: each line tries again.
    for (const char* message : {"lost", "lost again"}) {
        testing::internal::CaptureStderr();
        log.warn(message);
        std::string output = testing::internal::GetCapturedStderr();
        EXPECT_EQ(output.rfind("Quorvel could not write its log (", 0), 0u) << output;
        EXPECT_NE(output.find(std::string("): 2025-03-07 14:05:09.120 +01:00 WARN ") + message + "\n"),
                  std::string::npos)
            << output;
    }
    // Once the file in the way is removed, the next line creates both folders and the log.
    fs::remove(temp.path / "Logs");
    log.info("back");
    EXPECT_EQ(readFile(temp.path / "Logs/Quorvel/quorvel.log"), "2025-03-07 14:05:09.120 +01:00 INFO back\n");
}

TEST(FileLog, FallsBackToStandardErrorWhenTheFileCannotBeWritten) {
    TemporaryFolder temp;
    // A folder where the log file should be: opening it for writing fails.
    fs::create_directories(temp.path / "quorvel.log");
    auto log = makeLog(temp.path);
    testing::internal::CaptureStderr();
    log.warn("lost");
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.rfind("Quorvel could not write its log (", 0), 0u) << output;
    EXPECT_NE(output.find("): 2025-03-07 14:05:09.120 +01:00 WARN lost\n"), std::string::npos) << output;
}

TEST(FileLog, ThreadsLoggingAtOnceLeaveOnlyWholeLines) {
    TemporaryFolder temp;
    // No clock is passed here, so each line gets its own stamp and the stamp-order check below has
    // real times to compare.
    FileLog log(temp.path, FileLog::defaultFileName, FileLog::defaultMaxBytes, Calendar("UTC", "en_US"));
    const int threads = 8;
    const int linesEach = 200;
    {
        // Each jthread joins when the vector is destroyed at the end of the block, so all writing
        // has finished before the file is read.
        std::vector<std::jthread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&log, t] {
                for (int i = 0; i < linesEach; ++i)
                    log.info("writer " + std::to_string(t) + " line " + std::to_string(i) +
                             std::string(40, 'x'));
            });
        }
    }
    std::istringstream contents(readFile(temp.path / "quorvel.log"));
    // One whole line is a stamp, Z, the level, a writer number, a line number and forty x. Any
    // interleaving of two writes breaks the match.
    const std::regex whole(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} Z INFO writer \d line \d+x{40})");
    int count = 0;
    std::string previousStamp;
    for (std::string line; std::getline(contents, line); ++count) {
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
        // The first 23 characters are "yyyy-MM-dd HH:mm:ss.SSS". At a fixed width like this,
        // comparing the text orders them like times.
        std::string stamp = line.substr(0, 23);
        EXPECT_LE(previousStamp, stamp); // time-stamp order
        previousStamp = stamp;
    }
    // 8 threads × 200 lines = 1600, so no line was lost.
    EXPECT_EQ(count, threads * linesEach);
}

} // namespace
