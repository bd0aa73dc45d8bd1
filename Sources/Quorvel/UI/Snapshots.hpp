#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/SimApplicationObject.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

class AppModel;

/// The snapshot tool mode: every screen of the interface drawn to image files in a folder.
struct Snapshots {
    static constexpr const char* flag = "--snapshots=";

    /// The folder named after "--snapshots=" by the last argument that begins with it (exactly, in
    /// this letter case), taken as a directory; relative to the working directory unless absolute.
    /// None without such an argument.
    static std::optional<std::filesystem::path> folder(const std::vector<std::string>& arguments);

    /// Creates the folder with its parents, activates the application, draws the screens into it and
    /// logs how many images it wrote. It neither starts nor stops the model, and leaves terminating
    /// to its caller. This build has no interface to draw yet, so it writes no image.
    static void run(AppModel& model, const std::filesystem::path& folder, FileLog& log,
                    macsim::SimApplicationObject& application);
};

} // namespace quorvel
