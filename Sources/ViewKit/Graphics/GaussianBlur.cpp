#include "ViewKit/Graphics/GaussianBlur.hpp"

#include <algorithm>
#include <cmath>

namespace viewkit {

namespace {

void transpose(const std::uint8_t* source, int width, int height, int sourceStride, std::uint8_t* target,
               int targetStride) {
    // In tiles, so that both sides stay in the cache.
    constexpr int tile = 32;
    for (int y0 = 0; y0 < height; y0 += tile)
        for (int x0 = 0; x0 < width; x0 += tile)
            for (int y = y0; y < std::min(y0 + tile, height); ++y)
                for (int x = x0; x < std::min(x0 + tile, width); ++x)
                    target[static_cast<std::ptrdiff_t>(x) * targetStride + y] =
                        source[static_cast<std::ptrdiff_t>(y) * sourceStride + x];
}

} // namespace

void GaussianBlur::setDeviation(double deviationInPixels) {
    active = false;
    radius = 0;
    if (!(deviationInPixels > 0.05) || !std::isfinite(deviationInPixels))
        return;
    // A box of whole radius r has variance r(r+1)/3; the outer pixels' fraction makes up the rest of
    // the third of the variance that each of the three passes carries.
    double variance = std::min(deviationInPixels * deviationInPixels, 1e8) / 3;
    radius = std::max(0, static_cast<int>(std::floor((std::sqrt(1 + 12 * variance) - 1) / 2)));
    double r = radius;
    double fraction = (2 * r + 1) * (variance - r * (r + 1) / 3) / (2 * ((r + 1) * (r + 1) - variance));
    fraction = std::clamp(fraction, 0.0, 1.0);
    double total = 2 * r + 1 + 2 * fraction;
    innerWeight = static_cast<std::uint32_t>(std::lround(65536 / total));
    edgeWeight = static_cast<std::uint32_t>(std::lround(65536 * fraction / total));
    active = true;
}

PixelRect GaussianBlur::spread(PixelRect ink, int width, int height) const {
    if (ink.isEmpty())
        return {};
    int left = std::max(0, ink.x - reach()), top = std::max(0, ink.y - reach());
    int right = std::min(width, ink.x + ink.width + reach()),
        bottom = std::min(height, ink.y + ink.height + reach());
    return {left, top, right - left, bottom - top};
}

void GaussianBlur::blurLine(std::uint8_t* line, int count, int step) {
    // The line with transparent pads on both sides, a second buffer for the passes to alternate
    // with, and running totals: a window's sum is then a difference, and the loop that makes each
    // output carries nothing from one pixel to the next (the compiler vectorises it).
    const int pad = radius + 1, padded = count + 2 * pad, width = 2 * radius + 1;
    lines.assign(static_cast<std::size_t>(3 * padded + 1), 0);
    std::uint32_t* source = lines.data();
    std::uint32_t* target = source + padded;
    std::uint32_t* totals = target + padded;
    for (int i = 0; i < count; ++i)
        source[pad + i] = line[static_cast<std::ptrdiff_t>(i) * step];
    const std::uint32_t inner = innerWeight, edge = edgeWeight;
    for (int pass = 0; pass < 3; ++pass) {
        for (int k = 0; k < padded; ++k)
            totals[k + 1] = totals[k] + source[k];
        // Output i covers source[i+1 … i+2r+1] fully and source[i], source[i+2r+2] by the fraction.
        std::uint32_t* out = target + pad;
        for (int i = 0; i < count; ++i) {
            std::uint32_t window = totals[i + 1 + width] - totals[i + 1];
            std::uint32_t edges = source[i] + source[i + width + 1];
            out[i] = std::min<std::uint32_t>((window * inner + edges * edge + 32768) >> 16, 255);
        }
        std::swap(source, target);
    }
    for (int i = 0; i < count; ++i)
        line[static_cast<std::ptrdiff_t>(i) * step] = static_cast<std::uint8_t>(source[pad + i]);
}

void GaussianBlur::blurChannel(std::uint8_t* channel, int width, int height, int stride) {
    if (!active || width <= 0 || height <= 0)
        return;
    for (int y = 0; y < height; ++y)
        blurLine(channel + static_cast<std::ptrdiff_t>(y) * stride, width, 1);
    // Columns as rows of the transposed channel: the passes then read memory in order.
    transposed.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    transpose(channel, width, height, stride, transposed.data(), height);
    for (int x = 0; x < width; ++x)
        blurLine(transposed.data() + static_cast<std::ptrdiff_t>(x) * height, height, 1);
    transpose(transposed.data(), height, width, height, channel, stride);
}

void GaussianBlur::blurPremultiplied(std::uint32_t* pixels, int width, int height, int stridePixels,
                                     PixelRect ink) {
    PixelRect area = spread(ink, width, height);
    if (!active || area.isEmpty())
        return;
    // Each channel on its own plane. Premultiplied channels blur independently and stay premultiplied.
    const std::size_t planeSize =
        static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height);
    planes.resize(4 * planeSize);
    for (int y = 0; y < area.height; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(area.y + y) * stridePixels + area.x;
        for (int c = 0; c < 4; ++c) {
            std::uint8_t* plane = planes.data() + c * planeSize + static_cast<std::size_t>(y) * area.width;
            for (int x = 0; x < area.width; ++x)
                plane[x] = static_cast<std::uint8_t>(row[x] >> (8 * c));
        }
    }
    for (int c = 0; c < 4; ++c)
        blurChannel(planes.data() + c * planeSize, area.width, area.height, area.width);
    for (int y = 0; y < area.height; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(area.y + y) * stridePixels + area.x;
        const std::uint8_t* plane = planes.data() + static_cast<std::size_t>(y) * area.width;
        for (int x = 0; x < area.width; ++x) {
            std::uint32_t value = 0;
            for (int c = 0; c < 4; ++c)
                value |= static_cast<std::uint32_t>(plane[c * planeSize + x]) << (8 * c);
            row[x] = value;
        }
    }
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
