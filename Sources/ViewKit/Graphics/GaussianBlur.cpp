#include "ViewKit/Graphics/GaussianBlur.hpp"

#include <algorithm>
#include <cmath>

namespace viewkit {

namespace {

/// One box pass: weight 1 for the 2r+1 pixels around each one and `fraction` for the two beyond,
/// normalised. In 16.16 fixed point.
struct Box {
    int radius = 0;
    std::uint64_t inner = 0;
    std::uint64_t edge = 0;
};

/// The box whose variance is `variance` (pixels squared). A box of integer radius r has variance
/// r(r+1)/3; the fractional edge weight makes up the rest.
Box boxFor(double variance) {
    int radius = static_cast<int>(std::floor((std::sqrt(1 + 12 * variance) - 1) / 2));
    radius = std::max(radius, 0);
    double r = radius;
    double fraction = (2 * r + 1) * (variance - r * (r + 1) / 3) / (2 * ((r + 1) * (r + 1) - variance));
    fraction = std::clamp(fraction, 0.0, 1.0);
    double total = 2 * r + 1 + 2 * fraction;
    return {radius, static_cast<std::uint64_t>(std::llround(65536 / total)),
            static_cast<std::uint64_t>(std::llround(65536 * fraction / total))};
}

inline std::uint32_t channel(std::uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFF;
}

/// Blurs `count` pixels `step` apart, starting at `first`, with the box. `line` holds the originals
/// with `radius + 1` transparent pixels on either side.
void boxLine(std::uint32_t* first, int count, int step, const Box& box, std::vector<std::uint32_t>& line) {
    const int pad = box.radius + 1;
    line.assign(static_cast<std::size_t>(count + 2 * pad), 0);
    for (int i = 0; i < count; ++i)
        line[static_cast<std::size_t>(i + pad)] = first[static_cast<std::ptrdiff_t>(i) * step];

    constexpr int shifts[4] = {0, 8, 16, 24};
    std::uint64_t sums[4] = {0, 0, 0, 0};
    // The inner window of output i is line[i+1 … i+2r+1]; its edges are line[i] and line[i+2r+2].
    for (int k = 1; k <= 2 * box.radius + 1; ++k)
        for (int c = 0; c < 4; ++c)
            sums[c] += channel(line[static_cast<std::size_t>(k)], shifts[c]);
    for (int i = 0; i < count; ++i) {
        std::uint32_t left = line[static_cast<std::size_t>(i)];
        std::uint32_t right = line[static_cast<std::size_t>(i + 2 * box.radius + 2)];
        std::uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            std::uint64_t edges = channel(left, shifts[c]) + channel(right, shifts[c]);
            std::uint64_t value = (sums[c] * box.inner + edges * box.edge + 32768) >> 16;
            out |= static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 255)) << shifts[c];
        }
        first[static_cast<std::ptrdiff_t>(i) * step] = out;
        // Slide the inner window one pixel on.
        std::uint32_t leaving = line[static_cast<std::size_t>(i + 1)];
        for (int c = 0; c < 4; ++c)
            sums[c] = sums[c] - channel(leaving, shifts[c]) + channel(right, shifts[c]);
    }
}

} // namespace

void gaussianBlur(std::uint32_t* pixels, int width, int height, int stridePixels, PixelRect ink,
                  double deviation, std::vector<std::uint32_t>& scratch) {
    if (!(deviation > 0.05) || !std::isfinite(deviation) || ink.isEmpty())
        return;
    const Box box = boxFor(deviation * deviation / 3);
    const int reach = 3 * (box.radius + 1);
    const int left = std::max(0, ink.x - reach), right = std::min(width, ink.x + ink.width + reach);
    const int top = std::max(0, ink.y - reach), bottom = std::min(height, ink.y + ink.height + reach);

    // Rows without ink stay transparent under the horizontal passes.
    for (int y = ink.y; y < ink.y + ink.height; ++y)
        for (int pass = 0; pass < 3; ++pass)
            boxLine(pixels + static_cast<std::ptrdiff_t>(y) * stridePixels + left, right - left, 1, box,
                    scratch);
    for (int x = left; x < right; ++x)
        for (int pass = 0; pass < 3; ++pass)
            boxLine(pixels + static_cast<std::ptrdiff_t>(top) * stridePixels + x, bottom - top, stridePixels,
                    box, scratch);
}

PixelRect inkBounds(const std::uint32_t* pixels, int width, int height, int stridePixels) {
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stridePixels;
        int first = 0;
        while (first < width && (row[first] >> 24) == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while ((row[last] >> 24) == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0)
        return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

} // namespace viewkit
