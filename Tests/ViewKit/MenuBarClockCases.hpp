#pragma once

#include <string>
#include <vector>

#include "Dispatch/Date.hpp"
#include "MacSim/RegionSettings.hpp"

namespace viewkit::clockcases {

/// Thu 17 Dec 2026 08:53 UTC: the moment the menu-bar clock is read at.
inline const dispatch::Date moment = dispatch::Date::fromUnix(1797497580);

struct Case {
    macsim::RegionSettings region;
    /// The menu bar's clock at `moment`.
    std::string clock;
};

/// The clock as each locale's formats write it (the hours in its short time style, U+202F before the
/// day period in English) in its zone, where the day may be another than in UTC.
inline const std::vector<Case> cases{
    {{"en_US", "UTC"}, "Thu, Dec 17, 8:53\u202FAM"},
    {{"en_US", "America/New_York"}, "Thu, Dec 17, 3:53\u202FAM"},
    {{"en_US", "America/Los_Angeles"}, "Thu, Dec 17, 12:53\u202FAM"},
    {{"en_US", "Pacific/Honolulu"}, "Wed, Dec 16, 10:53\u202FPM"},
    {{"en_US", "Asia/Tokyo"}, "Thu, Dec 17, 5:53\u202FPM"},
    {{"en_GB", "Europe/London"}, "Thu, 17 Dec, 08:53"},
    {{"de_DE", "Europe/Berlin"}, "Do., 17. Dez., 09:53"},
    {{"fr_FR", "Europe/Paris"}, "jeu. 17 d\u00E9c., 09:53"},
    {{"ja_JP", "Asia/Tokyo"}, "12\u670817\u65E5(\u6728) 17:53"},
};

} // namespace viewkit::clockcases
