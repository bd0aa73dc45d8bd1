/*
 * Gives Lid tests a FileLog in a temporary folder that lives as long as the TestLog. It uses UTC
 * formatting and a clock fixed at Date{}, and reads entries back as lines.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuorvelCore/Support/FileLog.hpp"
#include "Tests/Support/FileText.hpp"
#include "Tests/Support/TemporaryFolder.hpp"

namespace quorvel {

using testsupport::TemporaryFolder;

/// A FileLog in a temporary folder, with its lines read back as "LEVEL message".
class TestLog {
public:
    TestLog()
        : log(std::make_shared<FileLog>(folder.path, "test.log", FileLog::defaultMaxBytes,
                                        Calendar("UTC", "en_US"), [] { return Date{}; })) {}

    std::shared_ptr<FileLog> shared() const { return log; }

    std::vector<std::string> lines() const { return testsupport::logMessages(log->fileURL()); }

private:
    // Declared before log, so the folder exists when the constructor passes its path to FileLog.
    TemporaryFolder folder;
    std::shared_ptr<FileLog> log;
};

} // namespace quorvel
