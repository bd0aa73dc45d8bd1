#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Dispatch/Date.hpp"
#include "MacSim/RegionSettings.hpp"

namespace viewkit {

/// The menu bar clock's pattern in a region, with the names and digits its fields take, read from the
/// locale's own data and written here. ICU's date formatters would write the same text, but they
/// bring their number, currency and calendar machinery into memory, where it stays for a text of a
/// few fields.
///
/// The pattern is the locale's weekday, month and day ("MMMEd": "E, MMM d" in en_US) and its short
/// time style ("h:mm a"), joined by its pattern for a date at a time ("{1}, {0}"), as ICU's pattern
/// generator joins them: "E, MMM d, h:mm a", which writes "Thu, Dec 17, 8:53 AM".
class ClockPattern {
public:
    /// The clock's pattern in the region; none where it takes more than this writes: a locale with
    /// keywords, without a country or whose data is only its language's, a calendar other than the
    /// Gregorian, a numbering system without ten digits, or a field other than the weekday, month, day,
    /// hours, minutes and day period.
    static std::optional<ClockPattern> read(const macsim::RegionSettings& region);

    ClockPattern(ClockPattern&&) noexcept;
    ClockPattern& operator=(ClockPattern&&) noexcept;
    ~ClockPattern();

    /// The pattern in ICU's letters.
    const std::string& pattern() const;
    /// The clock's text at the date; none before 15 October 1582, where ICU's calendar counts Julian
    /// days, or beyond the years ICU counts.
    std::optional<std::string> text(dispatch::Date date) const;

private:
    struct Parts;
    explicit ClockPattern(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts;
};

} // namespace viewkit
