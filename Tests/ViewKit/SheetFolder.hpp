#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "Tests/Support/TemporaryFolder.hpp"

namespace viewkit {

/// Where tests put the pictures they draw: the folder named by QUORVEL_SHEETS, else a temporary one.
class SheetFolder {
public:
    SheetFolder() {
        const char* named = std::getenv("QUORVEL_SHEETS");
        if (named != nullptr && *named != '\0') {
            path = named;
            std::filesystem::create_directories(path);
        } else {
            temporary.emplace();
            path = temporary->path;
        }
    }

    std::filesystem::path path;

private:
    std::optional<testsupport::TemporaryFolder> temporary;
};

} // namespace viewkit
