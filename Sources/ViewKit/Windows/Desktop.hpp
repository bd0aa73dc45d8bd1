#pragma once

#include <string>
#include <vector>

#include "ViewKit/Color.hpp"
#include "ViewKit/Geometry.hpp"
#include "ViewKit/Graphics/Font.hpp"
#include "ViewKit/Windows/Appearance.hpp"

namespace viewkit {

class Painter;
class StatusBarButton;
class TextSystem;

/// What lies behind the windows: the desktop picture and the menu bar.
struct Desktop {
    struct MenuBarItem {
        const StatusBarButton* button = nullptr;
        /// Where it goes, in the painter's coordinates.
        Rect frame;
    };
    struct MenuBar {
        /// Drawn in bold first; empty draws none.
        std::string applicationName;
        std::vector<std::string> titles{"File", "Edit", "View", "Window", "Help"};
        std::string clock;
        std::vector<MenuBarItem> items;
    };

    static constexpr double clockRightInset = 12;
    /// Between the status items and the clock.
    static constexpr double clockGap = 8;

    /// An abstract picture of soft colour fields, light or dark.
    static void drawWallpaper(Painter& painter, Size size, Appearance appearance);
    /// The translucent bar, the application's menus at the left, the status items and the clock at the
    /// right. Without a text system no text is drawn.
    static void drawMenuBar(Painter& painter, Rect bar, Appearance appearance, const MenuBar& content,
                            TextSystem* text);
    static Color menuBarMaterial(Appearance appearance);
    /// The clock's width in the menu bar (an estimate without a text system).
    static double clockWidth(TextSystem* text, const std::string& clock);
    static Font clockFont();
};

} // namespace viewkit
