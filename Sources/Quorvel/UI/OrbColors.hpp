#pragma once

#include <array>

#include "ViewKit/Color.hpp"

namespace quorvel {

/// The orb's colours, all opaque sRGB.
struct OrbColors {
    using Color = viewkit::Color;

    /// The sphere's stops (inner, middle, rim) when on, and when off in each scheme.
    static constexpr std::array<Color, 3> on{Color::hex(0x75DDA8), Color::hex(0x28BE78),
                                             Color::hex(0x07875E)};
    static constexpr std::array<Color, 3> offLight{Color::hex(0xE6E7EA), Color::hex(0xB4B7BC),
                                                   Color::hex(0x8A8D93)};
    static constexpr std::array<Color, 3> offDark{Color::hex(0xA9ACB2), Color::hex(0x7C7F86),
                                                  Color::hex(0x5A5D63)};
    /// The tint of the halo, glow and wave.
    static constexpr Color halo = Color::hex(0x28BE78);
    static constexpr Color haloDark = Color::hex(0x3DD087);
    /// The orb's label while running, and when not running in each scheme.
    static constexpr Color ink = Color::hex(0x04382A);
    static constexpr Color inkOffLight = Color::hex(0x505358);
    static constexpr Color inkOffDark = Color::hex(0x1E1F22);

    /// Each of red, green and blue blended from a towards b by t (0 gives a, 1 gives b, t not clamped);
    /// opacity 1.
    static Color mix(const Color& a, const Color& b, double t);
};

} // namespace quorvel
