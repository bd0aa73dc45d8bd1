#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QuorvelCore/Support/FileLog.hpp"
#include "Tests/Support/FileText.hpp"
#include "Tests/Support/TemporaryFolder.hpp"

namespace quorvel::fixtures {

/// A log in a fresh temporary folder whose lines read back as "LEVEL message", without the date.
class LogCapture {
public:
    LogCapture()
        : log(std::make_shared<FileLog>(folder.path, FileLog::defaultFileName, FileLog::defaultMaxBytes,
                                        Calendar("UTC", "en_US"), [] { return Date{}; })) {}
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const { return testsupport::logMessages(log->fileURL()); }

    testsupport::TemporaryFolder folder;
    std::shared_ptr<FileLog> log;
};

} // namespace quorvel::fixtures
