#include "Quorvel/UI/Snapshots.hpp"

#include <cerrno>
#include <string_view>

namespace quorvel {

namespace fs = std::filesystem;

std::optional<fs::path> Snapshots::folder(const std::vector<std::string>& arguments) {
    const std::string_view prefix(flag);
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
        if (!argument->starts_with(prefix))
            continue;
        const fs::path named(argument->substr(prefix.size()));
        std::error_code error;
        fs::path path = named.empty() ? fs::current_path(error) : fs::absolute(named, error);
        if (error)
            path = named;
        path = path.lexically_normal();
        // A directory's path is written without its closing separator.
        if (!path.has_filename() && path.has_relative_path())
            path = path.parent_path();
        return path;
    }
    return std::nullopt;
}

void Snapshots::run(AppModel&, const fs::path& folder, FileLog& log,
                    macsim::SimApplicationObject& application) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error && !fs::is_directory(folder, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        log.error("Could not create the snapshot folder.", PlatformError::fromErrorCode(error));
        return;
    }
    application.activate(true);
    const int images = 0;
    log.info("Snapshots: " + std::to_string(images) + " images written to " + folder.string() + ".");
}

} // namespace quorvel
