#include "MacSim/Foundation.hpp"

#include "MacSim/SimMac.hpp"

namespace macsim {

std::string NSUserName() {
    const auto mac = SimMac::current();
    return mac ? mac->loginName() : std::string();
}

std::optional<std::filesystem::path> userDirectory(SearchPathDirectory directory) {
    const auto mac = SimMac::current();
    if (!mac)
        return std::nullopt;
    switch (directory) {
    case SearchPathDirectory::libraryDirectory:
        return mac->libraryFolder();
    case SearchPathDirectory::applicationSupportDirectory:
        return mac->applicationSupportFolder();
    }
    return std::nullopt;
}

} // namespace macsim
