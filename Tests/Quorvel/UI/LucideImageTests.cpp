/*
 * Tests LucideImage rendering, with each test driving its own VirtualRunLoop. The first test
 * samples pixels of a 2x render to check the stroke's colour and its width at two sizes. The
 * second checks that the icon gives no accessibility elements. The last writes a sheet of every
 * icon at four sizes, light beside dark.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "Quorvel/UI/LucideImage.hpp"
#include "Quorvel/UI/Theme.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"

namespace {

using namespace quorvel;
using namespace viewkit;

TEST(LucideImage, StrokesTheIconInTheForegroundColourAtItsScaledWidth) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    // The cross at 24 pt with line width 2 runs corner to corner 2 pt wide; at 12 pt it is 1 pt wide.
    struct Case {
        double size;
        Point onStroke, offStroke;
    };
    // Worked numbers: at 24 pt the point (12, 7) lies 5/√2 ≈ 3.5 pt from the diagonal, beyond the
    // 1 pt half-width, so it stays clear. At 12 pt the point (6, 4) lies 2/√2 ≈ 1.4 pt from it,
    // beyond the 0.5 pt half-width.
    const std::vector<Case> cases{{24, {12, 12}, {12, 7}}, {12, {6, 6}, {6, 4}}};
    for (const auto& c : cases) {
        // Rendered in light mode at scale 2, so a point maps to pixel coordinates doubled, as the
        // samples below use.
        auto image = uitest::render(
            loop,
            [&] { return LucideImage(Lucide::x, c.size, 2).body().foregroundStyle(Color::hex(0xC42B1C)); },
            false, 2);
        // The image's size is in points, so it equals the icon size whatever the scale.
        ASSERT_EQ(image.size(), (Size{c.size, c.size}));
        Color on = image.pixel(static_cast<int>(c.onStroke.x * 2), static_cast<int>(c.onStroke.y * 2));
        // The 0.02 tolerance allows for antialiasing; only red and green are compared.
        EXPECT_NEAR(on.red, 0xC4 / 255.0, 0.02) << c.size;
        EXPECT_NEAR(on.green, 0x2B / 255.0, 0.02) << c.size;
        Color off = image.pixel(static_cast<int>(c.offStroke.x * 2), static_cast<int>(c.offStroke.y * 2));
        // Off the stroke the pixel must be exactly the light background, which shows that no ink
        // spreads there.
        EXPECT_EQ(off, Color::hex(0xECECEC)) << c.size;
    }
}

TEST(LucideImage, IsHiddenFromAccessibility) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    HostingView host(
        loop, [] { return LucideImage(Lucide::power, 34, 2.4).body(); }, uitest::environment());
    host.rebuildNow();
    // The glyph is decorative, so a hosted icon alone must leave the host with no elements at all.
    EXPECT_TRUE(host.accessibilityElements().empty());
}

// Every icon at the sizes the interface uses, in the secondary text and accent colours, light and dark.
TEST(LucideImage, IconSheet) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    auto sheet = [](bool dark) {
        return [dark] {
            std::vector<View> rows;
            for (double size : {13.0, 16.0, 24.0, 34.0}) {
                std::vector<View> icons;
                // A 40 pt label column names the size, and each icon then sits in its own 40 × 40
                // cell.
                icons.push_back(Text(std::to_string(static_cast<int>(size)) + " pt")
                                    .font(Font::style(TextStyle::caption))
                                    .foregroundStyle(Theme::secondaryText.style())
                                    .frame(40, std::nullopt, Alignment::leading));
                for (Lucide icon : allCases<Lucide>()) {
                    // Three icons take theme colours and the rest take primary, so the sheet shows
                    // the tints the interface gives them.
                    Style ink = icon == Lucide::triangleAlert ? Theme::caution.style()
                                : icon == Lucide::circleAlert ? Theme::critical.style()
                                : icon == Lucide::check       ? Theme::jade.style()
                                                              : Style(SemanticColor::primary);
                    icons.push_back(LucideImage(icon, size, 2).body().foregroundStyle(ink).frame(40, 40));
                }
                rows.push_back(HStack(VerticalAlignment::center, 0, std::move(icons)));
            }
            return VStack(HorizontalAlignment::leading, 4, std::move(rows)).padding(16);
        };
    };
    auto light = uitest::render(loop, sheet(false), false);
    auto dark = uitest::render(loop, sheet(true), true);
    // The light and dark renders are placed side by side in one file.
    uitest::writeSheet(uitest::sideBySide({light, dark}), "icon-sheet.png");
}

} // namespace
