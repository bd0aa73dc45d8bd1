/*
 * Simulates the shared workspace by recording each URL, file and Finder selection it is handed. A
 * failing switch and a few input checks decide what is recorded.
 */
#include "MacSim/SimWorkspace.hpp"

#include <cctype>

namespace macsim {

namespace {

// A scheme is a letter followed by letters, digits, "+", "-" or ".", ended by a colon.
bool hasScheme(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (std::size_t index = 1; index < colon; ++index) {
        auto character = static_cast<unsigned char>(url[index]);
        if (!std::isalnum(character) && character != '+' && character != '-' && character != '.')
            return false;
    }
    return true;
}

} // namespace

bool SimWorkspace::open(const std::string& url) {
    if (failing || !hasScheme(url))
        return false;
    opened.push_back(url);
    return true;
}

bool SimWorkspace::openFile(const std::filesystem::path& path) {
    std::error_code ignored;
    // An error while checking existence counts as nothing there, so the call returns false.
    if (failing || path.empty() || !std::filesystem::exists(path, ignored))
        return false;
    openedPaths.push_back(path);
    return true;
}

// Recorded even while opening is made to fail, and without checking that the files exist.
void SimWorkspace::activateFileViewerSelecting(std::vector<std::filesystem::path> files) {
    selections.push_back(std::move(files));
}

} // namespace macsim
