#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Color.hpp"
#include "ViewKit/Geometry.hpp"
#include "ViewKit/Graphics/CairoHandles.hpp"

namespace viewkit {

/// A bitmap in the format Cairo draws fastest (32-bit ARGB, premultiplied alpha) with its size in
/// points and its scale in pixels per point. Copies share the pixels: an image is drawn once, when it
/// is made, and is read-only afterwards.
class Image {
public:
    /// An invalid image (no pixels).
    Image() = default;

    /// A transparent image covering `points` at `scale` pixels per point; the pixel size is rounded
    /// up. Sizes that are not finite or not positive give an invalid image.
    static Image make(Size points, double scale);
    /// The same as `make`, in the pixels of `old` (cleared) when nothing else holds them, not even a
    /// Cairo pattern, and they are of that size: a picture drawn again often costs no new memory.
    static Image remake(Image old, Size points, double scale);
    /// Reads a PNG file; its point size is its pixel size divided by `scale`.
    static std::optional<Image> readPNG(const std::filesystem::path& path, double scale = 1);
    static std::optional<Image> decodePNG(const std::vector<std::uint8_t>& bytes, double scale = 1);

    Size size() const { return points; }
    double scale() const { return pixelsPerPoint; }
    int pixelWidth() const;
    int pixelHeight() const;
    /// The pixel's colour with straight (not premultiplied) alpha; clear outside the image.
    Color pixel(int x, int y) const;

    /// Writes the image as a PNG file; an error text when that fails (the file is then left as it was).
    std::optional<std::string> writePNG(const std::filesystem::path& path) const;
    /// The PNG file's bytes; empty for an invalid image.
    std::vector<std::uint8_t> encodePNG() const;
    /// The same bytes handed to `write` piece by piece; false for an invalid image, and when `write`
    /// refuses a piece, which ends the encoding there.
    bool encodePNG(const std::function<bool(const unsigned char* data, std::size_t length)>& write) const;

    bool isValid() const { return surfaceHandle != nullptr; }
    /// Whether this is the one copy that holds the pixels (a cache can tell that nobody else uses it).
    bool isOnlyCopy() const { return surfaceHandle && surfaceHandle.use_count() == 1; }
    /// The Cairo surface, for painting into it while the image is made; null when invalid.
    cairo_surface_t* surface() const { return surfaceHandle.get(); }

private:
    Image(SharedCairoSurface surface, Size points, double scale);

    SharedCairoSurface surfaceHandle;
    Size points;
    double pixelsPerPoint = 1;
};

} // namespace viewkit
