#pragma once

#include <span>
#include <string_view>

#include "ViewKit/Graphics/Image.hpp"

namespace quorvel {

/// The menu-bar icon's artwork: the popover's orb as a glyph 15 pt across. Running, the orb is a solid
/// disc with the power sign cut out of it; paused, a ring around the drawn power sign; needing attention,
/// a solid disc with an exclamation mark cut out. The switch animation's frames swap one look for the
/// other like a button that springs back: the old look draws in, the new one comes back small and grows
/// to full size. Every image is a template: black, with the shape in its alpha.
struct MenuBarArt {
    /// Each image covers a square of this many points.
    static constexpr double side = 18;

    /// The images' names, in the order they are written.
    static std::span<const std::string_view> names();
    /// The image `name` drawn at `scale` pixels per point; invalid for an unknown name.
    static viewkit::Image draw(std::string_view name, double scale);
};

} // namespace quorvel
