#pragma once

#include "ViewKit/Views/Toggle.hpp"

namespace quorvel {

/// How every switch of the settings form is laid out: its label at the leading edge, a flexible space
/// of at least 12 points, and the system's switch at the mini size at the trailing edge, centred
/// vertically. The switch keeps the tint and its own look; a disabled one looks disabled.
struct MiniSwitchStyle {
    static constexpr double minimumGap = 12;

    viewkit::View makeBody(const viewkit::ToggleConfiguration& configuration) const;

    operator viewkit::ToggleStyle() const {
        return viewkit::ToggleStyle([style = *this](const viewkit::ToggleConfiguration& configuration) {
            return style.makeBody(configuration);
        });
    }
};

} // namespace quorvel
