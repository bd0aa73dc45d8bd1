#pragma once

#include <string>

namespace macsim {

/// What the owner chose in System Settings for dates and times: the locale whose formats the menu
/// bar's clock and every application write them in, and the time zone they tell the time of (ICU's
/// identifiers).
struct RegionSettings {
    std::string locale = "en_US";
    std::string timeZone = "UTC";

    bool operator==(const RegionSettings&) const = default;
};

} // namespace macsim
