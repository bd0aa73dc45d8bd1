#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Quorvel/UI/HoverState.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// A full-width row that looks like a menu item: the title at the leading edge, the key hint at the
/// trailing edge and a faint fill under the pointer. The row only shows the hint; its owner attaches
/// the real shortcut: `MenuRowButton{...}.body().keyboardShortcut(KeyEquivalent::command("q"))`.
struct MenuRowButton {
    static constexpr double height = 24;
    static constexpr double horizontalPadding = 8;
    static constexpr double cornerRadius = 7;
    static constexpr double hoverOpacity = 0.08;

    /// Shown verbatim.
    std::string title;
    /// Shown verbatim at the trailing edge.
    std::string keys;
    std::function<void()> action;
    /// Owned by whoever owns the row, kept while the row keeps its place.
    std::shared_ptr<HoverState> hover;

    /// A button named by its title whose whole rectangle takes the pointer.
    viewkit::View body() const;
};

} // namespace quorvel
