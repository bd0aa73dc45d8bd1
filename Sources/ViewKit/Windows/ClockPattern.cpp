#include "ViewKit/Windows/ClockPattern.hpp"

#include <unicode/localpointer.h>
#include <unicode/locid.h>
#include <unicode/resbund.h>
#include <unicode/strenum.h>
#include <unicode/stringpiece.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace viewkit {

namespace {

using KeyPath = std::initializer_list<const char*>;

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

/// A locale's data, looked up as ICU's formatters look it up (ICU's resource bundles with their
/// fallback): through the locale's parents up to root, following root's references to other items of
/// the same locale (the stand-alone names are the format names, the abbreviated ones the wide ones,
/// unless the locale says otherwise).
class LocaleData {
public:
    explicit LocaleData(const icu::Locale& locale) : bundle(nullptr, locale, status) {}

    /// False also for a locale ICU has no data for, whose data would be the process's default locale's.
    bool valid() const { return U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING; }
    /// Whether the data is the locale's own and not only its language's ("de" for "de_IR"): only its
    /// own speaks for its country.
    bool own() const { return status == U_ZERO_ERROR; }

    /// The string at the path, or the element of the array there when `index` is given.
    std::optional<icu::UnicodeString> find(KeyPath path, int index = -1) const {
        auto at = item(path);
        if (!at)
            return std::nullopt;
        UErrorCode found = U_ZERO_ERROR;
        icu::UnicodeString text = index < 0 ? at->getString(found) : at->getStringEx(index, found);
        if (U_FAILURE(found))
            return std::nullopt;
        return text;
    }

    /// The array of exactly `count` strings at the path.
    std::optional<std::vector<std::string>> names(KeyPath path, int count) const {
        auto array = item(path);
        if (!array || array->getSize() != count)
            return std::nullopt;
        std::vector<std::string> result;
        for (int index = 0; index < count; ++index) {
            UErrorCode found = U_ZERO_ERROR;
            const icu::UnicodeString name = array->getStringEx(index, found);
            if (U_FAILURE(found))
                return std::nullopt;
            result.push_back(utf8(name));
        }
        return result;
    }

private:
    std::optional<icu::ResourceBundle> item(KeyPath path) const {
        if (!valid())
            return std::nullopt;
        UErrorCode found = U_ZERO_ERROR;
        icu::ResourceBundle at = bundle;
        for (const char* key : path)
            at = at.getWithFallback(key, found);
        if (U_FAILURE(found))
            return std::nullopt;
        return at;
    }

