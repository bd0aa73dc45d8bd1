#pragma once

#include <optional>
#include <string>

namespace quorvel {

/// Everything the status icon's drawing depends on.
struct MenuBarIconLook {
    /// From `Presentation::iconName`.
    std::string name;
    /// Lid mode is on: the icon is tinted.
    bool lidOn = false;
    /// An update is available: a dot is drawn on the icon.
    bool updateDot = false;
    /// The menu bar's effective appearance is the dark one.
    bool dark = false;
    bool increasedContrast = false;
    /// The full tooltip, with any lines the status item appends.
    std::string tooltip;

    bool operator==(const MenuBarIconLook&) const = default;
};

/// Lets a redraw of the status icon through only when its look changed, so that the many renders a
/// snapshot or appearance change triggers do not reload, tint and re-mark the image for nothing.
class MenuBarIconGate {
public:
    /// True, remembering the look, when it differs from the last one let through (or none was).
    bool admit(const MenuBarIconLook& look);
    /// Forgets the last look, so the next one passes: for a new status item, or after the switch
    /// animation drew frames of its own.
    void reset() { shown.reset(); }

    bool operator==(const MenuBarIconGate&) const = default;

private:
    std::optional<MenuBarIconLook> shown;
};

} // namespace quorvel
