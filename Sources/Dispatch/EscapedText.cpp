#include "Dispatch/EscapedText.hpp"

namespace dispatch {

namespace {

/// The escape for a byte, or none for one that is written as it is.
std::string_view escapeOf(char c, EscapedText::Quoting quoting, char (&hex)[5]) {
    static constexpr char digits[] = "0123456789abcdef";
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case '\\':
        return quoting == EscapedText::Quoting::doubleQuotes ? "\\\\" : std::string_view();
    case '"':
        return quoting == EscapedText::Quoting::doubleQuotes ? "\\\"" : std::string_view();
    default:
        break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f)
        return {};
    hex[0] = '\\';
    hex[1] = 'x';
    hex[2] = digits[byte >> 4];
    hex[3] = digits[byte & 0xf];
    return {hex, 4};
}

} // namespace

void EscapedText::append(std::string& into, std::string_view text, Quoting quoting) {
    char hex[5] = {};
    // Runs of plain bytes are appended whole: most text has nothing to escape.
    std::size_t from = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::string_view escape = escapeOf(text[at], quoting, hex);
        if (escape.empty())
            continue;
        into.append(text, from, at - from);
        into += escape;
        from = at + 1;
    }
    into.append(text, from);
}

std::string EscapedText::of(std::string_view text, Quoting quoting) {
    std::string result;
    result.reserve(text.size());
    append(result, text, quoting);
    return result;
}

} // namespace dispatch
