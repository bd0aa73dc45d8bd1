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

namespace quorvel {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-lid-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        folder = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
};

/// A FileLog in a temporary folder, with its lines read back as "LEVEL message".
class TestLog {
public:
    TestLog()
        : log(std::make_shared<FileLog>(folder.path(), "test.log", FileLog::defaultMaxBytes,
                                        Calendar("UTC", "en_US"), [] { return Date{}; })) {}

    std::shared_ptr<FileLog> shared() const { return log; }

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::ifstream file(log->fileURL());
        std::string line;
        // Every line begins with the fixed time stamp "2001-01-01 00:00:00.000 Z ".
        while (std::getline(file, line))
            result.push_back(line.substr(std::string("2001-01-01 00:00:00.000 Z ").size()));
        return result;
    }

private:
    TemporaryFolder folder;
    std::shared_ptr<FileLog> log;
};

} // namespace quorvel
