#pragma once

#include <filesystem>

#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// A miniature of the right end of the menu bar for the first run: the application's status icon,
/// highlighted as if selected, then Wi-Fi, the battery and a sample clock, in black ink on a pale
/// gradient whatever the appearance. One accessibility element; it holds no state.
struct MenuBarPicture {
    static constexpr viewkit::Size size{176, 30};
    static constexpr const char* iconName = "menubar-on";
    static constexpr const char* clock = "Wed 15:42";
    static constexpr const char* accessibilityText = "The right end of the menu bar with the Quorvel icon.";

    /// The bundle's Resources folder, where the status icon's image is looked up; without the image
    /// only its highlight is drawn.
    std::filesystem::path resources;

    viewkit::View body() const;
};

} // namespace quorvel
