#pragma once

#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// The cursor-off tip's picture: "The screen stays awake either way." on a small raised card. Hidden
/// from accessibility; the tip speaks its text when it shows.
struct CursorOffBubble {
    static constexpr double cornerRadius = 7;

    viewkit::View body() const;
};

} // namespace quorvel
