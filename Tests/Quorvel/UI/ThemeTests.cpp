/*
 * Table-driven checks of the theme palette, the appearance-name test and the orb's colour
 * blending. Each case row streams its name into failure messages, so a mismatch names the colour
 * or appearance involved. Colours are compared exactly, except the half-way blend, which allows
 * for floating-point rounding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quorvel/UI/OrbColors.hpp"
#include "Quorvel/UI/Theme.hpp"

namespace {

using namespace quorvel;
using viewkit::Color;

TEST(Theme, EachColourResolvesForTheAppearanceAndOnlySecondaryTextForContrast) {
    struct Case {
        const char* name;
        const ThemeColor& color;
        Color light, dark, contrastLight, contrastDark;
    };
    // Byte channels become fractions of 255 with full alpha, so 0x87 (135) becomes 135/255.
    auto rgb = [](int r, int g, int b) { return Color{r / 255.0, g / 255.0, b / 255.0, 1}; };
    const std::vector<Case> cases{
        {"jade", Theme::jade, rgb(0x07, 0x87, 0x5E), rgb(0x3D, 0xD0, 0x87), rgb(0x07, 0x87, 0x5E),
         rgb(0x3D, 0xD0, 0x87)},
        {"onJade", Theme::onJade, rgb(255, 255, 255), rgb(0, 0, 0), rgb(255, 255, 255), rgb(0, 0, 0)},
        {"jadeText", Theme::jadeText, rgb(0x04, 0x6B, 0x4A), rgb(0x8B, 0xE6, 0xB5), rgb(0x04, 0x6B, 0x4A),
         rgb(0x8B, 0xE6, 0xB5)},
        {"pausedInk", Theme::pausedInk, rgb(0x2F, 0x30, 0x33), rgb(0x8B, 0x8E, 0x94), rgb(0x2F, 0x30, 0x33),
         rgb(0x8B, 0x8E, 0x94)},
        {"caution", Theme::caution, rgb(0x9D, 0x5D, 0x00), rgb(0xFC, 0xE1, 0x00), rgb(0x9D, 0x5D, 0x00),
         rgb(0xFC, 0xE1, 0x00)},
        {"cautionFill", Theme::cautionFill, rgb(0xFF, 0xF4, 0xCE), rgb(0x43, 0x35, 0x19),
         rgb(0xFF, 0xF4, 0xCE), rgb(0x43, 0x35, 0x19)},
        {"critical", Theme::critical, rgb(0xC4, 0x2B, 0x1C), rgb(0xFF, 0x99, 0xA4), rgb(0xC4, 0x2B, 0x1C),
         rgb(0xFF, 0x99, 0xA4)},
        {"criticalFill", Theme::criticalFill, rgb(0xFD, 0xE7, 0xE9), rgb(0x44, 0x27, 0x26),
         rgb(0xFD, 0xE7, 0xE9), rgb(0x44, 0x27, 0x26)},
        // Grey at 0.62, and under Increase Contrast the label colour of the appearance.
        {"secondaryText", Theme::secondaryText, Color{0, 0, 0, 0.62}, Color{1, 1, 1, 0.62},
         Color{0, 0, 0, 0.85}, Color{1, 1, 1, 0.85}},
    };
    for (const auto& c : cases) {
        // Going by the case fields, the first argument selects dark and the second Increase
        // Contrast; only secondaryText differs between the contrast and plain columns.
        EXPECT_EQ(c.color.resolve(false, false), c.light) << c.name;
        EXPECT_EQ(c.color.resolve(true, false), c.dark) << c.name;
        EXPECT_EQ(c.color.resolve(false, true), c.contrastLight) << c.name;
        EXPECT_EQ(c.color.resolve(true, true), c.contrastDark) << c.name;
    }
    // A colour built from light and dark 0xRRGGBB values must equal jade, whose row holds the same
    // bytes.
    EXPECT_EQ(Theme::dynamic(0x07875E, 0x3DD087), Theme::jade);
}

TEST(Theme, OnlyTheDarkAquaFamilyTakesDarkValues) {
    struct Case {
        std::string name;
        bool dark;
    };
    const std::vector<Case> cases{
        {"NSAppearanceNameDarkAqua", true},
        {"NSAppearanceNameAccessibilityHighContrastDarkAqua", true},
        {"NSAppearanceNameAqua", false},
        {"NSAppearanceNameAccessibilityHighContrastAqua", false},
        // Matching neither: the light values.
        {"NSAppearanceNameVibrantDark", false},
        {"", false},
        {"nsappearancenamedarkaqua", false},
    };
    // Matching is exact and case-sensitive: the lowercase name, the empty name and VibrantDark all
    // resolve light.
    for (const auto& c : cases)
        EXPECT_EQ(Theme::prefersDark(c.name), c.dark) << c.name;
}

TEST(OrbColors, MixBlendsEachChannelAndIsExactAtItsEnds) {
    // Every pair the sphere blends, and the colours they come from.
    for (std::size_t i = 0; i < 3; ++i) {
        // For each of the three indices, both off palettes blend toward the same on colour.
        for (const auto& off : {OrbColors::offLight[i], OrbColors::offDark[i]}) {
            EXPECT_EQ(OrbColors::mix(off, OrbColors::on[i], 0), off);
            EXPECT_EQ(OrbColors::mix(off, OrbColors::on[i], 1), OrbColors::on[i]);
        }
    }
    // Channels blend linearly: red (169 + 117) / 2 = 143, green (172 + 221) / 2 = 196.5, blue (178
    // + 168) / 2 = 173.
    Color half = OrbColors::mix(Color::hex(0xA9ACB2), Color::hex(0x75DDA8), 0.5);
    EXPECT_DOUBLE_EQ(half.red, 143 / 255.0);
    EXPECT_DOUBLE_EQ(half.green, 196.5 / 255.0);
    EXPECT_DOUBLE_EQ(half.blue, 173 / 255.0);
    EXPECT_EQ(half.alpha, 1);
    // Not clamped, and always opaque.
    Color beyond = OrbColors::mix(Color{0.2, 0.4, 0.6, 0.3}, Color{0.4, 0.4, 0.2, 0.5}, 2);
    // At t = 2 the blend extrapolates as a + (b − a)·t: red 0.2 + 0.2·2 = 0.6, and blue 0.6 −
    // 0.4·2 = −0.2.
    EXPECT_DOUBLE_EQ(beyond.red, 0.6);
    EXPECT_DOUBLE_EQ(beyond.green, 0.4);
    EXPECT_DOUBLE_EQ(beyond.blue, -0.2);
    // Alpha is 1 although neither input alpha (0.3, 0.5) is.
    EXPECT_EQ(beyond.alpha, 1);
    EXPECT_EQ(OrbColors::halo, Color::hex(0x28BE78));
    EXPECT_EQ(OrbColors::haloDark, Color::hex(0x3DD087));
}

} // namespace
