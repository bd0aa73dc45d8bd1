#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace macsim {

/// The shared workspace's way of opening an address in the application that handles its scheme, a
/// file or folder in its application, and of showing files in the Finder. Nothing is opened for real:
/// every address and file handed over is recorded.
class SimWorkspace {
public:
    /// False for an address without a scheme, or while opening is made to fail.
    bool open(const std::string& url);
    /// Opens a file or a folder (a folder in the Finder). False when nothing exists at the path, or
    /// while opening is made to fail.
    bool openFile(const std::filesystem::path& path);
    /// Brings the Finder forward with the files selected in their folders.
    void activateFileViewerSelecting(std::vector<std::filesystem::path> files);

    /// The addresses that were opened, in order (failed ones are left out).
    const std::vector<std::string>& openedURLs() const { return opened; }
    /// The files and folders that were opened, in order (failed ones are left out).
    const std::vector<std::filesystem::path>& openedFiles() const { return openedPaths; }
    /// Each selection the Finder was brought forward with, in order.
    const std::vector<std::vector<std::filesystem::path>>& fileViewerSelections() const { return selections; }

    // The world around the application.

    /// No handler answers: every later open fails until this is switched off.
    void failOpening(bool fail) { failing = fail; }

private:
    std::vector<std::string> opened;
    std::vector<std::filesystem::path> openedPaths;
    std::vector<std::vector<std::filesystem::path>> selections;
    bool failing = false;
};

} // namespace macsim
