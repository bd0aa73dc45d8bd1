// The one escaping of control characters that the log and the console's labels share: the same for
// controls, and apart only where text stands between double quotes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dispatch/EscapedText.hpp"

namespace {

using dispatch::EscapedText;
using Quoting = EscapedText::Quoting;

TEST(EscapedText, ShowsEveryControlAndEscapesQuotesOnlyBetweenQuotes) {
    struct Case {
        std::string text;
        std::string plain;
        std::string quoted;
    };
    const std::vector<Case> cases{
        {"Quorvel \u2014 Active", "Quorvel \u2014 Active", "Quorvel \u2014 Active"},
        {"a\r\nb\tc", "a\\r\\nb\\tc", "a\\r\\nb\\tc"},
        {std::string("\0\x1b\x1f\x7f", 4), "\\x00\\x1b\\x1f\\x7f", "\\x00\\x1b\\x1f\\x7f"},
        // Backslashes and quotes: kept in a log line, escaped where quotes must read back.
        {R"(C:\path "x")", R"(C:\path "x")", R"(C:\\path \"x\")"},
        {R"(\n)", R"(\n)", R"(\\n)"},
        // Bytes past ASCII are kept, C1 controls and bytes that are no UTF-8 included.
        {"next\xc2\x85line\xff", "next\xc2\x85line\xff", "next\xc2\x85line\xff"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapedText::of(c.text), c.plain) << c.text;
        EXPECT_EQ(EscapedText::of(c.text, Quoting::doubleQuotes), c.quoted) << c.text;
    }
    // Appending keeps what was there.
    std::string line = "INFO ";
    EscapedText::append(line, "two\nlines");
    EXPECT_EQ(line, "INFO two\\nlines");
}

} // namespace
