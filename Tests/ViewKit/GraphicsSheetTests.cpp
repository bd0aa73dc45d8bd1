/*
 * Draws two reference sheets directly with Painter and TextSystem, without any views, and writes
 * each as a PNG into a SheetFolder. The text sheet stacks a heading, a wrapped paragraph, tabular
 * digits, symbols, ten text styles, four weights, styled runs and three alignments down one
 * column. Column records each block's top as the block is added and replays the drawing later, so
 * the sheet's height is known before the image is made. The painter sheet lays out twelve drawings
 * in a four-column grid of 150-point cells, each with a caption strip below it.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/ViewKit/SheetFolder.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"

namespace viewkit {
namespace {

const Color background = Color::hex(0xECECEC);
// Colours are given as grey level and alpha, so Color::white(0, 0.85) is black at 0.85 alpha.
// secondary and hairline follow the same pattern at 0.5 and 0.1.
const Color label = Color::white(0, 0.85);
const Color secondary = Color::white(0, 0.5);
const Color jade = Color::hex(0x07875E);
const Color hairline = Color::white(0, 0.1);

// TextSpec::plain receives the text, font and width as given; the alignment is set afterwards
// because plain is not passed one.
TextSpec spec(std::string text, Font font, std::optional<double> width = std::nullopt,
              TextAlignment alignment = TextAlignment::leading) {
    TextSpec made = TextSpec::plain(std::move(text), font, width);
    made.alignment = alignment;
    return made;
}

/// Text drawn down the page: each block below the last.
class Column {
public:
    // Keeps a reference to the TextSystem, which must outlive the Column. left is the x at which
    // text blocks are drawn.
    Column(TextSystem& texts, double left) : texts(texts), left(left) {}

    // Lays the text out immediately so its height is known. The block's top is the running height
    // before it, and height then grows by the layout's height plus spacing. For example, the
    // 26-point heading with spacing 10 puts the paragraph 10 points below it. The closure holds
    // the layout by copy and reads left through this.
    void add(const TextSpec& text, Color color = label, double spacing = 6) {
        auto layout = texts.layout(text);
        items.push_back([=, this](Painter& painter, double top) {
            painter.drawText(*layout, {left, top}, color);
        });
        tops.push_back(height);
        height += layout->size().height + spacing;
    }
    // Adds an empty gap; no item is recorded, so tops stays in step with items.
    void addSpace(double points) { height += points; }
    // Adds a custom block. The caller supplies its height, and the draw function receives the
    // block's absolute top when Column::draw runs.
    void add(double blockHeight, std::function<void(Painter&, double top)> draw) {
        items.push_back(std::move(draw));
        tops.push_back(height);
        height += blockHeight;
    }
    // items and tops are always pushed together, so index i pairs each drawing with its own
    // offset. Every block is drawn at top + its recorded offset.
    void draw(Painter& painter, double top) const {
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i](painter, top + tops[i]);
    }

    // The running total includes the spacing after the last text block. TextSheet adds two margins
    // to it for the image height.
    double height = 0;

private:
    TextSystem& texts;
    double left;
    std::vector<std::function<void(Painter&, double)>> items;
    std::vector<double> tops;
};

TEST(GraphicsSheets, TextSheet) {
    // make can return null; ASSERT_NE stops the test there instead of dereferencing it.
    auto texts = TextSystem::make(QUORVEL_FONTS_CONF);
    ASSERT_NE(texts, nullptr);
    const double margin = 28, width = 560;
    Column column(*texts, margin);

    column.add(spec("Keep your Mac awake, quietly", Font::system(26, FontWeight::semibold)), label, 10);
    column.add(
        spec("When you step away, Quorvel keeps the display from dimming and the Mac from sleeping. "
             "It notices when you come back and lets the Mac rest again — nothing moves on screen that "
             "you would ever see. “Turn off after” ends it by itself.",
             Font::style(TextStyle::body), 380),
        label, 18);

    // Monospaced digits give every digit the same advance, so "12:48" and "11:11" should end at
    // the same x. The block stacks the two strings and draws a translucent jade hairline at each
    // one's right edge; equal widths make the two hairlines coincide.
    const Font digits = Font::system(20, FontWeight::semibold).withMonospacedDigits();
    auto upper = texts->layout(spec("12:48", digits)), lower = texts->layout(spec("11:11", digits));
    double digitsHeight = upper->size().height + lower->size().height;
    // The block is as tall as both lines together plus a 6-point gap below.
    column.add(digitsHeight + 6, [=](Painter& painter, double top) {
        painter.drawText(*upper, {margin, top}, label);
        painter.drawText(*lower, {margin, top + upper->size().height}, label);
        // Hairlines at both texts' right edges show they end together.
        for (double right : {upper->size().width, lower->size().width})
            painter.fillRect({margin + right, top, 0.5, digitsHeight}, jade.opacity(0.6));
    });
    // std::to_string prints six decimals and substr(0, 6) keeps the first six characters: a width
    // of 52.125 prints as "52.125000" and is cut to "52.125".
    column.add(spec("Tabular digits: “12:48” is " + std::to_string(upper->size().width).substr(0, 6) +
                        " pt wide, “11:11” " + std::to_string(lower->size().width).substr(0, 6) + " pt",
                    Font::style(TextStyle::footnote)),
               secondary, 16);

    column.add(spec("⌘ ⌥ ⇧ ⌃ ’ “ ” — …   Settings… ⌘,   Quit Quorvel ⌘Q", Font::style(TextStyle::body)),
               label, 16);

    // Each entry pairs a style with a caption naming its intended size. Every style is drawn in
    // label with 4 points below it.
    const std::pair<TextStyle, const char*> styles[] = {
        {TextStyle::largeTitle, "Large Title 26"}, {TextStyle::title, "Title 22"},
        {TextStyle::title2, "Title 2 · 17"},       {TextStyle::title3, "Title 3 · 15"},
        {TextStyle::headline, "Headline 13 bold"}, {TextStyle::body, "Body 13"},
        {TextStyle::callout, "Callout 12"},        {TextStyle::subheadline, "Subheadline 11"},
        {TextStyle::footnote, "Footnote 10"},      {TextStyle::caption, "Caption 10"},
    };
    for (const auto& [style, name] : styles)
        column.add(spec(std::string(name) + " — Awake for 1 h 12 min", Font::style(style)), label, 4);
    column.addSpace(12);
    const std::pair<FontWeight, const char*> weights[] = {{FontWeight::regular, "Regular 400"},
                                                          {FontWeight::medium, "Medium 500"},
                                                          {FontWeight::semibold, "Semibold 600"},
                                                          {FontWeight::bold, "Bold 700"}};
    for (const auto& [weight, name] : weights)
        column.add(spec(std::string(name) + " — The Mac stays awake until 12:48", Font::system(15, weight)),
                   label, 4);
    column.addSpace(12);
    // Four runs are drawn in one layout: two set their own colour and weight, and two pass nullopt
    // for both. The whole spec uses body, leading alignment and no width.
    TextSpec runs{{{"Runs: ", std::nullopt, std::nullopt},
                   {"Running", jade, FontWeight::semibold},
                   {" · paused in ", std::nullopt, std::nullopt},
                   {"4 min", Color::hex(0xC42B1C), FontWeight::bold}},
                  Font::style(TextStyle::body),
                  TextAlignment::leading,
                  std::nullopt};
    column.add(runs, label, 12);
    // Alignment inside a box of 240 points.
    for (auto alignment : {TextAlignment::leading, TextAlignment::center, TextAlignment::trailing}) {
        // Each alignment is laid out with width 240 and drawn over a 240-point hairline box as
        // tall as the layout. The x offset adds (240 − width) / 2 for centre and 240 − width for
        // trailing: a 200-point layout would sit 20 or 40 points in from the margin.
        auto aligned = texts->layout(
            spec("Aligned text\nin two lines", Font::style(TextStyle::callout), 240, alignment));
        column.add(aligned->size().height + 8, [=](Painter& painter, double top) {
            painter.fillRect({margin, top, 240, aligned->size().height}, hairline);
            double x = margin + (alignment == TextAlignment::center     ? (240 - aligned->size().width) / 2
                                 : alignment == TextAlignment::trailing ? 240 - aligned->size().width
                                                                        : 0);
            painter.drawText(*aligned, {x, top}, label);
        });
    }

    // The top margin is passed to column.draw, and the second margin pads the bottom. The width is
    // fixed at 560.
    Image sheet = Image::make({width, column.height + 2 * margin}, 2);
    {
        Painter painter(sheet);
        painter.fillRect({0, 0, width, sheet.size().height}, background);
        column.draw(painter, margin);
    }
    SheetFolder folder;
    ASSERT_EQ(sheet.writePNG(folder.path / "text-sheet.png"), std::nullopt);
}

// Adds an ellipse whose bounding box is a square of side 2r centred on center, which makes a
// circle.
Path circlePath(Point center, double radius) {
    Path path;
    path.addEllipse({center.x - radius, center.y - radius, 2 * radius, 2 * radius});
    return path;
}

// Every drawing is authored in its own 150 × 150 cell coordinates. The loop below translates and
// clips to the cell and then draws the caption in the 22-point strip under it.
TEST(GraphicsSheets, PainterSheet) {
    auto texts = TextSystem::make(QUORVEL_FONTS_CONF);
    ASSERT_NE(texts, nullptr);
    const double cell = 150, captionHeight = 22;
    const int columns = 4;
    using Drawing = std::function<void(Painter&)>; // in a cell of 150 × 150 points
    const Color tint = Color::hex(0x28BE78);
    const std::vector<std::pair<std::string, Drawing>> drawings = {
        {"Continuous corners",
         [&](Painter& p) {
             // Both paths use the same rect and radius. The fill uses addRoundedRect's default
             // corner style and the outline the circular one, so any difference between the two
             // shows at the corners.
             Path continuous, circular;
             continuous.addRoundedRect({25, 25, 100, 100}, 28);
             p.fill(continuous, jade);
             circular.addRoundedRect({25, 25, 100, 100}, 28, Path::CornerStyle::circular);
             p.stroke(circular, Color::white(1, 0.9), StrokeStyle{1});
         }},
        {"Capsules",
         [&](Painter& p) {
             Path wide, tall;
             wide.addCapsule({20, 40, 110, 30});
             tall.addCapsule({55, 80, 40, 50});
             p.fill(wide, jade);
             p.fill(tall, Color::hex(0x9D5D00));
         }},
        {"Circles",
         [&](Painter& p) {
             // The three concentric fills, radius 50, 30 and 6, each cover the centre of the one
             // before. The background-coloured middle turns the red into a ring around a dot.
             p.fill(circlePath({75, 75}, 50), Color::hex(0xC42B1C));
             p.fill(circlePath({75, 75}, 30), background);
             p.fill(circlePath({75, 75}, 6), label);
         }},
        {"Centred and inside strokes",
         [&](Painter& p) {
             // An 8-point centred stroke falls 4 points on each side of the left path.
             // strokeInside on the right keeps all 8 points inside it. The 0.5-point outlines
             // drawn afterwards mark where each path itself runs.
             Path left, right;
             left.addRoundedRect({18, 35, 50, 80}, 12);
             right.addRoundedRect({82, 35, 50, 80}, 12);
             p.stroke(left, jade.opacity(0.7), StrokeStyle{8});
             p.strokeInside(right, jade.opacity(0.7), 8);
             p.stroke(left, label, StrokeStyle{0.5});
             p.stroke(right, label, StrokeStyle{0.5});
         }},
        {"Round, butt, square caps",
         [&](Painter& p) {
             // Three lines at y 40, 75 and 110 use caps round, butt and square for i = 0, 1 and 2.
             // The thin pink line over each shows the path's true ends, so any cap that reaches
             // past them is visible.
             for (int i = 0; i < 3; ++i) {
                 Path line;
                 line.moveTo({35, 40.0 + 35 * i});
                 line.lineTo({115, 40.0 + 35 * i});
                 p.stroke(line, label,
                          StrokeStyle{14, i == 0   ? LineCap::round
                                          : i == 1 ? LineCap::butt
                                                   : LineCap::square});
                 p.stroke(line, Color::hex(0xFF99A4), StrokeStyle{1});
             }
         }},
        {"Trimmed arcs",
         [&](Painter& p) {
             Path track, arc;
             // The ellipse {26, 26, 98, 98} is the circle of radius 49 about (75, 75), the same
             // circle the arc follows, so the arc runs along its track.
             track.addEllipse({26, 26, 98, 98});
             p.stroke(track, jade.opacity(0.16), StrokeStyle{3});
             // The arc starts at −π/2 and ends 0.68 of a full turn later, about 4.27 radians on.
             arc.addArc({75, 75}, 49, -M_PI / 2, -M_PI / 2 + 2 * M_PI * 0.68, true);
             p.stroke(arc, jade, StrokeStyle{3, LineCap::round});
             Path inner;
             inner.addArc({75, 75}, 30, 0, M_PI * 0.75, false);
             p.stroke(inner, label, StrokeStyle{6, LineCap::round});
         }},
        {"Linear gradient",
         [&](Painter& p) {
             Path shape;
             shape.addRoundedRect({20, 20, 110, 110}, 22);
             // The gradient runs from y 20 to y 130, the shape's top and bottom edges, so the
             // first stop sits at the top and the last at the bottom.
             p.fill(shape, LinearGradient{
                               {{Color::hex(0x75DDA8), 0}, {Color::hex(0x07875E), 1}}, {0, 20}, {0, 130}});
         }},
        {"Off-centre radial gradient",
         [&](Painter& p) {
             // A lit ball: the gradient's centre up and to the left of the circle's.
             p.fill(circlePath({75, 75}, 50),
                    RadialGradient{
                        {{Color::hex(0x75DDA8), 0}, {Color::hex(0x28BE78), 0.62}, {Color::hex(0x07875E), 1}},
                        {67, 59},
                        0,
                        70});
         }},
        {"Blur",
         [&](Painter& p) {
             // Each beginGroup is paired with an endGroupBlurred that gives its own radius. The
             // soft fill, the ring stroke and the dot are blurred separately, by 1.8, 1.4 and 12.
             p.beginGroup();
             p.fill(circlePath({75, 75}, 60), tint.opacity(0.08));
             p.fill(circlePath({75, 75}, 48), tint.opacity(0.15));
             p.endGroupBlurred(1.8);
             p.beginGroup();
             p.stroke(circlePath({75, 75}, 40), tint, StrokeStyle{1.5});
             p.endGroupBlurred(1.4);
             p.beginGroup();
             p.fill(circlePath({75, 75}, 16), label);
             p.endGroupBlurred(12);
         }},
        {"Shadow",
         [&](Painter& p) {
             Path card;
             card.addRoundedRect({30, 35, 90, 70}, 12);
             // The card is drawn inside a group, and endGroupWithShadow puts black at 0.3 under
             // it, offset 6 points down.
             p.beginGroup();
             p.fill(card, Color::white(1));
             p.endGroupWithShadow(Color::white(0, 0.3), 12, {0, 6});
         }},
        {"Atop compositing",
         [&](Painter& p) {
             // The group isolates the compositing. sourceAtop paints the yellow stripes only where
             // the jade circle already is, and clear then punches a radius-18 hole through both.
             // The eight 7-point stripes start every 14 points from x 20 to x 118, across the
             // circle's span of 25 to 125.
             p.beginGroup();
             p.fill(circlePath({75, 75}, 50), jade);
             for (int i = 0; i < 8; ++i)
                 p.fillRect({20.0 + 14 * i, 20, 7, 110}, Color::hex(0xFCE100), BlendMode::sourceAtop);
             p.fill(circlePath({75, 75}, 18), Color::clear(), BlendMode::clear);
             p.endGroup();
         }},
        {"Group opacity and mask",
         [&](Painter& p) {
             p.beginGroup();
             p.fill(circlePath({58, 60}, 32), jade);
             p.fill(circlePath({92, 60}, 32), jade);
             // Opacity 0.5 applies to the group as a whole, so the overlap of the two circles is
             // no darker than either circle alone.
             p.endGroup(0.5);
             // A red bar that fades out from left to right through its mask.
             Path bar;
             bar.addCapsule({20, 100, 110, 30});
             // The mask is a left-to-right gradient from opaque to clear across the capsule, x 20
             // to 130. The red rect drawn as content is larger than the capsule; the mask cuts it
             // to the capsule and fades it out.
             p.beginMask();
             p.fill(bar,
                    LinearGradient{{{Color::white(0, 1), 0}, {Color::white(0, 0), 1}}, {20, 0}, {130, 0}});
             p.endMaskBeginContent();
             p.fillRect({0, 95, 150, 40}, Color::hex(0xC42B1C));
             p.endMasked();
         }},
    };
    // Rounds up: 12 drawings in 4 columns make (12 + 3) / 4 = 3 rows, so the sheet is 600 × 516
    // points.
    const int rows = static_cast<int>((drawings.size() + columns - 1) / columns);
    Image sheet = Image::make({cell * columns, (cell + captionHeight) * rows}, 2);
    {
        Painter painter(sheet);
        painter.fillRect({0, 0, sheet.size().width, sheet.size().height}, background);
        for (std::size_t i = 0; i < drawings.size(); ++i) {
            // Drawing i goes to column i % 4 and row i / 4. Drawing 5 sits at x 150, y 172.
            double x = cell * static_cast<double>(i % columns),
                   y = (cell + captionHeight) * static_cast<double>(i / columns);
            // The saved state is held in a local until the end of each iteration, around this
            // cell's translate and clip.
            auto state = painter.saved();
            painter.translate(x, y);
            // The clip includes the caption strip, so neither the drawing nor its caption spills
            // into a neighbouring cell.
            painter.clipRect({0, 0, cell, cell + captionHeight});
            drawings[i].second(painter);
            auto caption = texts->layout(
                spec(drawings[i].first, Font::style(TextStyle::caption), cell, TextAlignment::center));
            // The caption is centred by x = (150 − width) / 2. Its y of 146 starts it 4 points
            // above the cell's bottom edge, from where it runs into the caption strip.
            painter.drawText(*caption, {(cell - caption->size().width) / 2, cell - 4}, secondary);
        }
    }
    SheetFolder folder;
    ASSERT_EQ(sheet.writePNG(folder.path / "painter-sheet.png"), std::nullopt);
}

} // namespace
} // namespace viewkit
