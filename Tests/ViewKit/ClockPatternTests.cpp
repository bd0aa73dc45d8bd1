#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/udat.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Windows/ClockPattern.hpp"

namespace viewkit {
namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

/// The clock as ICU's own formatters write it: the weekday, month and day as its pattern generator
/// finds them, the short time style's pattern, joined by the generator's pattern for a date with an
/// abbreviated month at a time, written by ICU's date formatter in the locale's own calendar.
struct IcuClock {
    IcuClock(const macsim::RegionSettings& region) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale(region.locale.c_str());
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        icu::LocalUDateFormatPointer shortTime(
            udat_open(UDAT_SHORT, UDAT_NONE, locale.getName(), nullptr, 0, nullptr, 0, &status));
        UChar time[128];
        const int32_t timeLength = udat_toPattern(shortTime.getAlias(), false, time, 128, &status);
        pattern = generator->getDateTimeFormat(UDAT_MEDIUM, status);
        pattern.findAndReplace(u"{1}", generator->getBestPattern(u"EEEMMMd", status));
        pattern.findAndReplace(u"{0}", icu::UnicodeString(time, timeLength));
        formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(region.timeZone.c_str()));
        std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
        gregorian = std::string(calendar->getType()) == "gregorian";
        EXPECT_TRUE(U_SUCCESS(status)) << region.locale << ": " << u_errorName(status);
    }

    std::string text(dispatch::Date date) const {
        icu::UnicodeString written;
        formatter->format(std::floor(date.unixSeconds()) * 1000, written);
        return utf8(written);
    }

    /// Whether every field of the pattern is one `ClockPattern` writes: the weekday (abbreviated or
    /// wide), the month (numeric, abbreviated or wide), the day, hours, minutes and AM or PM.
    bool onlyWrittenFields() const {
        bool quoted = false;
        for (int32_t at = 0; at < pattern.length();) {
            const char16_t c = pattern[at];
            int32_t end = at + 1;
            if (c == u'\'') {
                quoted = !quoted;
            } else if (!quoted && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
                while (end < pattern.length() && pattern[end] == c)
                    ++end;
                const int32_t count = end - at;
                const bool written = ((c == u'E' || c == u'M' || c == u'L') && count <= 4) ||
                                     (c == u'c' && (count == 3 || count == 4)) || (c == u'a' && count <= 3) ||
                                     (icu::UnicodeString(u"dhHKkm").indexOf(c) >= 0 && count <= 2);
                if (!written)
                    return false;
            }
            at = end;
        }
        return true;
    }

    icu::UnicodeString pattern;
    std::unique_ptr<icu::SimpleDateFormat> formatter;
    bool gregorian = false;
};

/// Moments in every month and on every weekday, at midnight, noon and the hours around them, with
/// minutes of one and two digits.
std::vector<dispatch::Date> momentsOfAYear() {
    std::vector<dispatch::Date> moments;
    const double start = 1798761600; // Fri 1 Jan 2027 00:00 UTC
    for (int month = 0; month < 12; ++month) {
        for (int hour : {0, 1, 11, 12, 13, 23})
            moments.push_back(dispatch::Date::fromUnix(start + (month * 31 + month % 7) * 86400.0 +
                                                       hour * 3600 + (month * 7 % 60) * 60));
    }
    return moments;
}

