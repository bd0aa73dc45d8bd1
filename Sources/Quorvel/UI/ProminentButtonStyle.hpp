#pragma once

#include "ViewKit/Views/Button.hpp"

namespace quorvel {

/// The style of the one emphasised button of a screen: its label in the body font on a jade capsule.
/// `Button("Continue", action, ProminentButtonStyle())`.
struct ProminentButtonStyle {
    static constexpr double horizontalPadding = 12;
    static constexpr double minHeight = 24;
    static constexpr double pressedFillOpacity = 0.85;
    static constexpr double disabledOpacity = 0.4;

    static viewkit::View makeBody(const viewkit::ButtonConfiguration& configuration);
    operator viewkit::ButtonStyle() const { return viewkit::ButtonStyle(&makeBody); }
};

} // namespace quorvel
