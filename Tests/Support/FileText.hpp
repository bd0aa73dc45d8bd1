#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

/// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

/// A log file's lines as "LEVEL message": the date, the time and the zone (the first three
/// blank-separated fields) cut off. A line with fewer fields stays whole.
inline std::vector<std::string> logMessages(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::vector<std::string> result;
    for (std::string line; std::getline(stream, line);) {
        std::size_t cut = 0;
        for (int field = 0; field < 3 && cut != std::string::npos; ++field)
            cut = line.find(' ', cut + (field == 0 ? 0 : 1));
        result.push_back(cut == std::string::npos ? line : line.substr(cut + 1));
    }
    return result;
}

} // namespace testsupport
