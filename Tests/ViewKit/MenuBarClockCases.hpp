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
    // A short time style of unpadded hours and minutes ("H:m").
    {{"yo_NG", "Africa/Lagos"}, "17 \u1ECC\u0300p\u1EB9, \u1ECCj\u1ECD\u0301b, 9:53"},
    // Another calendar (the Persian) with its own digits, and a flexible day period ("in the afternoon").
    {{"fa_IR", "Asia/Tehran"},
     "\u067E\u0646\u062C\u0634\u0646\u0628\u0647 \u06F2\u06F6 \u0622\u0630\u0631\u060C \u06F1\u06F2:\u06F2\u06F3"},
    {{"zh_TW", "Asia/Taipei"}, "12\u670817\u65E5 \u9031\u56DB \u4E0B\u5348" "4:53"},
};

} // namespace viewkit::clockcases
