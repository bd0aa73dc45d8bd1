#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MacSim/KeptFile.hpp"
#include "MacSim/SimBundle.hpp"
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

/// Quorvel's bundle in Applications, with these text entries in its Info.plist.
inline macsim::SimBundle applicationBundle(const std::map<std::string, std::string>& entries) {
    std::vector<std::pair<std::string, macsim::PropertyList>> info;
    for (const auto& [key, value] : entries)
        info.emplace_back(key, macsim::PropertyList::text(value));
    return {"/Applications/Quorvel.app", "example.quorvel.Quorvel",
            macsim::PropertyList::dict(std::move(info))};
}

/// What a store of the Mac told of its file, problems and recoveries in one list.
struct StoreLog {
    std::vector<std::string> lines;

    macsim::StoreReports reports() {
        return {[this](const std::string& problem) { lines.push_back("problem: " + problem); },
                [this](const std::string& message) { lines.push_back("recovery: " + message); }};
    }
};

} // namespace simtest
