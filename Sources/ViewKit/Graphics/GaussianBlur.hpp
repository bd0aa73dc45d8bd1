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

/// Gaussian blur approximated by three box passes per axis whose variances add up to the Gaussian's
/// exactly (the outer pixels of each box weigh a fraction, so any deviation is met, not only those of
/// whole-pixel boxes). Pixels outside the buffer count as transparent. Keeps its working memory
/// between calls, so blurring again costs no allocation.
class GaussianBlur {
public:
    /// The standard deviation in pixels; none (or not a number) leaves pixels as they are.
    void setDeviation(double deviationInPixels);

    /// How far the blur spreads from a pixel.
    int reach() const { return 3 * (radius + 1); }
    /// `ink` grown by the reach, within a buffer of the given size.
    PixelRect spread(PixelRect ink, int width, int height) const;

    /// Blurs premultiplied 32-bit pixels in place. Only `ink` (the part that is not transparent) is
    /// read; the result covers spread(ink).
    void blurPremultiplied(std::uint32_t* pixels, int width, int height, int stridePixels, PixelRect ink);
    /// Blurs one 8-bit channel of `width` × `height` in place (a shadow's alpha).
    void blurChannel(std::uint8_t* channel, int width, int height, int stride);

private:
    void blurLine(std::uint8_t* line, int count, int step);

    int radius = 0;
    std::uint32_t innerWeight = 0; // 16.16 fixed point
    std::uint32_t edgeWeight = 0;
    bool active = false;
    std::vector<std::uint32_t> lines;
    std::vector<std::uint8_t> planes;
    std::vector<std::uint8_t> transposed;
};

/// The smallest rectangle holding every pixel whose alpha is not zero; empty when there is none.
PixelRect inkBounds(const std::uint32_t* pixels, int width, int height, int stridePixels);

} // namespace viewkit
