#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ViewKit/Color.hpp"
#include "ViewKit/Views/Style.hpp"

namespace quorvel {

/// A palette colour: one value for light appearances and one for dark ones, and optionally others
/// while Increase Contrast is on. It holds no appearance of its own; each drawing resolves it.
struct ThemeColor {
    viewkit::Color light;
    viewkit::Color dark;
    /// Used instead of `light` and `dark` while Increase Contrast is on, when set.
    std::optional<viewkit::Color> increasedContrastLight;
    std::optional<viewkit::Color> increasedContrastDark;

    viewkit::Color resolve(bool dark, bool increasedContrast) const;
    /// The colour as views use it: resolved from the environment it is drawn in, each time.
    viewkit::Style style() const;

    bool operator==(const ThemeColor&) const = default;
};

/// The interface's palette: jade is the accent, caution and critical colour the problem callouts,
/// secondary text every secondary label, key hint and close glyph.
struct Theme {
    static const ThemeColor jade;
    static const ThemeColor onJade;
    static const ThemeColor jadeText;
    static const ThemeColor pausedInk;
    static const ThemeColor caution;
    static const ThemeColor cautionFill;
    static const ThemeColor critical;
    static const ThemeColor criticalFill;
    /// Grey at alpha 0.62; the system label colour while Increase Contrast is on.
    static const ThemeColor secondaryText;

    /// Opaque sRGB colours from two packed 0xRRGGBB values.
    static constexpr ThemeColor dynamic(std::uint32_t light, std::uint32_t dark) {
        return {viewkit::Color::hex(light), viewkit::Color::hex(dark), std::nullopt, std::nullopt};
    }

    /// Whether palette colours take their dark value in the named appearance: its best match among
    /// dark aqua and aqua is dark aqua. Any other appearance, or none matching, takes the light value.
    static bool prefersDark(std::string_view appearanceName);
};

} // namespace quorvel
