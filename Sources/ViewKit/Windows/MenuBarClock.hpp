#pragma once

#include <memory>
#include <string>

#include "Dispatch/Date.hpp"
#include "MacSim/RegionSettings.hpp"

namespace viewkit {

/// The menu bar's clock in the Mac's region: the weekday, the month and the day, and the hours and
/// minutes as the locale's short time style writes them (so as every application writes a time), put
/// together as the locale's own patterns put them: "Thu, Dec 17, 8:53 AM" in en_US (with the narrow
/// no-break space before "AM"), "Do., 17. Dez., 08:53" in de_DE, in the region's time zone, written by
/// ICU's date formatter in the locale's own calendar.
class MenuBarClock {
public:
    explicit MenuBarClock(macsim::RegionSettings region = {});
    ~MenuBarClock();
    MenuBarClock(MenuBarClock&&) noexcept;
    MenuBarClock& operator=(MenuBarClock&&) noexcept;

    const macsim::RegionSettings& region() const { return settings; }
    /// The clock's text at the date; empty for a locale or date that ICU cannot format.
    std::string text(dispatch::Date date) const;

private:
    struct Format;
    macsim::RegionSettings settings;
    /// Made once: finding the locale's pattern costs far more than writing a date with it.
    std::unique_ptr<Format> format;
};

} // namespace viewkit
