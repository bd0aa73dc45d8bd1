#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace testsupport {

/// A fresh folder under the system's temporary folder, removed with everything in it. Its name starts
/// with `prefix`, so that what a test, a benchmark or a fuzz target left behind tells whose it was.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string_view prefix = "quorvel-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        // A test without its folder would write somewhere else: stop it here.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::filesystem::path path;
};

} // namespace testsupport
