#include "QuorvelCore/Support/SystemNames.hpp"

#include <cstdint>
#include <memory>
#include <mutex>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace quorvel {

namespace {

// Written once at start-up and read by the interface; the lock keeps a late write from tearing a read.
struct Current {
    std::mutex lock;
    std::string name{SystemNames::olderAccessibility};
};

Current& current() {
    static Current shared;
    return shared;
}

// White space and line breaks are Unicode's White_Space characters, so a no-break space or a line
// separator at either end is trimmed as well.
std::string_view trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Characters as a reader counts them: user-perceived characters (grapheme clusters), not bytes.
std::int32_t characterCount(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters)
        return unicode.countChar32();
    characters->setText(unicode);
    std::int32_t count = 0;
    for (std::int32_t at = characters->next(); at != icu::BreakIterator::DONE; at = characters->next())
        ++count;
    return count;
}

} // namespace

std::string SystemNames::accessibility() {
    std::lock_guard guard(current().lock);
    return current().name;
}

void SystemNames::setAccessibility(std::string name) {
    std::lock_guard guard(current().lock);
    current().name = std::move(name);
}

bool SystemNames::accessibilityRenamed() {
    return accessibility() != olderAccessibility;
}

std::string SystemNames::accessibility(const std::optional<EnglishTable>& fromEnglishTable) {
    const std::string fallback{olderAccessibility};
    if (!fromEnglishTable)
        return fallback;
    auto entry = fromEnglishTable->find("ACCESSIBILITY");
    if (entry == fromEnglishTable->end() || !entry->second)
        return fallback;
    std::string_view name = trimmed(*entry->second);
    if (name.empty() || characterCount(name) > 60)
        return fallback;
    return std::string(name);
}

} // namespace quorvel
