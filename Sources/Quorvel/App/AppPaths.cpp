/*
 * Reads the main bundle's version entries into texts, and finds the Resources folder two
 * directories above the running executable, resolved through /proc/self/exe.
 */
#include "Quorvel/App/AppPaths.hpp"

#include <optional>

namespace quorvel {

namespace {

// A missing entry and an entry of another property-list kind both give none.
std::optional<std::string> textEntry(const macsim::SimBundle& bundle, const char* key) {
    auto value = bundle.object(key);
    if (!value || value->kind != macsim::PropertyList::Kind::string)
        return std::nullopt;
    return value->string;
}

} // namespace

std::string AppPaths::version(const macsim::SimBundle& mainBundle) {
    // For example, short version "2.1" with build "57" gives "2.1 (57)"; with no build entry it
    // gives just "2.1".
    std::string shortForm = textEntry(mainBundle, "CFBundleShortVersionString").value_or("0.0.0");
    if (auto build = textEntry(mainBundle, "CFBundleVersion"))
        return shortForm + " (" + *build + ")";
    return shortForm;
}

std::string AppPaths::shortVersion(const macsim::SimBundle& mainBundle) {
    return textEntry(mainBundle, "CFBundleShortVersionString").value_or("");
}

std::filesystem::path AppPaths::resourcesFolder() {
    std::error_code ignored;
    // On a read failure the path is empty, so the result is the relative path "Resources".
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return executable.parent_path().parent_path() / "Resources";
}

} // namespace quorvel
