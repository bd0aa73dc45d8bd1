/*
 * Stands in for reaching the private original-path function by dlopen then dlsym. Each call
 * answers only for its one expected name, and only while its presence flag is set. The function it
 * returns looks paths up in the translocation table.
 */
#include "MacSim/SimTranslocation.hpp"

namespace macsim {

std::optional<SimTranslocation::LibraryHandle> SimTranslocation::dlopen(const std::string& path) const {
    if (!libraryPresent || path != securityLibrary)
        return std::nullopt;
    return LibraryHandle{path};
}

SimTranslocation::OriginalPathFunction SimTranslocation::dlsym(const LibraryHandle& library,
                                                               const std::string& symbol) const {
    if (library.path != securityLibrary || symbol != originalPathFunction || !functionPresent)
        return {};
    // A copy of the table lets the function outlive this object.
    return [table = table](const std::string& path) -> std::optional<std::string> {
        auto found = table.find(path);
        if (found == table.end())
            return std::nullopt;
        return found->second;
    };
}

} // namespace macsim
