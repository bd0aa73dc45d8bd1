#pragma once

#include <string_view>

namespace quorvel {

/// The tip under the cursor-movement switch that answers the worry of switching movement off: the
/// screen stays awake either way. It is shown only while that statement is true.
struct CursorOffTip {
    static constexpr std::string_view text = "The screen stays awake either way.";
    /// The switch's accessibility hint.
    static constexpr std::string_view spokenHelp =
        "Moves the cursor around the screen while you\u2019re away.";
    /// Seconds a shown tip stays up.
    static constexpr double duration = 4.5;

    /// Whether the owner's change of the switch shows the tip: only from on to off.
    static constexpr bool shows(bool wasOn, bool isOn, bool screenStaysAwake, bool movementAvailable) {
        return wasOn && !isOn && screenStaysAwake && movementAvailable;
    }
    /// Whether a showing tip may stay; it is hidden the moment this turns false.
    static constexpr bool stays(bool switchOn, bool screenStaysAwake, bool movementAvailable) {
        return !switchOn && screenStaysAwake && movementAvailable;
    }
};

} // namespace quorvel
