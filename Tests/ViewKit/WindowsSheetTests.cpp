/*
 * Renders two full desktop scenes and lays them side by side in one PNG sheet: light with a
 * popover open under a status item, and dark with that item's menu open and a row under the
 * pointer. `composeScene` builds a fresh `Desk` for each scene, so nothing carries over from one
 * to the other, and runs the virtual loop until idle before composing the built-in display. Each
 * window's content is a `FakeContent` whose drawing closure paints a mock layout, choosing dark or
 * light ink from the last window state it received. The test checks only that both images are
 * valid and that the PNG writes without error.
 */
#include <gtest/gtest.h>

#include "Tests/ViewKit/SheetFolder.hpp"
#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Windows/Menu.hpp"
#include "ViewKit/Windows/Popover.hpp"

namespace viewkit {
namespace {

const Color jade = Color::hex(0x0E9F6E);

// Colour choices for the two appearances; `dark` comes from the content's latest window state,
// through `drawn`.
struct Ink {
    bool dark;
    Color label() const { return SystemColors::label(dark ? Appearance::dark : Appearance::light); }
    Color secondary() const {
        return SystemColors::secondaryLabel(dark ? Appearance::dark : Appearance::light);
    }
    // Translucent strokes and fills, given as a grey level and an alpha: white on dark and black
    // on light for separators, and a faint or milky box.
    Color separator() const { return dark ? Color::white(1, 0.1) : Color::white(0, 0.09); }
    Color box() const { return dark ? Color::white(1, 0.05) : Color::white(1, 0.7); }
};

/// One line of text; centred or right-aligned lines sit in `width` points from the origin.
void text(Painter& painter, TextSystem& system, const std::string& line, Font font, Point origin, Color color,
          TextAlignment alignment = TextAlignment::leading, double width = 0) {
    // The line is laid out first so its measured width can position it. For example, a 40-point
    // line centred in 60 points moves right by 10, or by 20 when trailing. Leading ignores
    // `width`.
    auto layout = system.layout(TextSpec::plain(line, font));
    double x = origin.x;
    if (alignment == TextAlignment::center)
        x += (width - layout->size().width) / 2;
    else if (alignment == TextAlignment::trailing)
        x += width - layout->size().width;
    painter.drawText(*layout, {x, origin.y}, color);
}

/// A paragraph wrapped at a width.
void paragraph(Painter& painter, TextSystem& system, const std::string& words, Font font, Point origin,
               Color color, double width) {
    // Unlike `text`, the width here is a wrap width passed to layout, and there is no alignment
    // offset.
    painter.drawText(*system.layout(TextSpec::plain(words, font, width)), origin, color);
}

/// A content view drawn by a function that knows the window's appearance.
std::shared_ptr<FakeContent> drawn(Size size, std::function<void(Painter&, Size, Ink)> draw) {
    // The clear fill is never painted, because `drawing` is set below and replaces the fill branch
    // of `draw`.
    auto content = std::make_shared<FakeContent>(Color::clear(), size);
    // A raw pointer, because the closure is stored inside the object it refers to; capturing the
    // `shared_ptr` would make the content own itself and never be freed.
    FakeContent* self = content.get();
    content->drawing = [self, draw](Painter& painter, Size frame) {
        // Light until a state has arrived, then whatever the most recent state says.
        draw(painter, frame, Ink{!self->states.empty() && self->states.back().dark});
    };
    return content;
}

// Three 44-point rows start at y 42, so the rounded box is 132 points tall. Each control sits 34
// points from the right edge, in its own row.
std::shared_ptr<FakeContent> settingsContent(TextSystem& system) {
    return drawn({440, 232}, [&system](Painter& painter, Size size, Ink ink) {
        text(painter, system, "General", Font::system(13, FontWeight::semibold), {24, 18}, ink.label());
        Path box;
        box.addRoundedRect({20, 42, size.width - 40, 3 * 44}, 8);
        painter.fill(box, ink.box());
        painter.strokeInside(box, ink.separator(), 0.5);
        const char* titles[] = {"Start at login", "Idle time", "Appearance"};
        for (int row = 0; row < 3; ++row) {
            double top = 42 + row * 44.0;
            // Separators go only between rows, above rows 1 and 2.
            if (row > 0)
                painter.fillRect({32, top, size.width - 64, 0.5}, ink.separator());
            text(painter, system, titles[row], Font::system(13), {34, top + 14}, ink.label());
        }
        // A switch that is on.
        Path track;
        // Row 0's switch: for a 440-point width the track runs from x 368 to 406 and the knob from
        // 385 to 405. The knob at the right end reads as on.
        track.addCapsule({size.width - 34 - 38, 42 + 11, 38, 22});
        painter.fill(track, jade);
        Path knob;
        knob.addEllipse({size.width - 34 - 21, 42 + 12, 20, 20});
        painter.fill(knob, Color::white(1));
        // A pop-up button.
        Path popUp;
        // Row 1, 10 points below its top: the 96-point button spans x 310 to 406 at a 440-point
        // width.
        Rect button{size.width - 34 - 96, 44 + 44 + 10, 96, 24};
        popUp.addRoundedRect(button, 6);
        painter.fill(popUp, ink.dark ? Color::white(1, 0.12) : Color::white(1));
        painter.strokeInside(popUp, ink.separator(), 0.5);
        text(painter, system, "2 minutes", Font::system(13), {button.x + 10, button.y + 4}, ink.label());
        Path chevron;
        // A small V whose ends are 8 points apart, with its point 4 points lower, near the
        // button's right end.
        chevron.moveTo({button.maxX() - 18, button.y + 9});
        chevron.lineTo({button.maxX() - 14, button.y + 13});
        chevron.lineTo({button.maxX() - 10, button.y + 9});
        painter.stroke(chevron, ink.secondary(), {1.5, LineCap::round, LineJoin::round});
        // A segmented control.
        Rect segments{size.width - 34 - 180, 44 + 88 + 10, 180, 24};
        Path control;
        control.addRoundedRect(segments, 6);
        painter.fill(control, ink.dark ? Color::white(1, 0.08) : Color::white(0, 0.06));
        Path selected;
        selected.addRoundedRect({segments.x + 2, segments.y + 2, 56, 20}, 5);
        painter.fill(selected, ink.dark ? Color::white(1, 0.25) : Color::white(1));
        const char* labels[] = {"System", "Light", "Dark"};
        for (int index = 0; index < 3; ++index)
            text(painter, system, labels[index], Font::system(12), {segments.x + index * 60, segments.y + 4},
                 ink.label(), TextAlignment::center, 60.0);
        // The note sits 12 points below the bottom of the box (y 174), at y 186.
        text(painter, system, "Quorvel moves the cursor only while you are away.", Font::system(11),
             {24, 42 + 3 * 44 + 12}, ink.secondary());
    });
}

std::shared_ptr<FakeContent> welcomeContent(TextSystem& system) {
    return drawn({420, 330}, [&system](Painter& painter, Size size, Ink ink) {
        Path hero;
        // A 150-point band with its gradient running diagonally from the top-left corner to the
        // band's bottom-right corner.
        hero.addRect({0, 0, size.width, 150});
        painter.fill(hero, LinearGradient{{{Color::hex(0x0E9F6E), 0}, {Color::hex(0x0B7A8F), 1}},
                                          {0, 0},
                                          {size.width, 150}});
        Path orb;
        orb.addEllipse({size.width / 2 - 40, 38, 80, 80});
        // The gradient centre sits 12 points left of the orb's centre and 16 points above it (62
        // against 78), which gives an off-centre highlight.
        painter.fill(orb, RadialGradient{
                              {{Color::white(1), 0}, {Color::hex(0xB9F3DA), 0.6}, {Color::hex(0x6FD8AE), 1}},
                              {size.width / 2 - 12, 62},
                              0,
                              60});
        text(painter, system, "Welcome to Quorvel", Font::system(20, FontWeight::bold), {28, 170},
             ink.label());
        paragraph(
            painter, system,
            "Quorvel keeps your Mac awake and your status active while you step away. Give it Accessibility "
            "access so it can move the cursor for you.",
            Font::system(13), {28, 202}, ink.secondary(), size.width - 56);
        Path button;
        // Pinned to the bottom-right with 28- and 24-point margins: at 420 × 330 it spans x 282 to
        // 392 and y 276 to 306.
        Rect frame{size.width - 28 - 110, size.height - 24 - 30, 110, 30};
        button.addCapsule(frame);
        painter.fill(button, jade);
        text(painter, system, "Continue", Font::system(13, FontWeight::semibold), {frame.x, frame.y + 7},
             Color::white(1), TextAlignment::center, frame.width);
    });
}

std::shared_ptr<FakeContent> popoverContent(TextSystem& system) {
    return drawn({300, 262}, [&system](Painter& painter, Size size, Ink ink) {
        Path orb;
        orb.addEllipse({size.width / 2 - 44, 18, 88, 88});
        painter.fill(orb, RadialGradient{{{Color::hex(0xCFF7E6), 0}, {Color::hex(0x4CCB98), 0.7}, {jade, 1}},
                                         {size.width / 2 - 14, 44},
                                         0,
                                         70});
        // Centred across the full width and set inside the orb (y 18 to 106). Monospaced digits
        // keep the width steady as the digits change.
        text(painter, system, "12:34", Font::system(17, FontWeight::semibold).withMonospacedDigits(), {0, 52},
             Color::white(1), TextAlignment::center, size.width);
        text(painter, system, "Quorvel is on", Font::system(17, FontWeight::semibold), {0, 118}, ink.label(),
             TextAlignment::center, size.width);
        text(painter, system, "The cursor moves after 2 minutes idle", Font::system(12), {0, 142},
             ink.secondary(), TextAlignment::center, size.width);
        painter.fillRect({16, 178, size.width - 32, 0.5}, ink.separator());
        const char* rows[][2] = {{"Settings…", "⌘,"}, {"Quit Quorvel", "⌘Q"}};
        for (int row = 0; row < 2; ++row) {
            double top = 186 + row * 30.0;
            // Only the first row gets the highlight, as if the pointer rests on it.
            if (row == 0) {
                Path hover;
                hover.addRoundedRect({8, top, size.width - 16, 28}, 6);
                painter.fill(hover, ink.dark ? Color::white(1, 0.08) : Color::white(0, 0.06));
            }
            text(painter, system, rows[row][0], Font::system(13), {20, top + 6}, ink.label());
            // Trailing-aligned within `width - 20`, so the shortcut ends 20 points from the right,
            // matching the 20-point left inset of the title.
            text(painter, system, rows[row][1], Font::system(13), {0, top + 6}, ink.secondary(),
                 TextAlignment::trailing, size.width - 20);
        }
    });
}

/// An 18-point template: a ring around a dot.
Image statusIcon() {
    // Drawn only with `Color::white(0)` at a scale of 2; the opaque shape is what makes the image.
    Image image = Image::make({18, 18}, 2);
    Painter painter(image);
    Path ring;
    ring.addEllipse({2.5, 2.5, 13, 13});
    painter.stroke(ring, Color::white(0), {1.7});
    Path dot;
    dot.addEllipse({6.5, 6.5, 5, 5});
    painter.fill(dot, Color::white(0));
    return image;
}

/// Another application's template: a half-filled disc.
Image otherIcon() {
    Image image = Image::make({18, 18}, 2);
    Painter painter(image);
    Path ring;
    ring.addEllipse({2.5, 2.5, 13, 13});
    painter.stroke(ring, Color::white(0), {1.5});
    Path half;
    half.moveTo({9, 2.5});
    // The arc from the top point around to the bottom, closed back along the vertical diameter,
    // encloses one half of the disc.
    half.addArc({9, 9}, 6.5, -1.5707963, 1.5707963, true);
    half.closeSubpath();
    painter.fill(half, Color::white(0));
    return image;
}

Image composeScene(const std::shared_ptr<TextSystem>& system, Appearance appearance, bool menuOpen) {
    Desk desk(system);
    desk.server.setSystemAppearance(appearance);
    desk.server.setFrontmostApplicationName("Quorvel");

    // A second status item, so the bar shows more than one icon.
    auto other = desk.server.statusBar().statusItem();
    other->button()->setImage(otherIcon(), true);
    auto item = desk.server.statusBar().statusItem();
    item->button()->setImage(statusIcon(), true);
    item->button()->setAccessibilityLabel("Quorvel — Active");

    // The 10 × 10 rect is only a start: the content size is set to follow the content, and the
    // origin is placed explicitly.
    auto settings = desk.server.makeWindow({0, 0, 10, 10}, StyleMask::titled | StyleMask::closable |
                                                               StyleMask::miniaturizable);
    settings->setTitle("Settings");
    settings->setContentView(settingsContent(*system));
    settings->setContentSizeFollowsContent(true);
    settings->setFrameOrigin({120, 360});
    settings->orderFront();

    auto welcome = desk.server.makeWindow({0, 0, 10, 10}, StyleMask::titled | StyleMask::closable |
                                                              StyleMask::miniaturizable |
                                                              StyleMask::fullSizeContentView);
    welcome->setTitle("Quorvel");
    welcome->setTitleHidden(true);
    welcome->setTitlebarAppearsTransparent(true);
    welcome->setButtonHidden(WindowButton::miniaturize, true);
    welcome->setButtonHidden(WindowButton::zoom, true);
    welcome->setContentView(welcomeContent(*system));
    welcome->setContentSizeFollowsContent(true);
    welcome->setFrameOrigin({560, 150});
    // Ordered after the settings window and made key, so it is the active window of the two.
    welcome->makeKeyAndOrderFront();

    // Made in both scenes but shown only when the menu is closed.
    auto popover = std::make_shared<Popover>(desk.server);
    popover->setBehavior(Popover::Behavior::transient);
    popover->setContentView(popoverContent(*system));
    auto menu = std::make_shared<Menu>();
    if (menuOpen) {
        MenuItem pause{"Pause", [] {}, "m"};
        // The Pause item is shown with the key equivalent m plus Shift and Option.
        pause.keyEquivalentModifiers = {.shift = true, .option = true};
        menu->addItem(pause);
        menu->addItem({"Open Quorvel", [] {}});
        menu->addItem(MenuItem::separator());
        menu->addItem({"Check for Updates…"});
        menu->addItem(MenuItem::separator());
        menu->addItem({"Quit Quorvel", [] {}, "q"});
        item->setMenu(menu);
        // Once a menu is attached, clicking the button opens that menu instead of any popover.
        item->button()->performClick();
        Rect frame = menu->menuWindow()->frame();
        // The pointer goes 60 points in, over row 1 ("Open …"). `frame.maxY()` minus the row's
        // `midY` turns the menu's top-down row offset into the coordinates `mouseMoved` takes.
        desk.server.mouseMoved({frame.x + 60, frame.maxY() - menu->rowRect(1).midY()});
    } else {
        // Anchored to the whole button, on its `minY` edge.
        popover->show(item->button()->bounds(), *item->button(), RectEdge::minY);
    }
    // Lets work queued on the virtual loop finish, so the composed image shows the settled state.
    desk.loop->runUntilIdle();
    return desk.server.composeDisplay(macsim::SimEngineWorld::builtinDisplay);
}

TEST(WindowServer, DrawsTheDesktopSheet) {
    // Fonts come from the configuration named by the build macro; without a text system the test
    // stops here.
    auto system = TextSystem::make(QUORVEL_FONTS_CONF);
    ASSERT_TRUE(system);
    Image light = composeScene(system, Appearance::light, false);
    Image dark = composeScene(system, Appearance::dark, true);
    ASSERT_TRUE(light.isValid() && dark.isValid());

    constexpr double gap = 40;
    // Both screens plus three gaps (left, middle and right) make 3000 × 980 points at scale 2.
    Image sheet = Image::make({2 * 1440 + 3 * gap, 900 + 2 * gap}, 2);
    {
        Painter painter(sheet);
        painter.fillRect({0, 0, sheet.size().width, sheet.size().height}, Color::hex(0x9A9AA0));
        // The light scene is placed at x 40 and the dark one at 40 + 1440 + 40 = 1520, both with a
        // 40-point top margin.
        painter.drawImage(light, {gap, gap, 1440, 900}, 1, BlendMode::normal, Filter::fast);
        painter.drawImage(dark, {2 * gap + 1440, gap, 1440, 900}, 1, BlendMode::normal, Filter::fast);
    }
    SheetFolder folder;
    // `writePNG` reports success as `std::nullopt`.
    EXPECT_EQ(sheet.writePNG(folder.path / "windows-sheet.png"), std::nullopt);
}

} // namespace
} // namespace viewkit
