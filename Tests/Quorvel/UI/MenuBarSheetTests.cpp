/*
 * Draws a reference sheet of the menu-bar template icons and writes it as a PNG for people to look
 * at, instead of checking pixels. Each icon is loaded by imageFor, which may add the update dot
 * and the lid tint that a Variant asks for. drawStrip places every column's icon on one rounded
 * bar, drawMagnifiedStrip renders such a strip at a display scale and enlarges it, and
 * drawMenuBarEnd sets the icons beside Wi-Fi, battery and clock glyphs. The test draws its
 * sections from the top down with a running y, so the height it works out first must add up the
 * same steps. The only checks are that each icon loads, the sheet is valid and the PNG write
 * returns no error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/UI/LucideImage.hpp"
#include "Quorvel/UI/MenuBarImages.hpp"
#include "Tests/Quorvel/UI/BundleResources.hpp"
#include "Tests/ViewKit/SheetFolder.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"

namespace {

using namespace quorvel;
using viewkit::Color;
using viewkit::Image;
using viewkit::Painter;
using viewkit::Rect;

const Color paper = Color::white(1);
const Color label = Color::white(0, 0.85);
const Color secondary = Color::white(0, 0.5);
const Color lightBar = Color::hex(0xEEEEF0);
const Color darkBar = Color::hex(0x28282A);
// The inks the templates are drawn in on each bar; label has the same value as lightInk but is
// used only for text.
const Color lightInk = Color::white(0, 0.85);
const Color darkInk = Color::white(1);

// Pairs the resource name passed to templateImage with the header text shown above its column; the
// vector's order is the left-to-right order of every strip and header.
struct Column {
    const char* name;
    const char* title;
};
const std::vector<Column> columns{
    {"menubar-on", "On"},
    {"menubar-paused", "Paused"},
    {"menubar-problem", "Problem"},
    {"menubar-anim-on-1", "On 1"},
    {"menubar-anim-on-2", "On 2"},
    {"menubar-anim-on-3", "On 3"},
    {"menubar-anim-off-1", "Off 1"},
    {"menubar-anim-off-2", "Off 2"},
};

/// One way of showing the icons: the menu bar's appearance, the update dot, lid mode.
struct Variant {
    // title labels the row; dark picks the bar and ink colours and is passed to lidTinted; dot and
    // lid choose the extra treatments; increasedContrast is read only when lid is set.
    std::string title;
    bool dark = false;
    bool dot = false;
    bool lid = false;
    bool increasedContrast = false;
};

// A missing resource records a non-fatal failure naming it and falls back to a default
// MenuBarImage, so the sheet is still drawn. The lid tint is applied to the image that already
// carries the dot, so with both set the tint covers the dot as well.
MenuBarImage imageFor(const char* name, const Variant& variant) {
    auto image = MenuBarImages::templateImage(resources, name, false);
    EXPECT_TRUE(image) << name;
    MenuBarImage shown = image.value_or(MenuBarImage{});
    if (variant.dot)
        shown = MenuBarImages::withUpdateDot(shown);
    if (variant.lid)
        shown = MenuBarImages::lidTinted(shown, variant.dark, variant.increasedContrast);
    return shown;
}

// An 18-point icon is centred in each cell, leaving (50 − 18) / 2 = 16 points on each side and (24
// − 18) / 2 = 3 above and below.
constexpr double cell = 50, barHeight = 24;

/// The icons of every column on one strip of menu bar, the strip's top-left corner at (x, y).
void drawStrip(Painter& painter, double x, double y, const Variant& variant) {
    viewkit::Path bar;
    // The bar spans all columns: 50 × 8 = 400 points.
    bar.addRoundedRect({x, y, cell * columns.size(), barHeight}, 4);
    painter.fill(bar, variant.dark ? darkBar : lightBar);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Column i's box starts i cells plus 16 points from x; for i = 2 and x = 0 that is 100 +
        // 16 = 116.
        Rect box{x + i * cell + (cell - 18) / 2, y + (barHeight - 18) / 2, 18, 18};
        imageFor(columns[i].name, variant).draw(painter, box, variant.dark ? darkInk : lightInk);
    }
}

/// The strip drawn at `scale` pixels per point on its own, then enlarged so each of its pixels shows as
/// a square (nearest neighbour): what a display of that resolution shows, under a loupe.
void drawMagnifiedStrip(Painter& painter, double x, double y, double scale, double magnification,
                        const Variant& variant) {
    // The strip gets its own image at scale pixels per point (400 × 24 pixels at 1x, 800 × 48 at
    // 2x), so its pixel grid matches that display's grid.
    Image strip = Image::make({cell * columns.size(), barHeight}, scale);
    {
        Painter stripPainter(strip);
        // Paper goes down first so the rounded bar's transparent corners show white once enlarged.
        stripPainter.fillRect({0, 0, cell * columns.size(), barHeight}, paper);
        drawStrip(stripPainter, 0, 0, variant);
    }
    // The fast filter repeats each source pixel without smoothing; at 1x with magnification 2, one
    // pixel covers 2 × 2 points, which is 4 × 4 pixels on the 2x sheet.
    painter.drawImage(strip, {x, y, strip.size().width * magnification, strip.size().height * magnification},
                      1, viewkit::BlendMode::normal, viewkit::Filter::fast);
}

/// The right end of a menu bar: the three states as items, then the system's Wi-Fi and battery glyphs
/// and the clock, to judge the icon's size and weight among its neighbours.
void drawMenuBarEnd(Painter& painter, viewkit::TextSystem& texts, double x, double y, double width,
                    bool dark) {
    const Color ink = dark ? darkInk : lightInk;
    viewkit::Path bar;
    bar.addRoundedRect({x, y, width, barHeight}, 4);
    painter.fill(bar, dark ? darkBar : lightBar);
    double left = x + 12;
    // The three state icons, 18 points wide with 14 points between them, so left moves 32 points
    // per item: 12, 44, 76, then 108 after the last one.
    for (const char* name : {"menubar-on", "menubar-paused", "menubar-problem"}) {
        imageFor(name, Variant{"", dark}).draw(painter, {left, y + 3, 18, 18}, ink);
        left += 18 + 14;
    }
    // Each glyph is stroked at its own size and centred on the bar: 16 points for Wi-Fi and 20 for
    // the battery. left ends at 108 + 30 + 34 = 172 points past x, where the clock goes.
    for (auto [icon, size] : {std::pair{Lucide::wifi, 16.0}, std::pair{Lucide::batteryFull, 20.0}}) {
        LucideImage image(icon, size, 2);
        viewkit::Path path = image.shape().path({left, y + (barHeight - size) / 2, size, size});
        painter.stroke(path, ink, {image.strokeWidth(), viewkit::LineCap::round, viewkit::LineJoin::round});
        left += size + 14;
    }
    // The clock is a fixed string, so the sheet does not change with the time it is drawn.
    auto clock = texts.layout(
        viewkit::TextSpec::plain("Wed 15:42", viewkit::Font::system(13, viewkit::FontWeight::medium)));
    painter.drawText(*clock, {left, y + (barHeight - clock->size().height) / 2}, ink);
}

TEST(MenuBarSheets, IconSheet) {
    auto texts = viewkit::TextSystem::make(QUORVEL_FONTS_CONF);
    ASSERT_NE(texts, nullptr);
    auto text = [&](const std::string& words, double size,
                    viewkit::FontWeight weight = viewkit::FontWeight::regular) {
        return texts->layout(viewkit::TextSpec::plain(words, viewkit::Font::system(size, weight)));
    };

    // Fields after the title go in Variant's order: dark, dot, lid, increasedContrast.
    const std::vector<Variant> variants{
        {"Light menu bar", false},
        {"Dark menu bar", true},
        {"Update available, light", false, true},
        {"Update available, dark", true, true},
        {"Lid mode, light", false, false, true},
        {"Lid mode, dark", true, false, true},
        {"Lid mode, Increase Contrast", false, false, true, true},
        {"Lid mode and update, light", false, true, true},
        {"Lid mode and update, dark", true, true, true},
    };
    const std::vector<Variant> magnified{
        {"Light", false},
        {"Dark", true},
        {"Update, light", false, true},
        {"Lid mode, dark", true, false, true},
    };

    // The sheet is wide enough for the doubled strips: 24 × 2 + 170 + 400 × 2 = 1018 points.
    const double margin = 24, labelWidth = 170, magnification = 2;
    const double stripWidth = cell * columns.size();
    const double width = margin * 2 + labelWidth + stripWidth * magnification;
    const double rowGap = 8, headerHeight = 22, sectionGap = 26;
    const double magnifiedHeight = barHeight * magnification;
    // Title 30, subtitle 24, the two neighbour rows and the arrow row, then a gap, a header, nine
    // variant rows and a gap: 24 + 30 + 24 + 96 + 26 + 22 + 288 + 26 = 536.
    double height = margin + 30 + 24 + 3 * (barHeight + rowGap) + sectionGap + headerHeight +
                    variants.size() * (barHeight + rowGap) + sectionGap;
    // Each scale's section takes 22 + 22 + 4 × 56 + 26 = 294, twice; with the bottom margin the
    // height is 1148 points.
    height += 2 * (22 + headerHeight + magnified.size() * (magnifiedHeight + rowGap) + sectionGap);
    height += margin;

    // The sheet itself is at 2 pixels per point, so 1018 × 1148 points is 2036 × 2296 pixels.
    Image sheet = Image::make({width, height}, 2);
    ASSERT_TRUE(sheet.isValid());
    Painter painter(sheet);
    painter.fillRect({0, 0, width, height}, paper);

    double y = margin;
    painter.drawText(*text("Menu-bar icons", 17, viewkit::FontWeight::semibold), {margin, y}, label);
    y += 30;
    painter.drawText(*text("Templates in black at 85 % on the light bar and in white on the dark one; "
                           "lid mode in its own colours.",
                           12),
                     {margin, y}, secondary);
    y += 24;

    // Centres each column title within columnWidth and moves the shared y down by headerHeight,
    // since the lambda captures y by reference.
    auto drawHeader = [&](double left, double columnWidth) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            auto layout = text(columns[i].title, 11, viewkit::FontWeight::medium);
            double textX = left + i * columnWidth + (columnWidth - layout->size().width) / 2;
            painter.drawText(*layout, {textX, y}, secondary);
        }
        y += headerHeight;
    };
    const double stripX = margin + labelWidth;

    for (bool dark : {false, true}) {
        auto layout = text(dark ? "Among its neighbours, dark" : "Among its neighbours, light", 12);
        painter.drawText(*layout, {margin, y + (barHeight - layout->size().height) / 2}, label);
        // The bar is 300 points long; the items are not clipped to that width.
        drawMenuBarEnd(painter, *texts, stripX, y, 300, dark);
        y += barHeight + rowGap;
    }
    {
        auto layout = text("Stand-in for a missing image", 12);
        painter.drawText(*layout, {margin, y + (barHeight - layout->size().height) / 2}, label);
        MenuBarImage arrow = MenuBarImages::cursorArrow();
        for (bool dark : {false, true}) {
            // The dark cell sits one cell plus 8 points to the right of the light one.
            double left = stripX + (dark ? cell + 8 : 0);
            viewkit::Path bar;
            bar.addRoundedRect({left, y, cell, barHeight}, 4);
            painter.fill(bar, dark ? darkBar : lightBar);
            arrow.draw(painter, {left + (cell - 18) / 2, y + 3, 18, 18}, dark ? darkInk : lightInk);
        }
        y += barHeight + rowGap;
    }
    y += sectionGap;

    drawHeader(stripX, cell);
    for (const auto& variant : variants) {
        auto layout = text(variant.title, 12);
        painter.drawText(*layout, {margin, y + (barHeight - layout->size().height) / 2}, label);
        drawStrip(painter, stripX, y, variant);
        y += barHeight + rowGap;
    }
    y += sectionGap;

    // The enlarged sections pass cell × magnification to drawHeader, so the titles stay over the
    // 100-point columns.
    for (double scale : {1.0, 2.0}) {
        std::string title = scale == 1 ? "At 1x, each pixel shown 4 × 4" : "At 2x, each pixel shown 2 × 2";
        painter.drawText(*text(title, 13, viewkit::FontWeight::semibold), {margin, y}, label);
        y += 22;
        drawHeader(stripX, cell * magnification);
        for (const auto& variant : magnified) {
            auto layout = text(variant.title, 12);
            painter.drawText(*layout, {margin, y + (magnifiedHeight - layout->size().height) / 2}, label);
            drawMagnifiedStrip(painter, stripX, y, scale, magnification, variant);
            y += magnifiedHeight + rowGap;
        }
        y += sectionGap;
    }

    // writePNG should return an empty optional; any value it returns fails the test.
    viewkit::SheetFolder folder;
    auto written = sheet.writePNG(folder.path / "menubar-icons.png");
    EXPECT_EQ(written, std::nullopt);
}

} // namespace
