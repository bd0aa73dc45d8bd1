/*
 * Tests SystemNames, which picks the display name of the system's accessibility settings pane.
 * From an optional English string table it takes the ACCESSIBILITY entry when usable; otherwise it
 * falls back to the older name. A current name is kept as shared state and set with
 * setAccessibility, and accessibilityRenamed reports whether it differs from the older one.
 */
#include <gtest/gtest.h>

#include <string>

#include "QuorvelCore/Support/SystemNames.hpp"

namespace {

using quorvel::SystemNames;
using Table = SystemNames::EnglishTable;

TEST(SystemNames, ReadsThePaneNameFromTheEnglishTable) {
    // The limit is 60 characters: 60 pass and 61 fall back.
    const std::string sixty(60, 'a');
    const std::string sixtyOne(61, 'a');
    std::string sixtyAccented;
    for (int i = 0; i < 60; ++i)
        sixtyAccented += "\u00E9"; // two bytes each: the limit counts characters
    struct Case {
        const char* what;
        std::optional<Table> table;
        std::string expected;
    };
    // Falls back to the older name when there is no table, no ACCESSIBILITY key in exactly that
    // case, or a non-text entry. It also falls back when the entry is empty or over 60 characters
    // after trimming white space and line breaks, Unicode ones included, from both ends. Spaces
    // inside the name are kept.
    const Case cases[] = {
        {"no table", std::nullopt, "Accessibility"},
        {"empty table", Table{}, "Accessibility"},
        {"no entry", Table{{"PRIVACY", "Privacy"}}, "Accessibility"},
        {"key in another case", Table{{"Accessibility", "Assistive Control"}}, "Accessibility"},
        {"entry not text", Table{{"ACCESSIBILITY", std::nullopt}}, "Accessibility"},
        {"empty entry", Table{{"ACCESSIBILITY", ""}}, "Accessibility"},
        {"blanks only", Table{{"ACCESSIBILITY", " \t\n \r\n"}}, "Accessibility"},
        {"plain name", Table{{"ACCESSIBILITY", "Assistive Control"}}, "Assistive Control"},
        {"trimmed at both ends", Table{{"ACCESSIBILITY", "\n  Assistive Control \t"}}, "Assistive Control"},
        {"inner blanks kept", Table{{"ACCESSIBILITY", " A  B "}}, "A  B"},
        {"unicode spaces trimmed", Table{{"ACCESSIBILITY", "\u00A0Assistive\u2028"}}, "Assistive"},
        {"60 characters", Table{{"ACCESSIBILITY", sixty}}, sixty},
        {"60 characters and a line break", Table{{"ACCESSIBILITY", sixty + "\n"}}, sixty},
        {"61 characters", Table{{"ACCESSIBILITY", sixtyOne}}, "Accessibility"},
        {"61 characters after trimming", Table{{"ACCESSIBILITY", " " + sixtyOne + " "}}, "Accessibility"},
        {"60 two-byte characters", Table{{"ACCESSIBILITY", sixtyAccented}}, sixtyAccented},
        {"61 two-byte characters", Table{{"ACCESSIBILITY", sixtyAccented + "\u00E9"}}, "Accessibility"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemNames::accessibility(c.table), c.expected) << c.what;
}

class SystemNamesCurrent : public testing::Test {
protected:
    // The current name is shared across tests, so each test restores the older name and leaves the
    // next one in the starting state.
    void TearDown() override { SystemNames::setAccessibility(std::string(SystemNames::olderAccessibility)); }
};

TEST_F(SystemNamesCurrent, StartsWithTheOlderNameAndIsNotRenamed) {
    EXPECT_EQ(SystemNames::olderAccessibility, "Accessibility");
    EXPECT_EQ(SystemNames::accessibility(), "Accessibility");
    EXPECT_FALSE(SystemNames::accessibilityRenamed());
}

// Renamed means any difference in text from the older name, and setting that exact name again
// clears it.
TEST_F(SystemNamesCurrent, IsRenamedExactlyWhenTheNameDiffers) {
    SystemNames::setAccessibility("Assistive Control");
    EXPECT_EQ(SystemNames::accessibility(), "Assistive Control");
    EXPECT_TRUE(SystemNames::accessibilityRenamed());
    // Exact text equality: a change of letter case is a new name.
    SystemNames::setAccessibility("accessibility");
    EXPECT_TRUE(SystemNames::accessibilityRenamed());
    SystemNames::setAccessibility("Accessibility");
    EXPECT_FALSE(SystemNames::accessibilityRenamed());
}

} // namespace
