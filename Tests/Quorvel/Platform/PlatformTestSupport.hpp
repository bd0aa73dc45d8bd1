#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QuorvelCore/Support/FileLog.hpp"
#include "Tests/Support/FileText.hpp"
#include "Tests/Support/TemporaryFolder.hpp"

namespace quorvel::platformtest {

using testsupport::TemporaryFolder;

/// A log in its own temporary folder, whose lines tests read back without their dates.
class TestLog {
public:
    TestLog()
        : log(std::make_shared<FileLog>(folder.path, FileLog::defaultFileName, FileLog::defaultMaxBytes,
                                        Calendar("UTC", "en_US"), [] { return Date{0}; })) {}

    /// "LEVEL message" for each line written so far.
    std::vector<std::string> lines() const { return testsupport::logMessages(log->fileURL()); }

    TemporaryFolder folder;
    std::shared_ptr<FileLog> log;
};

} // namespace quorvel::platformtest
