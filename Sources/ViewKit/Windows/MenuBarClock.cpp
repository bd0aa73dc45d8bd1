#include "ViewKit/Windows/MenuBarClock.hpp"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>

namespace viewkit {

struct MenuBarClock::Format {
    std::unique_ptr<icu::SimpleDateFormat> formatter;
};

namespace {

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
    // The time's fields as the short style has them ("h:mm a" gives "ahmm"), so the hour cycle and the
    // hours' digits are those of every other time shown.
    icu::UnicodeString timePattern;
    timeStyle->toPattern(timePattern);
    const icu::UnicodeString skeleton =
        icu::UnicodeString(u"EEEMMMd") + patterns->getSkeleton(timePattern, status);
    const icu::UnicodeString pattern = patterns->getBestPattern(skeleton, status);
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    formatter->adoptTimeZone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(region.timeZone))));
    return formatter;
}

} // namespace

MenuBarClock::MenuBarClock(macsim::RegionSettings region)
    : settings(std::move(region)), format(std::make_unique<Format>(Format{makeFormatter(settings)})) {}

MenuBarClock::~MenuBarClock() = default;
MenuBarClock::MenuBarClock(MenuBarClock&&) noexcept = default;
MenuBarClock& MenuBarClock::operator=(MenuBarClock&&) noexcept = default;

std::string MenuBarClock::text(dispatch::Date date) const {
    // ICU counts milliseconds since 1970, within about five million years of it.
    const double milliseconds = std::floor(date.unixSeconds()) * 1000.0;
    if (!format || !format->formatter || !(std::abs(milliseconds) < 1e17))
        return {};
    icu::UnicodeString text;
    format->formatter->format(milliseconds, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace viewkit
