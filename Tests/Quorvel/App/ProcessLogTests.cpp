/*
 * Checks the process log: its folder comes from the current simulated Mac (none when no Mac is
 * current) and holds quorvel.log; unexpected errors are formatted as type, reason and stack; and
 * reports of unexpected errors, including one that escapes a thread, land in that same file. Tests
 * that set a current Mac clear it again so later tests do not see it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "MacSim/SimMac.hpp"
#include "Quorvel/App/ProcessLog.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

TEST(ProcessLog, TheLogLivesInTheOwnersLibraryOfTheCurrentMac) {
    macsim::SimMac::setCurrent(nullptr);
    // With no current Mac there is no owner's Library, so the folder is empty.
    EXPECT_EQ(ProcessLog::folder(), std::nullopt);
    auto mac = macsim::SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    macsim::SimMac::setCurrent(mac);
    EXPECT_EQ(ProcessLog::folder(), mac->hostPath("/Users/owner/Library/Logs/Quorvel"));
    auto log = ProcessLog::make(*ProcessLog::folder());
    EXPECT_EQ(log->fileURL(), mac->hostPath("/Users/owner/Library/Logs/Quorvel/quorvel.log"));
    macsim::SimMac::setCurrent(nullptr);
}

TEST(ProcessLog, UnexpectedErrorTextNamesTheErrorItsReasonAndTheStack) {
    // Worked example: type and reason joined by ": ", then each frame after its own line feed,
    // giving "…disk full\nframe 0\nframe 1".
    EXPECT_EQ(ProcessLog::unexpectedErrorText("std::runtime_error", "disk full", {"frame 0", "frame 1"}),
              "Unexpected error: std::runtime_error: disk full\nframe 0\nframe 1");
    // A missing reason reads "no reason", and an empty stack still leaves the line feed after the
    // first line.
    EXPECT_EQ(ProcessLog::unexpectedErrorText("Custom", std::nullopt, {}),
              "Unexpected error: Custom: no reason\n");
}

TEST(ProcessLog, AnUnexpectedErrorIsWrittenThroughALogOfItsOwn) {
    auto mac = macsim::SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    macsim::SimMac::setCurrent(mac);
    // A separate log on the same folder; the reports below go through their own log yet are read
    // back from this file.
    auto shared = ProcessLog::make(*ProcessLog::folder());
    shared->info("Quorvel started.");

    ProcessLog::reportUnexpectedError(std::make_exception_ptr(std::runtime_error("disk full")));
    // A non-class exception is named by its type, "int", with no reason.
    ProcessLog::reportUnexpectedError(std::make_exception_ptr(42));
    // A null exception pointer writes nothing.
    ProcessLog::reportUnexpectedError(nullptr);

    // Each error is one entry of one line: the line feeds before its call stack are written escaped.
    const std::string text = simtest::readFile(shared->fileURL());
    EXPECT_NE(text.find(" INFO Quorvel started.\n"), std::string::npos);
    EXPECT_NE(text.find(" ERROR Unexpected error: std::runtime_error: disk full\\n"), std::string::npos);
    EXPECT_NE(text.find(" ERROR Unexpected error: int: no reason\\n"), std::string::npos);
    // Three line feeds: the info entry and two error entries; the escaped "\n" inside entries does
    // not count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text; // nothing for no error
    macsim::SimMac::setCurrent(nullptr);
}

TEST(ProcessLogDeathTest, AnErrorNobodyCatchesIsLoggedBeforeTheProcessEnds) {
    // The death statement runs in a child that opens the same sandbox by path, so the parent can
    // read the log once the child has ended; the empty pattern accepts any output.
    GTEST_FLAG_SET(death_test_style, "fast"); // the child writes into this test's sandbox
    auto mac = macsim::SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    const fs::path sandbox = mac->sandbox().root();
    EXPECT_DEATH(
        {
            macsim::SimMac::setCurrent(macsim::SimMac::open(sandbox));
            ProcessLog::installUnexpectedErrorHandler();
            std::thread([] { throw std::runtime_error("the disk went away"); }).join();
        },
        "");
    const std::string text =
        simtest::readFile(mac->hostPath("/Users/owner/Library/Logs/Quorvel/quorvel.log"));
    EXPECT_NE(text.find(" ERROR Unexpected error: std::runtime_error: the disk went away\\n"),
              std::string::npos)
        << text;
}

} // namespace
