#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel::fixtures {

/// A log in a fresh temporary folder whose lines read back as "LEVEL message", without the date.
class LogCapture {
public:
    LogCapture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-app-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        log = std::make_shared<FileLog>(folder, FileLog::defaultFileName, FileLog::defaultMaxBytes,
                                        Calendar("UTC", "en_US"), [] { return Date{}; });
    }
    ~LogCapture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::ifstream file(log->fileURL());
        for (std::string line; std::getline(file, line);) {
            // The date, the time and the zone come first: "2001-01-01 00:00:00.000 Z".
            std::size_t position = 0;
            for (int field = 0; field < 3 && position != std::string::npos; ++field) {
                position = line.find(' ', position);
                if (position != std::string::npos)
                    ++position;
            }
            result.push_back(position == std::string::npos ? line : line.substr(position));
        }
        return result;
    }

    std::filesystem::path folder;
    std::shared_ptr<FileLog> log;
};

} // namespace quorvel::fixtures
