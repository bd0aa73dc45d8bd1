#include "ViewKit/Windows/MenuBarClock.hpp"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/udat.h>

#include <cmath>
#include <memory>
#include <optional>

#include "ViewKit/Windows/ClockPattern.hpp"

namespace viewkit {

struct MenuBarClock::Format {
    std::optional<ClockPattern> pattern;
    /// ICU's formatter for what the pattern does not write, made on first need.
    std::unique_ptr<icu::SimpleDateFormat> formatter;
    bool formatterMade = false;
};

namespace {

// The same pattern as `ClockPattern`'s, put together by ICU's pattern generator: the weekday, month
// and day, and the short time style, joined as the generator joins a date with an abbreviated month
// to a time.
std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const macsim::RegionSettings& region) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(region.locale.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> patterns(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // Through the C interface: a cast to ICU's classes would have their type information looked up
    // as the program loads, and that lookup keeps pages of ICU's symbol table in memory.
    icu::LocalUDateFormatPointer shortTime(
        udat_open(UDAT_SHORT, UDAT_NONE, locale.getName(), nullptr, 0, nullptr, 0, &status));
    UChar timeText[128];
    const int32_t timeLength = udat_toPattern(shortTime.getAlias(), false, timeText, 128, &status);
    if (U_FAILURE(status) || timeLength >= 128)
        return nullptr;
    const icu::UnicodeString timePattern(timeText, timeLength);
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
    : settings(std::move(region)), format(std::make_unique<Format>()) {
    format->pattern = ClockPattern::read(settings);
}

MenuBarClock::~MenuBarClock() = default;
MenuBarClock::MenuBarClock(MenuBarClock&&) noexcept = default;
MenuBarClock& MenuBarClock::operator=(MenuBarClock&&) noexcept = default;

std::string MenuBarClock::text(dispatch::Date date) const {
    // ICU counts milliseconds since 1970, within about five million years of it.
    const double milliseconds = std::floor(date.unixSeconds()) * 1000.0;
    if (!format || !(std::abs(milliseconds) < 1e17))
        return {};
    if (format->pattern) {
        if (auto text = format->pattern->text(date))
            return *text;
    }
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