    UErrorCode status = U_ZERO_ERROR;
    icu::ResourceBundle bundle;
};

/// The string at the path in data that has no parents (ICU's tables of all locales); the element of
/// the array there when `index` is given.
std::optional<icu::UnicodeString> stringIn(const char* data, KeyPath path, int index = -1) {
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUResourceBundlePointer at(ures_openDirect(nullptr, data, &status));
    for (const char* key : path)
        at.adoptInstead(ures_getByKey(at.getAlias(), key, nullptr, &status));
    int32_t length = 0;
    const UChar* text = index < 0 ? ures_getString(at.getAlias(), &length, &status)
                                  : ures_getStringByIndex(at.getAlias(), index, &length, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return icu::UnicodeString(text, length);
}

/// The integer at the path in data that has no parents.
std::optional<int32_t> integerIn(const char* data, KeyPath path) {
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUResourceBundlePointer at(ures_openDirect(nullptr, data, &status));
    for (const char* key : path)
        at.adoptInstead(ures_getByKey(at.getAlias(), key, nullptr, &status));
    const int32_t value = ures_getInt(at.getAlias(), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return value;
}

/// Whether the locale counts days in the Gregorian calendar, as its own data names its calendar (the
/// one ICU's calendar takes for its country).
bool countsGregorian(const LocaleData& locale) {
    return locale.own() && locale.find({"calendar", "default"}) == icu::UnicodeString(u"gregorian");
}

/// The ten digits of the locale's numbering system, from zero; none for a system that is not ten
/// digits (an algorithmic one, such as Roman numerals).
std::optional<std::vector<std::string>> digitsOf(const LocaleData& locale) {
    const auto system = locale.find({"NumberElements", "default"});
    if (!system)
        return std::nullopt;
    const std::string name = utf8(*system);
    // The Latin digits are ASCII's, by their definition; ICU's table of the others is left unread.
    if (name == "latn")
        return std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const auto description = stringIn("numberingSystems", {"numberingSystems", name.c_str(), "desc"});
    if (!description || integerIn("numberingSystems", {"numberingSystems", name.c_str(), "radix"}) != 10 ||
        integerIn("numberingSystems", {"numberingSystems", name.c_str(), "algorithmic"}) != 0 ||
        description->countChar32() != 10)
        return std::nullopt;
    std::vector<std::string> digits;
    for (int32_t at = 0; at < description->length(); at = description->moveIndex32(at, 1))
        digits.push_back(utf8(icu::UnicodeString(description->char32At(at))));
    return digits;
}

/// The locale's pattern for the clock: its weekday, month and day and its short time style, joined by
/// its pattern for a date at a time of the medium style (a date with an abbreviated month).
std::optional<icu::UnicodeString> clockPatternOf(const LocaleData& locale) {
    const auto date = locale.find({"calendar", "gregorian", "availableFormats", "MMMEd"});
    const auto time = locale.find({"calendar", "gregorian", "DateTimePatterns"}, 3);
    // The medium style's joining ("{1}, {0}" in English, where a long date takes "{1} 'at' {0}"): the
    // third of those for a time of day, or else of the general ones, which follow the four time and
    // four date styles and a default.
    auto joining = locale.find({"calendar", "gregorian", "DateTimePatterns%atTime"}, 2);
    if (!joining)
        joining = locale.find({"calendar", "gregorian", "DateTimePatterns"}, 11);
    if (!date || !time || !joining)
        return std::nullopt;
    icu::UnicodeString pattern = *joining;
    pattern.findAndReplace(u"{1}", *date);
    pattern.findAndReplace(u"{0}", *time);
    return pattern;
}

constexpr std::int64_t secondsPerDay = 86400;

} // namespace

struct ClockPattern::Parts {
    /// A run of the pattern: a field (its letter repeated `count` times) or literal text.
    struct Piece {
        char16_t letter = 0;
        int count = 0;
        std::string literal;
        /// What a field of names writes, by value (weekdays from Sunday, months from January, AM and PM).
        std::vector<std::string> names;
    };

    static std::vector<Piece> piecesOf(const icu::UnicodeString& pattern);
    static bool takeNames(Piece& piece, const LocaleData& locale);

    std::string pattern;
    std::vector<Piece> pieces;
    std::vector<std::string> digits;
    std::unique_ptr<icu::TimeZone> zone;
};

/// The pattern's runs, its quoted text ('at') and doubled quotes ('') taken as literal text.
std::vector<ClockPattern::Parts::Piece> ClockPattern::Parts::piecesOf(const icu::UnicodeString& pattern) {
    std::vector<Piece> pieces;
    icu::UnicodeString literal;
    auto endLiteral = [&] {
        if (!literal.isEmpty())
            pieces.push_back({0, 0, utf8(literal), {}});
        literal.remove();
    };
    bool quoted = false;
    for (int32_t at = 0; at < pattern.length();) {
        const char16_t c = pattern[at];
        if (c == u'\'') {
            if (at + 1 < pattern.length() && pattern[at + 1] == u'\'') {
                literal.append(c);
                at += 2;
            } else {
                quoted = !quoted;
                ++at;
            }
        } else if (!quoted && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            endLiteral();
            int32_t end = at;
            while (end < pattern.length() && pattern[end] == c)
                ++end;
            pieces.push_back({c, end - at, {}, {}});
            at = end;
        } else {
            literal.append(c);
            ++at;
        }
    }
    endLiteral();
    return pieces;
}

/// Reads the names a field writes into it; false for a field this does not write.
bool ClockPattern::Parts::takeNames(Piece& piece, const LocaleData& locale) {
    const bool numeric = piece.count <= 2;
    std::optional<std::vector<std::string>> names;
    switch (piece.letter) {
    case u'd':
    case u'h':
    case u'H':
    case u'k':
    case u'K':
    case u'm':
        return piece.count <= 2;
    case u'M':
    case u'L':
        if (numeric)
            return true;
        if (piece.count > 4)
            return false;
        {
            const char* width = piece.count == 3 ? "abbreviated" : "wide";
            const char* context = piece.letter == u'M' ? "format" : "stand-alone";
            names = locale.names({"calendar", "gregorian", "monthNames", context, width}, 12);
        }
        break;
    case u'E':
    case u'c':
        if (piece.count > 4 || (piece.letter == u'c' && piece.count < 3))
            return false;
        {
            const char* width = piece.count == 4 ? "wide" : "abbreviated";
            const char* context = piece.letter == u'E' ? "format" : "stand-alone";
            names = locale.names({"calendar", "gregorian", "dayNames", context, width}, 7);
        }
        break;
    case u'a':
        if (piece.count > 3)
            return false;
        names = locale.names({"calendar", "gregorian", "AmPmMarkers"}, 2);
        break;
    default:
        return false;
    }
    if (!names)
        return false;
    piece.names = std::move(*names);
    return true;
}

ClockPattern::ClockPattern(std::unique_ptr<Parts> made) : parts(std::move(made)) {}
ClockPattern::ClockPattern(ClockPattern&&) noexcept = default;
ClockPattern& ClockPattern::operator=(ClockPattern&&) noexcept = default;
ClockPattern::~ClockPattern() = default;

std::optional<ClockPattern> ClockPattern::read(const macsim::RegionSettings& region) {
    const icu::Locale locale(region.locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalPointer<icu::StringEnumeration> keywords(locale.createKeywords(status));
    if (locale.isBogus() || U_FAILURE(status) || keywords.isValid() || *locale.getCountry() == '\0')
        return std::nullopt;
    const LocaleData bundles(locale);
    if (!bundles.valid() || !countsGregorian(bundles))
        return std::nullopt;
    auto pattern = clockPatternOf(bundles);
    auto digits = digitsOf(bundles);
    if (!pattern || !digits)
        return std::nullopt;
    auto parts = std::make_unique<Parts>();
    parts->pattern = utf8(*pattern);
    parts->pieces = Parts::piecesOf(*pattern);
    for (auto& piece : parts->pieces) {
        if (piece.letter != 0 && !Parts::takeNames(piece, bundles))
            return std::nullopt;
    }
    parts->digits = std::move(*digits);
    parts->zone.reset(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(region.timeZone))));
    if (!parts->zone)
        return std::nullopt;
    return ClockPattern(std::move(parts));
}

const std::string& ClockPattern::pattern() const {
    return parts->pattern;
}

std::optional<std::string> ClockPattern::text(dispatch::Date date) const {
    // ICU counts milliseconds since 1970, within about five million years of it.
    const double milliseconds = std::floor(date.unixSeconds()) * 1000.0;
    if (!(std::abs(milliseconds) < 1e17))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t daylight = 0;
    parts->zone->getOffset(milliseconds, false, raw, daylight, status);
    if (U_FAILURE(status))
        return std::nullopt;
    const auto seconds = static_cast<std::int64_t>(milliseconds / 1000) + (raw + daylight) / 1000;
    const std::int64_t days = dispatch::floorDivide(seconds, secondsPerDay);
    static const std::int64_t gregorianStart = dispatch::CivilDay{1582, 10, 15}.daysSince1970();
    if (days < gregorianStart)
        return std::nullopt;
    const dispatch::CivilDay day = dispatch::CivilDay::fromDaysSince1970(days);
    const auto secondOfDay = static_cast<int>(seconds - days * secondsPerDay);
    const int hour = secondOfDay / 3600;
    // 1970-01-01 was a Thursday; weekdays count from Sunday.
    const auto weekday = static_cast<int>(days + 4 - dispatch::floorDivide(days + 4, 7) * 7);

    std::string text;
    auto number = [&](int value, int count) {
        const std::string written = std::to_string(value);
        for (auto padding = static_cast<int>(written.size()); padding < count; ++padding)
            text += parts->digits[0];
        for (char digit : written)
            text += parts->digits[static_cast<std::size_t>(digit - '0')];
    };
    for (const auto& piece : parts->pieces) {
        switch (piece.letter) {
        case 0:
            text += piece.literal;
            break;
        case u'E':
        case u'c':
            text += piece.names[static_cast<std::size_t>(weekday)];
            break;
        case u'M':
        case u'L':
            if (piece.names.empty())
                number(day.month, piece.count);
            else
                text += piece.names[static_cast<std::size_t>(day.month - 1)];
            break;
        case u'd':
            number(day.day, piece.count);
            break;
        case u'h':
            number(hour % 12 == 0 ? 12 : hour % 12, piece.count);
            break;
        case u'H':
            number(hour, piece.count);
            break;
        case u'K':
            number(hour % 12, piece.count);
            break;
        case u'k':
            number(hour == 0 ? 24 : hour, piece.count);
            break;
        case u'm':
            number(secondOfDay % 3600 / 60, piece.count);
            break;
        case u'a':
            text += piece.names[hour < 12 ? 0 : 1];
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace viewkit
