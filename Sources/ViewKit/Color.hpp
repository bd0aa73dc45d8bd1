#pragma once

#include <cstdint>

namespace viewkit {

/// An sRGB colour with straight (not premultiplied) alpha, each component in 0…1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    /// A packed 0xRRGGBB value: red is bits 16 to 23 divided by 255, and so on; alpha 1.
    static constexpr Color hex(std::uint32_t rgb, double alpha = 1) {
        return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
    }
    static constexpr Color white(double level, double alpha = 1) { return {level, level, level, alpha}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    constexpr Color opacity(double factor) const { return {red, green, blue, alpha * factor}; }

    bool operator==(const Color&) const = default;
};

} // namespace viewkit
