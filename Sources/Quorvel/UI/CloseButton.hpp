#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Quorvel/UI/HoverState.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// The small close button of notices, offers and warnings: an `x` in the secondary text colour on a
/// 24-point square that shows a faint fill under the pointer.
struct CloseButton {
    static constexpr double side = 24;
    static constexpr double iconSize = 13;
    static constexpr double cornerRadius = 6;

    /// What the button does, in words ("Dismiss the notice"): its accessibility label and tooltip.
    std::string label;
    std::function<void()> action;
    /// Owned by whoever owns the button.
    std::shared_ptr<HoverState> hover;

    viewkit::View body() const;
};

} // namespace quorvel
