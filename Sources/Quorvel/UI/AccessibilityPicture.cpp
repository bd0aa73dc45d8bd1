/*
 * Builds the first-run picture of the system's Accessibility list from viewkit stacks and shapes,
 * plus an application icon painted on a canvas. body() stacks three parts: a header with the
 * pane's current name, an explanatory line that appears only while the pane keeps its old name,
 * and a rounded list. The list's middle row is the application row, with a placeholder row above
 * and below it. The whole picture is one accessibility element with a fixed label. Rows share one
 * height and the faint primary tint from primary(). drawApplicationIcon fits a square tile into
 * whatever rect it is given.
 */
#include "Quorvel/UI/AccessibilityPicture.hpp"

#include <algorithm>
#include <string>

#include "Quorvel/UI/LucideImage.hpp"
#include "Quorvel/UI/LucideShape.hpp"
#include "Quorvel/UI/StepNumber.hpp"
#include "Quorvel/UI/Theme.hpp"
#include "QuorvelCore/Support/SystemNames.hpp"

namespace quorvel {

namespace {

using namespace viewkit;

// The header and every list row use this height, so the placeholder rows and the application row
// line up with the header.
constexpr double rowHeight = 30;

// Applies an opacity to the primary label colour; all of the picture's grey fills use it, at
// values from 0.04 to 0.10.
Style primary(double opacity) {
    return Style(SemanticColor::primary).opacity(opacity);
}

// A switch that is off, drawn: the track and the knob at its leading end.
View offSwitch() {
    // Leading alignment puts the 13-point knob at the left end of the 26 by 15 track, which reads
    // as off. The track matches the switch capsules in the placeholder rows.
    return ZStack(
        Alignment::leading,
        {ShapeView(Capsule(), primary(0.10)).frame(26, 15),
         ShapeView(Circle(), Color::white(1)).frame(13, 13).shadow(Color::white(0, 0.33), 0.5, 0, 0)});
}

} // namespace

// A 16-point square stands for the icon and a capsule `width` wide for the name. The spacer pushes
// a switch-sized capsule to the trailing edge. The nullopt width leaves the row's width to its
// parent.
View AccessibilityPicture::placeholder(double width) {
    return HStack(VerticalAlignment::center, 8,
                  {ShapeView(RoundedRect(4), primary(0.10)).frame(16, 16),
                   ShapeView(Capsule(), primary(0.10)).frame(width, 7), Spacer(),
                   ShapeView(Capsule(), primary(0.10)).frame(26, 15)})
        .frame(std::nullopt, rowHeight);
}

View AccessibilityPicture::applicationRow() {
    // Paints the same icon as drawApplicationIcon, in a 16-point frame that matches the
    // placeholders' icon squares.
    View icon = Canvas([](Painter& painter, Rect rect, const Environment&) {
                    drawApplicationIcon(painter, rect);
                }).frame(16, 16);
    // The step-2 badge sits between the spacer and the switch, so it lands directly beside the off
    // switch.
    return HStack(VerticalAlignment::center, 8,
                  {icon, Text("Quorvel"), Spacer(), StepNumber{2}.body(), offSwitch()})
        .frame(std::nullopt, rowHeight);
}

View AccessibilityPicture::body() const {
    // Read on every build, so the header follows the pane's current name.
    const std::string pane = SystemNames::accessibility();
    View header = HStack(VerticalAlignment::center, 6,
                         {LucideImage(Lucide::chevronLeft, 12, 2).body(),
                          Text(pane).font(Font::style(TextStyle::body).weighted(FontWeight::semibold))})
                      .frame(std::nullopt, rowHeight);
    // When the pane has been renamed, this is an empty View, so the stack shows no explanatory
    // line.
    View line = SystemNames::accessibilityRenamed() ? View()
                                                    : Text(explanation)
                                                          .font(Font::style(TextStyle::subheadline))
                                                          .foregroundStyle(Theme::secondaryText.style());
    // The 10-point side insets come before the background, so they fall inside the tinted box. The
    // 8-point top padding comes after it, so it spaces the box away from the header and line.
    View list = VStack(HorizontalAlignment::center, 0,
                       {placeholder(78), Divider(), applicationRow(), Divider(), placeholder(56)})
                    .padding(EdgeInsets{0, 10, 0, 10})
                    .background(ShapeView(RoundedRect(8), primary(0.04)))
                    .padding(EdgeInsets{8, 0, 0, 0});
    // The panel fill has two values, 0.98 white and 0.11 white, and the appearance picks between
    // them.
    const Style panel = Style::dynamic(Color::white(0.98), Color::white(0.11));
    // Ignoring children means VoiceOver reads only accessibilityText, not the placeholder rows or
    // the badge.
    return VStack(HorizontalAlignment::leading, 0, {header, line, list})
        .padding(10)
        .background(ZStack(Alignment::center, {ShapeView(RoundedRect(10), panel),
                                               StrokeBorderView(RoundedRect(10), primary(0.08), 1)}))
        .accessibilityElement(AccessibilityChildren::ignore)
        .accessibilityLabel(accessibilityText);
}

void AccessibilityPicture::drawApplicationIcon(Painter& painter, const Rect& rect) {
    // The tile is a square of the shorter side, centred in rect. For example, a 20 by 16 rect
    // gives side 16, offset 2 in x and 0 in y.
    const double side = std::min(rect.width, rect.height);
    const Rect tile{rect.x + (rect.width - side) / 2, rect.y + (rect.height - side) / 2, side, side};
    Path outline;
    // The corner radius is 22.5% of the side, which is 3.6 points on a 16-point tile.
    outline.addRoundedRect(tile, side * 0.225);
    // The gradient runs vertically from the tile's top edge to its maxY, with one stop at each
    // end.
    painter.fill(outline, LinearGradient{{{Color::hex(0x3DD087), 0}, {Color::hex(0x07875E), 1}},
                                         {tile.x, tile.y},
                                         {tile.x, tile.maxY()}});
    // The orb: a white disc with the power sign in the tile's jade.
    const double orb = side * 0.62;
    // The disc is 62% of the side, centred on the tile: 9.92 points on a 16-point tile.
    const Rect disc{tile.center().x - orb / 2, tile.center().y - orb / 2, orb, orb};
    Path ball;
    ball.addEllipse(disc);
    painter.fill(ball, Color::white(1));
    // The sign is 62% of the disc, so about 38% of the tile: 6.15 points on a 16-point tile.
    const double glyph = orb * 0.62;
    const Rect sign{disc.center().x - glyph / 2, disc.center().y - glyph / 2, glyph, glyph};
    // The line width scales a 2.6 width on a 24-unit grid to the glyph's size: 6.15 * 2.6 / 24 ≈
    // 0.67 points. The colour repeats the gradient's end stop.
    painter.stroke(LucideShape{Lucide::power}.path(sign), Color::hex(0x07875E),
                   StrokeStyle{glyph * 2.6 / 24, LineCap::round, LineJoin::round, 10});
}

} // namespace quorvel