TEST(ClockPattern, WritesEachLocalesClockAsICUsFormattersWriteIt) {
    const auto moments = momentsOfAYear();
    std::vector<std::string> locales;
    int32_t count = 0;
    const icu::Locale* available = icu::Locale::getAvailableLocales(count);
    for (int32_t index = 0; index < count; ++index) {
        if (*available[index].getCountry() != '\0')
            locales.push_back(available[index].getName());
    }
    // Names that ICU's data takes to another locale's ("zh_TW" is "zh_Hant_TW", "sr_RS" "sr_Cyrl_RS").
    for (const char* alias : {"zh_TW", "sr_RS", "az_AZ", "no_NO", "iw_IL"})
        locales.push_back(alias);
    ASSERT_GT(locales.size(), 500u);

    int read = 0;
    for (const auto& locale : locales) {
        SCOPED_TRACE(locale);
        const macsim::RegionSettings region{locale, "UTC"};
        const IcuClock icu(region);
        const auto pattern = ClockPattern::read(region);
        // It reads the pattern wherever the calendar is the Gregorian and it writes every field.
        ASSERT_EQ(pattern.has_value(), icu.gregorian && icu.onlyWrittenFields()) << utf8(icu.pattern);
        if (!pattern)
            continue;
        ++read;
        for (const auto& moment : moments)
            ASSERT_EQ(pattern->text(moment), icu.text(moment))
                << pattern->pattern() << " " << utf8(icu.pattern);
    }
    EXPECT_GT(read, 500);
}

TEST(ClockPattern, TellsTheTimeOfTheZoneAcrossItsChangesOfOffset) {
    struct Case {
        const char* zone;
        /// Around a change of the zone's offset.
        double unixSeconds;
    };
    const std::vector<Case> cases{
        {"America/New_York", 1805094000},    // 14 Mar 2027, 07:00 UTC: 2 AM becomes 3 AM
        {"America/New_York", 1825653600},    // 7 Nov 2027, 06:00 UTC: 2 AM becomes 1 AM
        {"Europe/Dublin", 1806886800},       // 28 Mar 2027, 01:00 UTC: winter is the negative saving
        {"Australia/Lord_Howe", 1806845400}, // 4 Apr 2027: half an hour back
        {"Asia/Kathmandu", 1797435720},      // 5:45 ahead
        {"Pacific/Kiritimati", 1797435720},  // 14 hours ahead: the next day
        {"America/St_Johns", 1797435720},    // 3:30 behind
        {"Africa/Casablanca", 1802000000},   // Ramadan's hour in the spring of 2027
        {"Nowhere/Unknown", 1797435720},     // ICU's unknown zone tells UTC
    };
    for (const auto& c : cases) {
        for (const char* locale : {"en_US", "de_DE"}) {
            const macsim::RegionSettings region{locale, c.zone};
            SCOPED_TRACE(std::string(locale) + " " + c.zone);
            const IcuClock icu(region);
            const auto pattern = ClockPattern::read(region);
            ASSERT_TRUE(pattern.has_value());
            for (double offset = -7200; offset <= 7200; offset += 900) {
                const auto moment = dispatch::Date::fromUnix(c.unixSeconds + offset);
                EXPECT_EQ(pattern->text(moment), icu.text(moment)) << offset;
            }
        }
    }
}

TEST(ClockPattern, LeavesToICUWhatItDoesNotWrite) {
    // A locale with keywords, one without a country or without data, one whose calendar is not the
    // Gregorian, one whose time has a flexible day period ("in the morning"), and a language in a
    // country its data does not know, where ICU's calendar is the country's (the Persian in Iran).
    for (const char* locale : {"de_DE@calendar=buddhist", "en_US@hours=h23", "de", "xx_YY", "fa_IR", "th_TH",
                               "ar_SA", "zh_Hant_TW", "de_IR", "en_SA"})
        EXPECT_FALSE(ClockPattern::read({locale, "UTC"}).has_value()) << locale;

    // Before 15 October 1582 ICU's calendar counts Julian days, and beyond its years it counts none.
    const auto pattern = ClockPattern::read({"en_US", "UTC"});
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->pattern(), "E, MMM d, h:mm\u202Fa");
    EXPECT_EQ(pattern->text(dispatch::Date::fromUnix(-12219292800)), "Fri, Oct 15, 12:00\u202FAM");
    for (double seconds : {-12219292801.0, -1e15, 1e15, std::nan("")})
        EXPECT_EQ(pattern->text(dispatch::Date::fromUnix(seconds)), std::nullopt) << seconds;
}

} // namespace
} // namespace viewkit
