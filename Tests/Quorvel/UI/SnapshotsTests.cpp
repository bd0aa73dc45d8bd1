#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/UI/Snapshots.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

const std::string program = "/Applications/Quorvel.app/Contents/MacOS/Quorvel";

TEST(Snapshots, FolderIsNamedByTheLastSwitchInItsExactCase) {
    const fs::path here = fs::current_path();
    struct Case {
        std::vector<std::string> arguments;
        std::optional<fs::path> folder;
    };
    const std::vector<Case> cases{
        {{program}, std::nullopt},
        {{program, "--snapshots=/tmp/shots"}, "/tmp/shots"},
        {{program, "--snapshots=/tmp/shots/"}, "/tmp/shots"},
        {{program, "--snapshots=/tmp/a", "--snapshots=/tmp/b"}, "/tmp/b"},
        {{program, "--snapshots=/tmp/a", "--orb-bench=30"}, "/tmp/a"},
        // Relative to the working directory, and an empty rest names the working directory itself.
        {{program, "--snapshots=shots"}, here / "shots"},
        {{program, "--snapshots="}, here},
        // The rest may name anything: a file is still taken as the folder.
        {{program, "--snapshots=/etc/hostname"}, "/etc/hostname"},
        {{program, "--Snapshots=/tmp/shots"}, std::nullopt},
        {{program, "--snapshots"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Snapshots::folder(c.arguments), c.folder) << c.arguments.back();
}

} // namespace
