#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "Tests/Support/FileText.hpp"
#include "Tests/Support/Patience.hpp"
#include "Tests/Support/TemporaryFolder.hpp"

namespace simtest {

using testsupport::eventually;
using testsupport::patience;
using testsupport::readFile;
using testsupport::readyWithin;
using testsupport::reaped;
using testsupport::TemporaryFolder;

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

} // namespace simtest
