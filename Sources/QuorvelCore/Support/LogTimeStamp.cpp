/*
 * Writes a date as a local time stamp in one ICU time zone. append first tries a direct path: it
 * asks the zone for its offset at that instant, shifts the milliseconds by it, splits the result
 * into a civil day and a time of day, and writes the digits itself. Instants or local times
 * outside the direct range, values that are not finite, offsets that are not whole seconds and
 * failed offset lookups fall back to an ICU SimpleDateFormat kept in Zone. That formatter is built
 * on first need. A failed build is remembered, and from then on the fallback appends nothing.
 * format is append into an empty string.
 */
#include "QuorvelCore/Support/LogTimeStamp.hpp"

#include <cmath>
#include <cstdint>

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Dispatch/Date.hpp"

namespace quorvel {

namespace {

constexpr const char* pattern = "yyyy-MM-dd HH:mm:ss.SSS ZZZZZ";
constexpr std::int64_t msPerDay = 86400000;
// 1900-01-01 and 10000-01-01 00:00 UTC in milliseconds since 1970: the range written directly, well
// after the calendar's switch from Julian to Gregorian dates and within four-digit years.
constexpr double firstDirect = -2208988800000.0;
constexpr double endDirect = 253402300800000.0;

// Writes value in decimal, left-padded with zeros to width, so 7 at width 2 gives "07" and 2025 at
// width 4 gives "2025". The do-while writes "0" for zero. The digits are right only for
// non-negative values.
void appendDigits(std::string& text, std::int64_t value, int width) {
    char digits[20];
    int count = 0;
    do {
        // Digits are collected least significant first and emitted in reverse below.
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 20);
    for (int pad = count; pad < width; ++pad)
        text += '0';
    while (count > 0)
        text += digits[--count];
}

} // namespace

// Kept behind a pointer so the header needs no ICU types. formatterFailed stops a failed formatter
// build from being retried on every call.
struct LogTimeStamp::Zone {
    std::unique_ptr<icu::TimeZone> timeZone;
    std::unique_ptr<icu::SimpleDateFormat> formatter; // made on first need
    bool formatterFailed = false;
};

LogTimeStamp::LogTimeStamp(const std::string& timeZoneId) : zone(std::make_unique<Zone>()) {
    zone->timeZone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneId)));
}

LogTimeStamp::~LogTimeStamp() = default;

std::string LogTimeStamp::format(Date date) {
    std::string text;
    append(text, date);
    return text;
}

void LogTimeStamp::append(std::string& text, Date date) {
    // Milliseconds since 1970, a fraction of a millisecond dropped, as the platform's formatter takes them.
    const double udate = std::floor(date.unixSeconds() * 1000.0);
    std::int32_t raw = 0;
    std::int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // NaN and infinities fail both range comparisons, so they always take the formatter path.
    if (zone->timeZone && udate >= firstDirect && udate < endDirect) {
        // With local set to false, udate is read as UTC; raw and dst come back in milliseconds.
        zone->timeZone->getOffset(udate, false, raw, dst, status);
        const std::int64_t offset = std::int64_t{raw} + dst;
        const std::int64_t local = static_cast<std::int64_t>(udate) + offset;
        // An offset with a fraction of a second, or a shift that carries the local time out of
        // range, goes to the formatter instead.
        if (U_SUCCESS(status) && offset % 1000 == 0 && local >= firstDirect && local < endDirect) {
            // For example, local 90061001 gives days 1 (1970-01-02) and inDay 3661001, which is
            // written as 01:01:01.001.
            const std::int64_t days = dispatch::floorDivide(local, msPerDay);
            const std::int64_t inDay = local - days * msPerDay;
            const dispatch::CivilDay civil = dispatch::CivilDay::fromDaysSince1970(days);
            appendDigits(text, civil.year, 4);
            text += '-';
            appendDigits(text, civil.month, 2);
            text += '-';
            appendDigits(text, civil.day, 2);
            text += ' ';
            appendDigits(text, inDay / 3600000, 2);
            text += ':';
            appendDigits(text, inDay / 60000 % 60, 2);
            text += ':';
            appendDigits(text, inDay / 1000 % 60, 2);
            text += '.';
            appendDigits(text, inDay % 1000, 3);
            text += ' ';
            // A zero offset is written as "Z", as the ZZZZZ pattern field writes it.
            if (offset == 0) {
                text += 'Z';
                return;
            }
            // ISO 8601 extended: hours and minutes, and seconds only when the offset has them.
            const std::int64_t seconds = (offset < 0 ? -offset : offset) / 1000;
            text += offset < 0 ? '-' : '+';
            appendDigits(text, seconds / 3600, 2);
            text += ':';
            appendDigits(text, seconds / 60 % 60, 2);
            if (seconds % 60 != 0) {
                text += ':';
                appendDigits(text, seconds % 60, 2);
            }
            return;
        }
    }

    if (!zone->formatter && !zone->formatterFailed) {
        status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern),
                                                                 icu::Locale("en_US_POSIX"), status);
        // Without a zone the formatter is discarded and the failure flag is set.
        if (U_SUCCESS(status) && zone->timeZone) {
            formatter->setTimeZone(*zone->timeZone);
            zone->formatter = std::move(formatter);
        } else {
            zone->formatterFailed = true;
        }
    }
    if (!zone->formatter)
        return;
    icu::UnicodeString formatted;
    zone->formatter->format(udate, formatted);
    formatted.toUTF8String(text);
}

} // namespace quorvel
