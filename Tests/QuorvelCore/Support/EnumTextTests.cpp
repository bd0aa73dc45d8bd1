/*
 * Checks the text mapping fed by EnumTraits, using a two-case enum declared here: toText, fromText
 * and allCases.
 */
#include <gtest/gtest.h>

#include "QuorvelCore/Support/EnumText.hpp"

namespace quorvel {

enum class Fruit { apple, pear };

// The specialisation sits in namespace quorvel so the library's templates find it. The order of
// the names sets the order that allCases returns.
template <> struct EnumTraits<Fruit> {
    static constexpr std::array names{std::pair{Fruit::apple, std::string_view{"apple"}},
                                      std::pair{Fruit::pear, std::string_view{"pear"}}};
};

namespace {

TEST(EnumText, MapsCasesToTheirTextAndBackExactly) {
    EXPECT_EQ(toText(Fruit::pear), "pear");
    EXPECT_EQ(fromText<Fruit>("apple"), Fruit::apple);
    // Matching is exact and case-sensitive, and both unknown and empty text give nullopt.
    EXPECT_EQ(fromText<Fruit>("Apple"), std::nullopt);
    EXPECT_EQ(fromText<Fruit>(""), std::nullopt);
    EXPECT_EQ(allCases<Fruit>(), (std::array{Fruit::apple, Fruit::pear}));
}

} // namespace
} // namespace quorvel
