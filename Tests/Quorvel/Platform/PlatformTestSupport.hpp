#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel::platformtest {

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-platform-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::filesystem::path path;
};

/// A log in its own temporary folder, whose lines tests read back without their dates.
class TestLog {
public:
    TestLog()
        : log(std::make_shared<FileLog>(folder.path, FileLog::defaultFileName, FileLog::defaultMaxBytes,
                                        Calendar("UTC", "en_US"), [] { return Date{0}; })) {}

    /// "LEVEL message" for each line written so far.
    std::vector<std::string> lines() const {
        std::ifstream file(log->fileURL());
        std::vector<std::string> result;
        std::string line;
        while (std::getline(file, line)) {
            // The date takes the first three blank-separated fields.
            std::size_t cut = 0;
            for (int field = 0; field < 3 && cut != std::string::npos; ++field)
                cut = line.find(' ', cut + (field == 0 ? 0 : 1));
            result.push_back(cut == std::string::npos ? line : line.substr(cut + 1));
        }
        return result;
    }

    TemporaryFolder folder;
    std::shared_ptr<FileLog> log;
};

} // namespace quorvel::platformtest
