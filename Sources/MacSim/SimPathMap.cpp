/*
 * Translates between Mac paths and sandbox paths by purely lexical rules, anchored at the
 * absolute, normalised root.
 */
#include "MacSim/SimPathMap.hpp"

namespace macsim {

namespace fs = std::filesystem;

SimPathMap::SimPathMap(fs::path root) : rootFolder(fs::absolute(std::move(root)).lexically_normal()) {}

fs::path SimPathMap::real(std::string_view macPath) const {
    // Normalising the path as an absolute one drops every ".." that would climb above its root.
    fs::path normal = (fs::path("/") / fs::path(macPath)).lexically_normal();
    // Example: "/../etc" normalises to "/etc", which maps to "<root>/etc".
    return (rootFolder / normal.relative_path()).lexically_normal();
}

std::optional<std::string> SimPathMap::mac(const fs::path& realPath) const {
    fs::path relative = fs::absolute(realPath).lexically_normal().lexically_relative(rootFolder);
    // An empty result means the path cannot be expressed relative to the root. A leading ".."
    // means the path lies above the root.
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    if (relative == ".")
        return "/";
    std::string path = "/" + relative.generic_string();
    // A path naming a folder with a trailing separator, such as "<root>/a/", still gives "/a".
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

fs::path SimPathMap::state(std::string_view name) const {
    return rootFolder / ".macsim" / fs::path(name);
}

} // namespace macsim
