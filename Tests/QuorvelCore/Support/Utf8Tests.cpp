#include <gtest/gtest.h>

#include <string>

#include "QuorvelCore/Support/Utf8.hpp"

namespace quorvel {
namespace {

TEST(Utf8, RepairsEachIllFormedPieceWithOneReplacement) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string repaired;
    };
    const Case cases[] = {
        {"", ""},
        {"B-1 \xC3\xA9\xF0\x9F\x98\x80", "B-1 \xC3\xA9\xF0\x9F\x98\x80"}, // two- and four-byte scalars
        {"a\xFFz", "a" + replacement + "z"},
        {"\xE2\x82", replacement},                                 // a cut-off sequence is one piece
        {"\xC0\xAF", replacement + replacement},                   // overlong: neither byte starts a scalar
        {"\xED\xA0\x80", replacement + replacement + replacement}, // a surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement}, // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8::repaired(c.bytes), c.repaired) << c.bytes;
        EXPECT_EQ(Utf8::isValid(c.bytes), c.bytes == c.repaired) << c.bytes;
    }
    EXPECT_EQ(Utf8::decode("\xC3\xA9x"), U"\u00E9x");
}

} // namespace
} // namespace quorvel
