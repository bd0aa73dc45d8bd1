/*
 * Finds the folder for the simulated Mac's sandbox and opens the machine there with the host's
 * locale and time zone. It also builds the engine's world with an uptime clock driven by the main
 * run loop. calendar reads back the region settings that open sets.
 */
#include "Quorvel/App/RunningMac.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quorvel {

namespace fs = std::filesystem;

std::optional<fs::path> RunningMac::defaultFolder() {
    fs::path home;
    if (const char* variable = std::getenv("HOME"); variable && fs::path(variable).is_absolute()) {
        home = variable;
    } else {
        // sysconf gives a nonpositive value when it suggests no size; the buffer is then 16384
        // bytes.
        const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir && fs::path(found->pw_dir).is_absolute())
            home = found->pw_dir;
    }
    if (home.empty())
        return std::nullopt;
    // For example, HOME "/home/u/" gives "/home/u/.quorvel-sim".
    return (home / folderName).lexically_normal();
}

std::shared_ptr<macsim::SimMac> RunningMac::open(const fs::path& folder) {
    auto mac = macsim::SimMac::open(folder);
    if (!mac)
        return nullptr;
    const Calendar host = Calendar::current();
    mac->setRegionSettings({host.localeId(), host.timeZoneId()});
    macsim::SimMac::setCurrent(mac);
    return mac;
}

Calendar RunningMac::calendar(const macsim::SimMac& mac) {
    const auto region = mac.regionSettings();
    return Calendar(region.timeZone, region.locale);
}

macsim::SimEngineWorld RunningMac::engineWorld(const std::shared_ptr<dispatch::RunLoop>& mainLoop) {
    auto clock = std::make_shared<macsim::SimUptimeClock>();
    // Uptime is read from the loop on every query, while the wall clock is set once from the
    // loop's wall time. The lambda holds its own reference to the loop, so the loop lives at least
    // as long as the clock.
    clock->follow([loop = mainLoop] { return loop->now(); });
    clock->setWallNow(mainLoop->wallNow());
    return macsim::SimEngineWorld::laptop(std::move(clock));
}

} // namespace quorvel
