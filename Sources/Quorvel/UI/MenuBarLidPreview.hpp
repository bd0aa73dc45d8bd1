#pragma once

#include <array>
#include <filesystem>

#include "ViewKit/Geometry.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// The status icon's three looks side by side, each as the menu bar shows it (a template in the label
/// colour) above its lid-mode colouring for the appearance it is drawn in. Holds no state.
struct MenuBarLidPreview {
    static constexpr std::array<const char*, 3> iconNames{"menubar-on", "menubar-paused", "menubar-problem"};
    static constexpr double margin = 14;
    static constexpr double itemSpacing = 18;
    static constexpr double iconSpacing = 10;

    /// The bundle's Resources folder, where the menu-bar images are; a missing image falls back to the
    /// arrow.
    std::filesystem::path resources;

    viewkit::View body() const;
};

} // namespace quorvel
