#pragma once

#include <functional>
#include <string>

#include "ViewKit/Geometry.hpp"

namespace viewkit {

/// What kind of thing an element is, as assistive technology names it.
enum class AccessibilityRole {
    group,
    staticText,
    image,
    button,
    link,
    toggle,
    /// A control that shows one of several choices in a menu (a pop-up button).
    popUpButton,
    /// The segments of a segmented control: a group of radio buttons.
    radioGroup,
    radioButton,
    heading,
    menuItem,
    statusItem,
    window,
};

/// Extra facts about an element; a view adds them to what its role implies.
struct AccessibilityTraits {
    bool button = false;
    bool link = false;
    bool toggle = false;
    bool header = false;
    bool selected = false;
    bool image = false;
    bool staticText = false;

    AccessibilityTraits operator|(const AccessibilityTraits& other) const {
        return {button || other.button,        link || other.link,         toggle || other.toggle,
                header || other.header,        selected || other.selected, image || other.image,
                staticText || other.staticText};
    }
    bool operator==(const AccessibilityTraits&) const = default;
};

/// One element of a window's accessibility tree, flattened: what a screen reader or a test finds.
struct AccessibilityElement {
    AccessibilityRole role = AccessibilityRole::group;
    AccessibilityTraits traits;
    std::string label;
    std::string value;
    std::string hint;
    /// The tooltip.
    std::string help;
    /// In the window's content coordinates (points, y downwards) for a view's elements; the window
    /// server turns them into screen coordinates.
    Rect frame;
    bool enabled = true;
    /// Performs the element's action as a click at its centre would; empty for elements without one.
    std::function<void()> press;
};

} // namespace viewkit
