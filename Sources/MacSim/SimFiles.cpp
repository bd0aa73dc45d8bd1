/*
 * Answers file-manager calls over the sandbox with Mac paths and Cocoa errors. Paths are
 * standardized into absolute, normalized Mac paths, which key the read-only list and are named in
 * messages, while Sandbox::hostPath gives the host path for the real filesystem work. Each writing
 * call checks the item, its parent folder and the read-only list before touching disk, and returns
 * the first failure as a SimError.
 */
#include "MacSim/SimFiles.hpp"

#include <filesystem>

namespace macsim {

namespace fs = std::filesystem;

namespace {

// Prefixing "/" makes a relative path absolute (an absolute one replaces it), and normalising
// drops "." and ".." lexically: "a/./b/../c/" becomes "/a/c/", then loses its trailing slash; "/"
// alone keeps its slash.
std::string standardized(const std::string& path) {
    std::string normal = (fs::path("/") / fs::path(path)).lexically_normal().generic_string();
    if (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// Both "/" and "/a" give "/".
std::string parentOf(const std::string& path) {
    return fs::path(standardized(path)).parent_path().generic_string();
}

// Empty for "/".
std::string nameOf(const std::string& path) {
    return fs::path(standardized(path)).filename().string();
}

SimError cocoa(long long code, std::string description) {
    return SimError{SimError::cocoaDomain, code, std::move(description)};
}

// Names the item and its parent folder, whose read-only entry refused the action.
SimError noPermission(const std::string& action, const std::string& path) {
    return cocoa(SimFiles::writeNoPermissionError, "“" + nameOf(path) + "” couldn’t be " + action +
                                                       " because you don’t have permission to access “" +
                                                       nameOf(parentOf(path)) + "”.");
}

} // namespace

SimFiles::SimFiles(Sandbox sandbox, std::string homeDirectory)
    : box(std::move(sandbox)), home(standardized(homeDirectory)) {}

// Looks up the exact standardized key only; no ancestor folder is consulted.
bool SimFiles::mayWriteInside(const std::string& folder) const {
    return !readOnly.contains(standardized(folder));
}

bool SimFiles::isWritableFile(const std::string& path) const {
    std::error_code error;
    return fs::exists(fs::path(box.hostPath(path)), error) && !readOnly.contains(standardized(path));
}

bool SimFiles::fileExists(const std::string& path) const {
    std::error_code error;
    return fs::exists(fs::path(box.hostPath(path)), error);
}

std::optional<SimError> SimFiles::createDirectory(const std::string& path, bool withIntermediateDirectories) {
    std::string target = standardized(path);
    std::error_code error;
    fs::path real = fs::path(box.hostPath(target));
    // An existing folder counts as success only with intermediates; without them it is reported as
    // an existing file.
    if (fs::is_directory(real, error))
        return withIntermediateDirectories
                   ? std::nullopt
                   : std::optional(cocoa(writeFileExistsError, "The file “" + nameOf(target) +
                                                                   "” couldn’t be saved because a file with "
                                                                   "the same name already exists."));
    if (fs::exists(real, error))
        return cocoa(writeFileExistsError,
                     "The file “" + nameOf(target) +
                         "” couldn’t be saved because a file with the same name already "
                         "exists.");
    std::string parent = parentOf(target);
    // A missing parent is an error without intermediates. With them, the parent is created first
    // through this same call, so each ancestor that gets made passes the same checks, the
    // outermost first.
    if (!fs::is_directory(fs::path(box.hostPath(parent)), error)) {
        if (!withIntermediateDirectories)
            return cocoa(noSuchFileError, "The folder “" + nameOf(target) + "” doesn’t exist.");
        if (auto failure = createDirectory(parent, true))
            return failure;
    }
    // Checked after any parent was made, against the immediate parent only.
    if (!mayWriteInside(parent))
        return cocoa(writeNoPermissionError, "You don’t have permission to save the file “" + nameOf(target) +
                                                 "” in the folder “" + nameOf(parent) + "”.");
    fs::create_directory(real, error);
    if (error)
        return cocoa(writeUnknownError, "The file “" + nameOf(target) + "” couldn’t be saved.");
    return std::nullopt;
}

std::optional<SimError> SimFiles::copyItem(const std::string& source, const std::string& destination) {
    std::error_code error;
    fs::path from = fs::path(box.hostPath(source));
    fs::path to = fs::path(box.hostPath(destination));
    // Uses symlink_status rather than status, so a dangling link still counts as an item at the
    // source and still blocks the copy at the destination.
    if (!fs::exists(fs::symlink_status(from, error)))
        return cocoa(readNoSuchFileError,
                     "The file “" + nameOf(source) + "” couldn’t be opened because there is no such file.");
    if (fs::exists(fs::symlink_status(to, error)))
        return cocoa(writeFileExistsError, "“" + nameOf(source) + "” couldn’t be copied to “" +
                                               nameOf(parentOf(destination)) +
                                               "” because an item with the same name already exists.");
    if (!fs::is_directory(fs::path(box.hostPath(parentOf(destination))), error))
        return cocoa(noSuchFileError, "The folder “" + nameOf(parentOf(destination)) + "” doesn’t exist.");
    if (!mayWriteInside(parentOf(destination)))
        return noPermission("copied", destination);
    // The scripted failure comes only after the real checks pass, so a real failure is still the
    // one reported.
    if (copyFailure)
        return copyFailure;
    // Folders copy recursively and links stay links; a partial copy is removed before the error
    // returns.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        fs::remove_all(to, error);
        return cocoa(writeUnknownError, "“" + nameOf(source) + "” couldn’t be copied to “" +
                                            nameOf(parentOf(destination)) + "”.");
    }
    return std::nullopt;
}

std::variant<std::string, SimError> SimFiles::trashItem(const std::string& path) {
    std::error_code error;
    std::string item = standardized(path);
    if (!fs::exists(fs::symlink_status(fs::path(box.hostPath(item)), error)))
        return cocoa(noSuchFileError,
                     "“" + nameOf(item) + "” couldn’t be moved to the trash because it doesn’t exist.");
    if (!mayWriteInside(parentOf(item)))
        return noPermission("moved to the trash", item);
    std::string trash = home + "/.Trash";
    fs::create_directories(fs::path(box.hostPath(trash)), error);
    fs::path name(nameOf(item));
    // Numbers go between stem and extension: "report.txt" becomes "report 2.txt", then "report
    // 3.txt"; "archive.tar.gz" becomes "archive.tar 2.gz".
    std::string destination = trash + "/" + name.string();
    // The Trash keeps every item: a second one of the same name gets a number, as the Finder does.
    for (int number = 2; fs::exists(fs::symlink_status(fs::path(box.hostPath(destination)), error)); ++number)
        destination =
            trash + "/" + name.stem().string() + " " + std::to_string(number) + name.extension().string();
    fs::rename(fs::path(box.hostPath(item)), fs::path(box.hostPath(destination)), error);
    if (error)
        return cocoa(writeUnknownError, "“" + nameOf(item) + "” couldn’t be moved to the trash.");
    return destination;
}

std::string SimFiles::resolvingSymlinks(const std::string& path) const {
    std::error_code error;
    // Follows every link in the path's existing leading part on the host, and normalises the rest.
    fs::path resolved = fs::weakly_canonical(fs::path(box.hostPath(path)), error);
    fs::path root = fs::weakly_canonical(box.root(), error);
    // The result begins with ".." when a link led out of the sandbox, as an absolute target does,
    // and the input then comes back only standardized. The root itself gives ".", which becomes
    // "/".
    fs::path inside = resolved.lexically_relative(root);
    if (error || inside.empty() || *inside.begin() == "..")
        return standardized(path);
    std::string absolute("/");
    absolute.append(inside.generic_string());
    return standardized(absolute);
}

// Keys are standardized, so "/a/b/" and "/a/b" are one entry.
void SimFiles::setWritable(const std::string& path, bool writable) {
    if (writable)
        readOnly.erase(standardized(path));
    else
        readOnly.insert(standardized(path));
}

} // namespace macsim
