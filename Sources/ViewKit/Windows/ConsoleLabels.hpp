#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ViewKit/Geometry.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace viewkit {

/// What the owner's console tells of the labels on screen: a list of what can be clicked by label,
/// the label that a typed one names, and the label closest to one that nothing carries.
struct ConsoleLabels {
    struct Line {
        std::string label;
        /// "button", "switch", "picker", "segment", "link", "menu item" or "status item".
        std::string role;
        /// "menu bar", "popover", "menu", or the window with its title: window "Settings".
        std::string place;
        /// In points from the display's top-left corner, y downwards, as the console's clicks count.
        Rect frame;

        bool operator==(const Line&) const = default;
    };

    /// The clickable targets that do something when clicked (not plain text or images), front window
    /// first, each window's in rows from top to bottom and each row from left to right. A row begins
    /// at the highest target not yet listed and takes every target whose top lies above that one's
    /// bottom. `display` is the main screen's frame, in screen coordinates.
    static std::vector<Line> lines(const std::vector<AccessibleTarget>& clickable, const Rect& display);
    /// One line per target, in columns: the label quoted (a line break in it written \n), the role,
    /// the place and the frame as "x,y width×height".
    static std::string text(const std::vector<Line>& lines);
    /// The label that `typed` names: the first one equal to it, else the first that reads the same,
    /// where any kind of space (Unicode's White_Space property: blanks of any width such as the narrow
    /// no-break one before "AM", tabs, line breaks) stands for any other, characters that draw nothing
    /// (Default_Ignorable_Code_Point) are left out and composed and decomposed letters are alike (NFC).
    static std::optional<std::string> matching(std::string_view typed,
                                               const std::vector<std::string>& labels);
    /// The label meant by `wanted`: the first one equal to it but for case, punctuation and blanks,
    /// else the nearest within a few edits (a quarter of its letters, at least one); none for a wild
    /// guess, and never one that reads the same as `wanted` (it would be shown just like it).
    static std::optional<std::string> closest(std::string_view wanted,
                                              const std::vector<std::string>& labels);
    /// The label as the list writes it, without its quotes: control characters, backslashes and double
    /// quotes escaped.
    static std::string escaped(std::string_view label);
};

} // namespace viewkit
