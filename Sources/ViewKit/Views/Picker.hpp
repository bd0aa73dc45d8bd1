#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ViewKit/Views/View.hpp"

namespace viewkit {

/// The platform's segmented control: one segment per label, the selected one filled with the tint.
/// It stretches to the width it is offered (segments share it equally where their labels allow).
/// `title` names it for accessibility; choosing a segment calls `set` with its index.
View SegmentedPicker(std::string title, std::vector<std::string> labels, int selected,
                     std::function<void(int)> set);

/// The platform's pop-up button: the selected label in a bezel with up and down chevrons, as wide
/// as its widest label. A click asks the window server to pop up a menu of the labels; choosing one
/// calls `set` with its index. `title` names it for accessibility.
View MenuPicker(std::string title, std::vector<std::string> labels, int selected,
                std::function<void(int)> set);

} // namespace viewkit
