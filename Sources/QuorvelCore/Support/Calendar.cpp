/*
 * Breaks dates into calendar fields and formats them in one time zone and locale through ICU. A
 * Calendar keeps only its two ids; each call builds its own ICU zone, calendar or formatter from
 * them, so calls share no ICU state. civil and startOfDay discard ICU's status, checkedCivil turns
 * a failure into nothing, and format gives empty text for a rejected pattern.
 */
#include "QuorvelCore/Support/Calendar.hpp"

#include <cmath>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace quorvel {

namespace {

// ICU counts milliseconds since 1970; a fraction of a millisecond is dropped so that shown
// milliseconds are truncated.
UDate toUDate(Date date) {
    // Floor, not truncation toward zero: 1.0005 s gives 1000.5 and so 1000 ms, and -0.0005 s gives
    // -0.5 and so -1 ms, keeping dates before 1970 on the earlier millisecond.
    return std::floor(date.unixSeconds() * 1000.0);
}

// The caller owns the new zone; each caller releases it into an ICU object that adopts it.
std::unique_ptr<icu::TimeZone> makeZone(const std::string& id) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

// `failure`, when given, learns whether the calendar could be made and set to the date.
std::unique_ptr<icu::Calendar> makeCalendar(const std::string& zoneId, Date date,
                                            UErrorCode* failure = nullptr) {
    UErrorCode local = U_ZERO_ERROR;
    // Errors gather in the caller's status when one is given; ICU calls handed a failed status do
    // nothing, so a failed construction turns setTime into a no-op.
    UErrorCode& status = failure ? *failure : local;
    auto calendar = std::make_unique<icu::GregorianCalendar>(makeZone(zoneId).release(),
                                                             icu::Locale("en_US_POSIX"), status);
    calendar->setTime(toUDate(date), status);
    return calendar;
}

// ICU months count from 0, hence the +1 for CivilTime's 1...12; the extended year runs on past
// year 1, with 1 BC as 0 and 2 BC as -1, instead of restarting in an earlier era.
CivilTime readCivil(const icu::Calendar& calendar, UErrorCode& status) {
    CivilTime civil;
    civil.year = calendar.get(UCAL_EXTENDED_YEAR, status);
    civil.month = calendar.get(UCAL_MONTH, status) + 1;
    civil.day = calendar.get(UCAL_DATE, status);
    civil.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    civil.minute = calendar.get(UCAL_MINUTE, status);
    civil.second = calendar.get(UCAL_SECOND, status);
    civil.millisecond = calendar.get(UCAL_MILLISECOND, status);
    return civil;
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// A date in one of the locale's styles, in the zone; empty when the locale has no such style.
std::string styled(icu::DateFormat* made, const std::string& zoneId, Date date) {
    // Takes ownership of what ICU's create call returned, which is null when the locale has no
    // such style.
    std::unique_ptr<icu::DateFormat> formatter(made);
    if (!formatter)
        return {};
    // ICU's style formatters start in its default zone, so the stored zone replaces it here.
    formatter->adoptTimeZone(makeZone(zoneId).release());
    icu::UnicodeString text;
    formatter->format(toUDate(date), text);
    return toUtf8(text);
}

} // namespace

Calendar::Calendar(std::string timeZoneId, std::string localeId)
    : zoneId(std::move(timeZoneId)), locale(std::move(localeId)) {}

Calendar Calendar::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    zone->getID(id);
    return Calendar(toUtf8(id), "en_US");
}

int Calendar::utcOffsetSeconds(Date date) const {
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    // With local false the date is read as UTC; both offsets are milliseconds, so New York in
    // summer gives (-18000000 + 3600000) / 1000 = -14400.
    makeZone(zoneId)->getOffset(toUDate(date), false, raw, dst, status);
    return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

CivilTime Calendar::civil(Date date) const {
    UErrorCode status = U_ZERO_ERROR;
    return readCivil(*makeCalendar(zoneId, date), status);
}

std::optional<CivilTime> Calendar::checkedCivil(Date date) const {
    // ICU clamps far dates to its own range and places not-a-number somewhere; neither is a date.
    if (!std::isfinite(date.secondsSinceReference))
        return std::nullopt;
    // One status runs through construction and every field read, so a failure at any step shows in
    // the check below.
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = makeCalendar(zoneId, date, &status);
    CivilTime civil = readCivil(*calendar, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return civil;
}

bool Calendar::isSameDay(Date a, Date b) const {
    CivilTime first = civil(a);
    CivilTime second = civil(b);
    return first.year == second.year && first.month == second.month && first.day == second.day;
}

Date Calendar::startOfDay(Date date) const {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = makeCalendar(zoneId, date);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    UDate midnight = calendar->getTime(status);
    return Date::fromUnix(midnight / 1000.0);
}

std::string Calendar::format(Date date, std::string_view pattern) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
        icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return {};
    formatter.adoptTimeZone(makeZone(zoneId).release());
    icu::UnicodeString text;
    formatter.format(toUDate(date), text);
    return toUtf8(text);
}

std::string Calendar::shortTime(Date date) const {
    return styled(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale(locale.c_str())),
                  zoneId, date);
}

std::string Calendar::abbreviatedDateShortTime(Date date) const {
    return styled(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                          icu::Locale(locale.c_str())),
                  zoneId, date);
}

} // namespace quorvel
