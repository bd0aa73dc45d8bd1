#pragma once

#include <string>
#include <string_view>

namespace quorvel {

/// UTF-8 bytes as Unicode scalars and back, for text that comes from outside: tool output, kernel
/// values, files.
struct Utf8 {
    /// Every ill-formed piece (its longest valid beginning, at least one byte) becomes U+FFFD.
    static std::u32string decode(std::string_view bytes);
    static std::string encode(std::u32string_view scalars);
    /// The bytes with every ill-formed piece replaced by U+FFFD.
    static std::string repaired(std::string_view bytes) { return encode(decode(bytes)); }
    static bool isValid(std::string_view bytes) { return repaired(bytes) == bytes; }
    /// The bytes without the white space that is no line break (the tab and every space separator,
    /// such as the no-break and the em space) at either end; an ill-formed piece stops the trim.
    static std::string_view trimmingBlanks(std::string_view bytes);
};

} // namespace quorvel
