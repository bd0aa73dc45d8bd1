/*
 * Paints the desktop picture and the menu bar that lie behind the windows. The wallpaper is built
 * up in layers, each painted over the last: a diagonal base gradient, then three radial colour
 * fields, then two faded wave bands, with light and dark palettes chosen by the appearance. The
 * menu bar fills its translucent material and lays out the application name and titles left to
 * right from a running x. It then right-aligns the clock, and finally lets each status item's
 * button draw itself in its frame. clockWidth and drawMenuBar both use clockFont, so the measured
 * width matches the drawn clock.
 */
#include "ViewKit/Windows/Desktop.hpp"

#include <algorithm>
#include <cmath>

#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"
#include "ViewKit/Windows/StatusBar.hpp"

namespace viewkit {

namespace {

constexpr double menuFontSize = 13;
constexpr double leftInset = 16;
constexpr double titleGap = 20;

struct Field {
    double x, y, radius;
    Color color;
};

// The field's x and y are fractions of the width and height, while its radius is a fraction of the
// width only: {0.18, 0.78, 0.62} on 1000×600 gives centre (180, 468) and radius 620. The gradient
// fills the whole picture and is fully transparent from the radius outward, so only the glow
// shows.
void drawField(Painter& painter, Size size, const Field& field) {
    Point center{field.x * size.width, field.y * size.height};
    double radius = field.radius * size.width;
    RadialGradient glow{{{field.color, 0}, {field.color.opacity(0.55), 0.45}, {field.color.opacity(0), 1}},
                        center,
                        0,
                        radius};
    Path all;
    all.addRect({0, 0, size.width, size.height});
    painter.fill(all, glow);
}

/// A soft band across the picture: the area under a wave, faded from its crest downwards.
void drawBand(Painter& painter, Size size, double baseline, double amplitude, double phase,
              const Color& color) {
    Path band;
    double w = size.width, h = size.height;
    // The end heights move with the phase through sin and cos, and the two control points pull the
    // curve above and below the baseline. For baseline 0.58, amplitude 0.08 and phase 0.6, the
    // start is at about 0.625 of the height.
    band.moveTo({0, (baseline + amplitude * std::sin(phase)) * h});
    band.curveTo({w * 0.3, (baseline - amplitude * 1.6) * h}, {w * 0.6, (baseline + amplitude * 1.8) * h},
                 {w, (baseline - amplitude * std::cos(phase)) * h});
    band.lineTo({w, h});
    band.lineTo({0, h});
    band.closeSubpath();
    // The fade runs downward from the crest height to 0.45 below the baseline, clamped to the
    // bottom: 0.58 + 0.45 = 1.03 becomes 1.0.
    LinearGradient fade{{{color, 0}, {color.opacity(0.35), 0.5}, {color.opacity(0), 1}},
                        {0, (baseline - amplitude) * h},
                        {0, std::min(1.0, baseline + 0.45) * h}};
    painter.fill(band, fade);
}

} // namespace

void Desktop::drawWallpaper(Painter& painter, Size size, Appearance appearance) {
    bool dark = appearance == Appearance::dark;
    Path all;
    all.addRect({0, 0, size.width, size.height});
    LinearGradient base =
        dark ? LinearGradient{{{Color::hex(0x111831), 0},
                               {Color::hex(0x1E1A3C), 0.55},
                               {Color::hex(0x2C1733), 1}},
                              {0, 0},
                              {size.width, size.height}}
             : LinearGradient{
                   {{Color::hex(0xC9DFF4), 0}, {Color::hex(0xDCD7F2), 0.55}, {Color::hex(0xF6DCE2), 1}},
                   {0, 0},
                   {size.width, size.height}};
    painter.fill(all, base);
    // The fields are painted in list order, so later ones lie over earlier ones.
    std::vector<Field> fields = dark ? std::vector<Field>{{0.18, 0.78, 0.62, Color::hex(0x15606A, 0.75)},
                                                          {0.82, 0.22, 0.55, Color::hex(0x3B2F86, 0.7)},
                                                          {0.62, 0.70, 0.45, Color::hex(0x7A2C62, 0.45)}}
                                     : std::vector<Field>{{0.18, 0.78, 0.62, Color::hex(0x9FDCD3, 0.8)},
                                                          {0.84, 0.20, 0.52, Color::hex(0xFFD2AE, 0.75)},
                                                          {0.58, 0.62, 0.42, Color::hex(0xC4BCF2, 0.6)}};
    for (const Field& field : fields)
        drawField(painter, size, field);
    drawBand(painter, size, 0.58, 0.08, 0.6, dark ? Color::hex(0x5A4BC0, 0.35) : Color::white(1, 0.45));
    drawBand(painter, size, 0.74, 0.06, 2.1, dark ? Color::hex(0x1F8A8A, 0.3) : Color::hex(0x8FC9F0, 0.35));
}

Color Desktop::menuBarMaterial(Appearance appearance) {
    return appearance == Appearance::dark ? Color::hex(0x1C1C22, 0.58) : Color::white(1, 0.6);
}

// Digits of one width, so the status items beside the clock stay put as the minutes change.
Font Desktop::clockFont() {
    return Font::system(menuFontSize).withMonospacedDigits();
}

double Desktop::clockWidth(TextSystem* text, const std::string& clock) {
    // Without a text system, a non-empty clock is given a fixed 110-point estimate; an empty clock
    // is 0 either way.
    if (!text || clock.empty())
        return clock.empty() ? 0 : 110;
    // Rounded up to whole points so that space laid out from this width is not narrower than the
    // drawn text.
    return std::ceil(text->measure(TextSpec::plain(clock, clockFont())).width);
}

void Desktop::drawMenuBar(Painter& painter, Rect bar, Appearance appearance, const MenuBar& content,
                          TextSystem* text) {
    painter.fillRect(bar, menuBarMaterial(appearance));
    Color ink = SystemColors::menuBarText(appearance);
    if (text) {
        double x = bar.x + leftInset;
        // Captures x by reference and advances it by each title's width plus titleGap, so the call
        // order fixes the positions. Each title is centred vertically in the bar.
        auto drawTitle = [&](const std::string& title, FontWeight weight) {
            auto layout = text->layout(TextSpec::plain(title, Font::system(menuFontSize, weight)));
            painter.drawText(*layout, {x, bar.y + (bar.height - layout->size().height) / 2}, ink);
            x += layout->size().width + titleGap;
        };
        if (!content.applicationName.empty())
            drawTitle(content.applicationName, FontWeight::bold);
        for (const std::string& title : content.titles)
            drawTitle(title, FontWeight::regular);
        if (!content.clock.empty()) {
            auto layout = text->layout(TextSpec::plain(content.clock, clockFont()));
            Size size = layout->size();
            // The clock's right edge sits clockRightInset in from the bar's right edge.
            painter.drawText(
                *layout, {bar.maxX() - clockRightInset - size.width, bar.y + (bar.height - size.height) / 2},
                ink);
        }
    }
    // The buttons are drawn even without a text system, and after the text, so they lie over it.
    for (const MenuBarItem& item : content.items) {
        if (item.button)
            item.button->draw(painter, item.frame, appearance);
    }
}

} // namespace viewkit
