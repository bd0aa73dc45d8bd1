#pragma once

#include <cstdint>
#include <vector>

namespace viewkit {

/// A region of a pixel buffer, in whole pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

/// Blurs premultiplied 32-bit pixels in place by a Gaussian of standard deviation `deviation` pixels,
/// approximated by three box passes per axis whose variances add up to the Gaussian's exactly.
/// Pixels outside the buffer count as transparent. Only `ink` (the part that is not transparent)
/// is read; the blur spreads from it as far as the buffer reaches. `scratch` is reused between calls.
void gaussianBlur(std::uint32_t* pixels, int width, int height, int stridePixels, PixelRect ink,
                  double deviation, std::vector<std::uint32_t>& scratch);

/// The smallest rectangle holding every pixel whose alpha is not zero; empty when there is none.
PixelRect inkBounds(const std::uint32_t* pixels, int width, int height, int stridePixels);

} // namespace viewkit
