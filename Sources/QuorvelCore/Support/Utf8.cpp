/*
 * Converts between UTF-8 bytes and Unicode scalars, and trims blanks from the ends of a byte view.
 * decode checks each sequence as it reads it. An ill-formed piece becomes one U+FFFD, and reading
 * resumes at the first byte that could not continue that piece. encode picks each byte count from
 * the value alone. repaired and isValid in the header chain the two functions, relying on decode
 * yielding only scalars or U+FFFD.
 */
#include "QuorvelCore/Support/Utf8.hpp"

#include <climits>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quorvel {

std::u32string Utf8::decode(std::string_view bytes) {
    std::u32string scalars;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        // ASCII bytes are taken as they are.
        if (lead < 0x80) {
            scalars.push_back(lead);
            ++i;
            continue;
        }
        // The second byte's range excludes overlong forms, surrogates and scalars above U+10FFFF.
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t scalar = 0;
        // Lead bytes 80 to C1 and F5 to FF match no range, so length stays 0. The loop below does
        // not run, and that one byte becomes U+FFFD.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            scalar = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            scalar = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            // Example: "ED A0 80" would be a surrogate. A0 is above ED's limit of 9F, so the piece
            // ends after ED. A0 and 80 then each fail as lead bytes, giving three U+FFFD.
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            scalar = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // j stops at the first byte that does not continue the sequence; it starts the next piece.
        std::size_t j = i + 1;
        int taken = 1;
        for (; taken < length; ++taken, ++j) {
            const unsigned char first = taken == 1 ? low : 0x80;
            const unsigned char last = taken == 1 ? high : 0xBF;
            // A sequence cut off by the end counts as one piece: "E2 82" at the end gives a single
            // U+FFFD.
            if (j >= size || data[j] < first || data[j] > last)
                break;
            // Each continuation byte adds six bits: "C3 A9" gives 0x03 << 6 | 0x29 = U+00E9.
            scalar = (scalar << 6) | (data[j] & 0x3F);
        }
        const bool valid = length > 0 && taken == length;
        scalars.push_back(valid ? scalar : U'\uFFFD');
        i = j;
    }
    return scalars;
}

// Below 0x80 a scalar takes one byte, below 0x800 two, below 0x10000 three, and otherwise four:
// U+00E9 gives C3 A9.
std::string Utf8::encode(std::u32string_view scalars) {
    std::string out;
    for (const char32_t scalar : scalars) {
        if (scalar < 0x80) {
            out += static_cast<char>(scalar);
        } else if (scalar < 0x800) {
            out += static_cast<char>(0xC0 | (scalar >> 6));
            out += static_cast<char>(0x80 | (scalar & 0x3F));
        } else if (scalar < 0x10000) {
            out += static_cast<char>(0xE0 | (scalar >> 12));
            out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (scalar & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (scalar >> 18));
            out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (scalar & 0x3F));
        }
    }
    return out;
}

std::string_view Utf8::trimmingBlanks(std::string_view bytes) {
    // ICU's macros take int32 lengths, so longer input comes back untrimmed.
    if (bytes.size() > INT32_MAX)
        return bytes;
    const auto* text = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 scalar = 0;
        U8_NEXT(text, next, length, scalar);
        if (scalar < 0 || !u_isblank(scalar))
            break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 scalar = 0;
        // U8_PREV never steps back before start, so the backward scan cannot reread what the
        // forward scan trimmed. All-blank input ends with start at the length and gives an empty
        // view.
        U8_PREV(text, start, previous, scalar);
        if (scalar < 0 || !u_isblank(scalar))
            break;
        end = previous;
    }
    return bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

} // namespace quorvel
