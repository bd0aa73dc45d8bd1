/*
 * Wraps a Cairo ARGB32 image surface as an Image of a given size in points and scale in pixels per
 * point. make checks the pixel size and area before creating the surface, and remake clears and
 * reuses a surface that nothing else references. PNGs are loaded from a file or a byte vector
 * through the same adoptPNG path, which copies them into a fresh Image. Encoding sends cairo's PNG
 * output pieces to a callback, which encodePNG collects into a vector and writePNG writes to disk
 * through a temporary file.
 */
#include "ViewKit/Graphics/Image.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace viewkit {

namespace {

// Cairo's own limit for a side is 32767; a picture larger than 64 million pixels (256 MB) is a mistake.
constexpr double maximumPixels = 32767;
// Compared with width × height as a double, so the product cannot overflow int before the check.
constexpr double maximumArea = 64.0 * 1024 * 1024;

// Rounds up to whole pixels; the small epsilon keeps float noise from adding one: 10 points at
// scale 2.0000000001 gives 20.0000000002, and ceil of that minus 1e-6 is 20, not 21. Sizes below 1
// pixel, above the side limit or not finite give nothing.
std::optional<int> pixelCount(double points, double scale) {
    double pixels = std::ceil(points * scale - 1e-6);
    if (!std::isfinite(pixels) || pixels < 1 || pixels > maximumPixels)
        return std::nullopt;
    return static_cast<int>(pixels);
}

using PieceWriter = std::function<bool(const unsigned char* data, std::size_t length)>;

// The closure is the PieceWriter that encodePNG(write) passed in.
cairo_status_t writePiece(void* closure, const unsigned char* data, unsigned int length) {
    // A write error ends the encoding at once.
    return (*static_cast<const PieceWriter*>(closure))(data, length) ? CAIRO_STATUS_SUCCESS
                                                                     : CAIRO_STATUS_WRITE_ERROR;
}

// Position within a byte vector, handed to cairo as the closure of readBytes.
struct ByteReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t offset = 0;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<ByteReader*>(closure);
    // offset never exceeds size, so the subtraction cannot wrap; a request past the end fails the
    // whole decode.
    if (reader->bytes->size() - reader->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes->data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

/// The loaded PNG in the drawing format (PNGs without alpha load as RGB24), or nothing when it
/// failed to load.
std::optional<Image> adoptPNG(cairo_surface_t* loaded, double scale) {
    // Takes ownership of the loaded surface, which is released when adoptPNG returns, on every
    // path.
    CairoSurface surface(loaded);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    int width = cairo_image_surface_get_width(surface.get());
    int height = cairo_image_surface_get_height(surface.get());
    // The point size is derived from the pixels, so the pixel count must come back unchanged; the
    // check below rejects sizes that make would round differently or refuse.
    Image image = Image::make({width / scale, height / scale}, scale);
    if (!image.isValid() || image.pixelWidth() != width || image.pixelHeight() != height)
        return std::nullopt;
    CairoContext context(cairo_create(image.surface()));
    // SOURCE replaces the transparent pixels outright, and an RGB24 source comes out opaque in the
    // ARGB32 image.
    cairo_set_operator(context.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(context.get(), surface.get(), 0, 0);
    cairo_paint(context.get());
    cairo_surface_flush(image.surface());
    return image;
}

std::string systemError(const std::filesystem::path& path, const char* action, int error) {
    return "Could not " + std::string(action) + " " + path.string() + ": " + std::strerror(error);
}

} // namespace

// Private: every valid Image comes from make, remake or adoptPNG.
Image::Image(SharedCairoSurface surface, Size points, double scale)
    : surfaceHandle(std::move(surface)), points(points), pixelsPerPoint(scale) {}

Image Image::make(Size points, double scale) {
    auto width = pixelCount(points.width, scale), height = pixelCount(points.height, scale);
    if (!width || !height || !(scale > 0) || static_cast<double>(*width) * *height > maximumArea)
        return {};
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, *width, *height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    return Image(shareSurface(std::move(surface)), points, scale);
}

Image Image::remake(Image old, Size points, double scale) {
    // Both the shared handle and the cairo surface must have one holder each; a pattern still
    // referencing the surface would otherwise see its pixels cleared.
    const bool reusable = old.isOnlyCopy() && cairo_surface_get_reference_count(old.surface()) == 1 &&
                          old.points == points && old.pixelsPerPoint == scale;
    if (!reusable)
        return make(points, scale);
    CairoContext context(cairo_create(old.surface()));
    cairo_set_operator(context.get(), CAIRO_OPERATOR_CLEAR);
    cairo_paint(context.get());
    // The context is released before the flush, so the clear is finished before the image is
    // returned.
    context.reset();
    cairo_surface_flush(old.surface());
    return old;
}

std::optional<Image> Image::readPNG(const std::filesystem::path& path, double scale) {
    if (!(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    return adoptPNG(cairo_image_surface_create_from_png(path.c_str()), scale);
}

std::optional<Image> Image::decodePNG(const std::vector<std::uint8_t>& bytes, double scale) {
    if (!(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    ByteReader reader{&bytes};
    return adoptPNG(cairo_image_surface_create_from_png_stream(readBytes, &reader), scale);
}

int Image::pixelWidth() const {
    return surfaceHandle ? cairo_image_surface_get_width(surfaceHandle.get()) : 0;
}

int Image::pixelHeight() const {
    return surfaceHandle ? cairo_image_surface_get_height(surfaceHandle.get()) : 0;
}

Color Image::pixel(int x, int y) const {
    if (!surfaceHandle || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return Color::clear();
    // Pending drawing is flushed before the raw bytes are read.
    cairo_surface_flush(surfaceHandle.get());
    const unsigned char* data = cairo_image_surface_get_data(surfaceHandle.get());
    int stride = cairo_image_surface_get_stride(surfaceHandle.get());
    std::uint32_t value;
    // memcpy reads the 4 bytes without relying on the alignment of the data pointer.
    std::memcpy(&value, data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, 4);
    double alpha = (value >> 24) / 255.0;
    if (alpha == 0)
        return Color::clear();
    // Undoes premultiplication: 0x80400000 has alpha 128/255 and red 64/255, so red comes out
    // 64/128 = 0.5. min caps rounding overshoot at 1.
    auto channel = [&](int shift) { return std::min(1.0, ((value >> shift) & 0xFF) / 255.0 / alpha); };
    return {channel(16), channel(8), channel(0), alpha};
}

std::vector<std::uint8_t> Image::encodePNG() const {
    std::vector<std::uint8_t> bytes;
    if (!encodePNG([&](const unsigned char* data, std::size_t length) {
            bytes.insert(bytes.end(), data, data + length);
            return true;
        }))
        bytes.clear();
    return bytes;
}

bool Image::encodePNG(const PieceWriter& write) const {
    // The const_cast only lets the writer pass through cairo's void* closure.
    return surfaceHandle &&
           cairo_surface_write_to_png_stream(surfaceHandle.get(), writePiece,
                                             const_cast<PieceWriter*>(&write)) == CAIRO_STATUS_SUCCESS;
}

std::optional<std::string> Image::writePNG(const std::filesystem::path& path) const {
    if (!surfaceHandle)
        return "Could not write " + path.string() + ": the image is empty";
    std::vector<std::uint8_t> bytes = encodePNG();
    if (bytes.empty())
        return "Could not write " + path.string() + ": the image could not be encoded";
    // Write beside the target and rename over it, so a failure leaves the old file whole.
    std::filesystem::path partial = path;
    partial += ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr)
        return systemError(path, "write", errno);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // errno is taken before fclose can change it, and a close error is reported only when the
    // write itself succeeded, so the first failure is the one reported.
    int writeError = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        ::unlink(partial.c_str());
        return systemError(path, "write", writeError);
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        int renameError = errno;
        ::unlink(partial.c_str());
        return systemError(path, "write", renameError);
    }
    return std::nullopt;
}

} // namespace viewkit
