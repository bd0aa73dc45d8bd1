#include "ViewKit/Windows/MenuBarClock.hpp"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

namespace viewkit {

struct MenuBarClock::Format {
    /// Made when the clock is first read, so a clock replaced by the Mac's region before then makes none.
    std::unique_ptr<icu::SimpleDateFormat> formatter;
    bool formatterMade = false;
};

namespace {

// The locale's weekday, month and day and its short time style, joined as the pattern generator
// joins a date with an abbreviated month to a time: "E, MMM d, h:mm a" in en_US.
std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const macsim::RegionSettings& region) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(region.locale.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> patterns(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    std::unique_ptr<icu::DateFormat> shortTime(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    const auto* timeStyle = dynamic_cast<const icu::SimpleDateFormat*>(shortTime.get());
    if (U_FAILURE(status) || !timeStyle)
        return nullptr;
    icu::UnicodeString timePattern;
    timeStyle->toPattern(timePattern);
    icu::UnicodeString pattern = patterns->getDateTimeFormat(UDAT_MEDIUM, status);
    pattern.findAndReplace(u"{1}", patterns->getBestPattern(u"EEEMMMd", status));
    pattern.findAndReplace(u"{0}", timePattern);
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    formatter->adoptTimeZone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(region.timeZone))));
    return formatter;
}

} // namespace

MenuBarClock::MenuBarClock(macsim::RegionSettings region)
    : settings(std::move(region)), format(std::make_unique<Format>()) {}

MenuBarClock::~MenuBarClock() = default;
MenuBarClock::MenuBarClock(MenuBarClock&&) noexcept = default;
MenuBarClock& MenuBarClock::operator=(MenuBarClock&&) noexcept = default;

std::string MenuBarClock::text(dispatch::Date date) const {
    // ICU counts milliseconds since 1970, within about five million years of it.
    const double milliseconds = std::floor(date.unixSeconds()) * 1000.0;
    if (!format || !(std::abs(milliseconds) < 1e17))
        return {};
    if (!format->formatterMade) {
        format->formatter = makeFormatter(settings);
        format->formatterMade = true;
    }
    if (!format->formatter)
        return {};
    icu::UnicodeString text;
    format->formatter->format(milliseconds, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace viewkit
