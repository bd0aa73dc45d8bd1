/*
 * Builds the query string and the full link for the feedback page from optional facts: app
 * version, interface language, the owner's language when the interface lacks it, days since first
 * use and a star rating. canonicalTag reduces any language tag to "language" or "language-REGION".
 * It splits the tag on '-' and '_' and measures each piece in user-perceived characters with ICU.
 * query keeps only the items with usable values and percent-encodes each name and value. url
 * appends that text to a base only when the joined result still passes isURL.
 */
#include "QuorvelCore/Support/SurveyQuery.hpp"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "QuorvelCore/Support/Numeric.hpp"
#include "QuorvelCore/Support/Utf8.hpp"

namespace quorvel {

namespace {

// Seconds in one day, the divisor that turns the elapsed seconds into days.
constexpr double secondsPerDay = 86400;

std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// One piece of a language tag, seen as user-perceived characters.
struct TagPiece {
    icu::UnicodeString text;
    int characters = 0;
    bool letters = true;
    bool digits = true;
};

// If ICU cannot make the break iterator, the piece is marked neither letters nor digits and counts
// 0 characters, so canonicalTag rejects it as a language and skips it as a subtag.
TagPiece measure(const icu::UnicodeString& text) {
    TagPiece piece{text};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> boundaries(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !boundaries) {
        piece.letters = piece.digits = false;
        return piece;
    }
    boundaries->setText(text);
    // A character is judged by its first code point; marks that follow belong to it.
    for (int32_t start = boundaries->first(); start != icu::BreakIterator::DONE && start < text.length();
         start = boundaries->next()) {
        UChar32 c = text.char32At(start);
        ++piece.characters;
        piece.letters = piece.letters && u_isalpha(c);
        piece.digits = piece.digits && u_isdigit(c);
    }
    return piece;
}

// Both '-' and '_' split, so "EN_us" and "en-US" give the same pieces. Letting i reach the length
// flushes the final piece. Empty pieces are dropped: "-en--us" gives "en" and "us".
std::vector<icu::UnicodeString> pieces(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> result;
    int32_t start = 0;
    for (int32_t i = 0; i <= text.length(); ++i) {
        if (i == text.length() || text.charAt(i) == u'-' || text.charAt(i) == u'_') {
            if (i > start)
                result.emplace_back(text, start, i - start);
            start = i + 1;
        }
    }
    return result;
}

// Only ASCII bytes qualify, so every byte of a multi-byte UTF-8 character is escaped.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Works byte by byte with uppercase hex: in UTF-8, "é" (C3 A9) becomes "%C3%A9", and "&" becomes
// "%26".
std::string percentEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += hex[c >> 4];
            result += hex[c & 0x0F];
        }
    }
    return result;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// An absolute URL: a scheme, then only characters RFC 3986 allows, with well-formed escapes.
bool isURL(std::string_view text) {
    auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto colon = text.find(':');
    // The scheme must be non-empty and start with a letter, so ":x" and "1a:x" fail.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0]))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    constexpr std::string_view delimiters = ":/?#[]@!$&'()*+,;=";
    // This scan starts at index 0 and covers the scheme and colon as well. Each byte must be
    // unreserved, a delimiter, or a '%' with two hex digits. Spaces and bytes above 0x7F fail.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // This rejects an escape cut short at the end: "a:%4" fails, while "a:%41" passes and
            // skips past both digits.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
        } else if (!isUnreserved(static_cast<unsigned char>(c)) &&
                   delimiters.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::int64_t> SurveyQuery::daysSinceInstall(std::optional<Date> installedAt, Date now) {
    // A first-use date after now gives none rather than a negative count; equal dates give 0.
    if (!installedAt || *installedAt > now)
        return std::nullopt;
    // A hand-edited date far in the past saturates instead of overflowing.
    return saturatingInt64(now.secondsSince(*installedAt) / secondsPerDay);
}

std::string SurveyQuery::missingLanguage(const std::optional<std::string>& tag) {
    std::string canonical = canonicalTag(tag.value_or(""));
    // English needs nothing; the canonical form's language piece comes first.
    if (canonical.empty() || canonical.substr(0, canonical.find('-')) == "en")
        return {};
    return canonical;
}

std::string SurveyQuery::canonicalTag(std::string_view tag) {
    tag = Utf8::trimmingBlanks(tag);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(tag.data(), static_cast<int32_t>(std::min<std::size_t>(tag.size(), INT32_MAX))));
    std::vector<icu::UnicodeString> parts = pieces(text);
    if (parts.empty())
        return {};

    TagPiece language = measure(parts.front());
    // The language must be two or three letters: "e" and "engl" give empty text, and "EN" gives
    // "en".
    if (language.characters < 2 || language.characters > 3 || !language.letters)
        return {};
    std::string result = toUtf8(language.text.toLower(icu::Locale::getRoot()));

    std::optional<std::string> script;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        TagPiece piece = measure(parts[i]);
        // "en-x-foo" gives "en": nothing after the singleton is read.
        if (piece.characters == 1)
            break; // what follows a singleton is not a language's subtag
        // A script is only remembered and the scan goes on, so a later region wins: "zh-Hant-HK"
        // gives "zh-HK". Pieces of other shapes, such as five-letter variants, are passed over.
        if (piece.characters == 4 && piece.letters) {
            script = toUtf8(piece.text.toLower(icu::Locale::getRoot()));
        } else if (piece.characters == 2 && piece.letters) {
            return result + "-" + toUtf8(piece.text.toUpper(icu::Locale::getRoot()));
        } else if (piece.characters == 3 && piece.digits) {
            return result + "-" + toUtf8(piece.text);
        }
    }
    // Only Chinese needs its script, and only to pick the region that writes it.
    if (result == "zh" && script == "hant")
        return "zh-TW";
    if (result == "zh" && script == "hans")
        return "zh-CN";
    return result;
}

std::string SurveyQuery::query(const std::optional<std::string>& version,
                               const std::optional<std::string>& language, std::optional<std::int64_t> days,
                               std::optional<std::int64_t> stars, const std::optional<std::string>& missing) {
    // Items keep this fixed order: app, v, hl, hlc, d, s. Negative days and stars outside 1 to 3
    // are left out. Version "1.2", days 5 and stars 4 give "app=mac&v=1.2&d=5".
    std::vector<std::pair<std::string, std::string>> items{{"app", app}};
    if (version && !version->empty())
        items.emplace_back("v", *version);
    if (language && !language->empty())
        items.emplace_back("hl", *language);
    if (missing && !missing->empty())
        items.emplace_back("hlc", *missing);
    if (days && *days >= 0)
        items.emplace_back("d", std::to_string(*days));
    if (stars && *stars >= 1 && *stars <= 3)
        items.emplace_back("s", std::to_string(*stars));

    std::string text;
    for (const auto& [name, value] : items) {
        if (!text.empty())
            text += '&';
        text += percentEncoded(name) + "=" + percentEncoded(value);
    }
    return text;
}

std::string SurveyQuery::url(const std::string& base, const std::string& query) {
    if (query.empty())
        return base;
    // When the joined text fails isURL, for example because the base holds a space, the base is
    // returned without the query.
    std::string result = base + (base.find('?') != std::string::npos ? "&" : "?") + query;
    return isURL(result) ? result : base;
}

} // namespace quorvel
