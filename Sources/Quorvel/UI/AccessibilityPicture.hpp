#pragma once

#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// A miniature of the system's Accessibility privacy list for the first run: the pane's header, its
/// explanatory line while the pane keeps its old name, and three applications of which the middle one
/// is Quorvel with its switch off and the step-2 badge. It follows the appearance and the pane's
/// current name each time it is built; one accessibility element, no state.
struct AccessibilityPicture {
    static constexpr const char* explanation = "Allow the applications below to control your computer.";
    static constexpr const char* accessibilityText =
        "System Settings, Accessibility: the list of apps allowed to control your computer, with Quorvel "
        "and its switch.";

    viewkit::View body() const;

    /// The application's icon drawn into `rect`: a jade tile with the orb and its power sign, the
    /// motif of the menu-bar icon. The bundle carries no icon image of its own.
    static void drawApplicationIcon(viewkit::Painter& painter, const viewkit::Rect& rect);

private:
    /// A grey stand-in for another application's row; `width` is its name's.
    static viewkit::View placeholder(double width);
    static viewkit::View applicationRow();
};

} // namespace quorvel
