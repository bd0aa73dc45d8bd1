/*
 * Loads the menu-bar icons from PNG pairs into a process-wide cache, each sorted coarse to fine so
 * that `representation` can take the first bitmap fine enough for the pixels being drawn. Derived
 * images, the update dot and the lid colour, go through `redrawn`, which paints a fresh bitmap at
 * each source bitmap's scale so every resolution is kept. The cache is an unguarded static map, in
 * line with the header's main-thread rule.
 */
#include "Quorvel/UI/MenuBarImages.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Path.hpp"

namespace quorvel {

using viewkit::BlendMode;
using viewkit::Color;
using viewkit::Image;
using viewkit::Painter;
using viewkit::Path;
using viewkit::Rect;

namespace {

const Rect wholeImage{{0, 0}, MenuBarImage::size};

/// A PNG file as a bitmap of 18 × 18 points, whatever its pixel size.
std::optional<Image> readRepresentation(const std::filesystem::path& file) {
    // The first read only learns the pixel width. The second read takes that width over 18 points
    // as the scale, so a 36-pixel-wide file becomes scale 2 and an 18-pixel one scale 1.
    auto probe = Image::readPNG(file);
    if (!probe)
        return std::nullopt;
    return Image::readPNG(file, probe->pixelWidth() / MenuBarImage::size.width);
}

/// A new image like `source`, each bitmap redrawn at its own scale by `draw` (which gets the old one).
MenuBarImage redrawn(const MenuBarImage& source, bool isTemplate,
                     const std::function<void(Painter&, const Image&)>& draw) {
    // The new image starts with no bitmaps and keeps the source's accessibility text; the template
    // flag comes from the caller.
    MenuBarImage result{{}, isTemplate, source.accessibilityDescription};
    for (const auto& old : source.representations) {
        Image image = Image::make(MenuBarImage::size, old.scale());
        // A bitmap that cannot be made is skipped. The result can then hold fewer bitmaps than the
        // source, or none, and in that case `representation` returns null and `draw` paints
        // nothing.
        if (!image.isValid())
            continue;
        Painter painter(image);
        draw(painter, old);
        result.representations.push_back(std::move(image));
    }
    return result;
}

// Drawn in points on the 18 × 18 grid and filled in the same black as the other templates, whose
// alpha alone counts.
void drawArrow(Painter& painter) {
    Path arrow;
    arrow.moveTo({5, 2});
    arrow.lineTo({5, 15.5});
    arrow.lineTo({8.2, 12.5});
    arrow.lineTo({10.2, 16.9});
    arrow.lineTo({12.3, 16});
    arrow.lineTo({10.3, 11.6});
    arrow.lineTo({14.5, 11.6});
    arrow.closeSubpath();
    painter.fill(arrow, Color::white(0));
}

Path oval(const Rect& rect) {
    Path path;
    path.addEllipse(rect);
    return path;
}

} // namespace

const Image* MenuBarImage::representation(double scale) const {
    // The bitmaps are sorted by scale, so the first match is the coarsest one that is fine enough.
    // With scales 1 and 2, a request for 1.5 gets the 2x, and a request for 3 falls back to the 2x
    // as the finest. The 1e-9 slack lets a computed 1.9999999999 still match the 2x.
    for (const auto& image : representations)
        if (image.scale() >= scale - 1e-9)
            return &image;
    return representations.empty() ? nullptr : &representations.back();
}

void MenuBarImage::draw(Painter& painter, const Rect& destination, const Color& templateColor) const {
    auto transform = painter.currentTransform();
    // hypot(a, b) is how far the current transform stretches the x axis, and the destination's
    // width over 18 adds the view's own scaling. An 18-point destination on a 2x context gives 2,
    // and a 36-point one at 1x also gives 2.
    double pixelsPerPoint = std::hypot(transform.a, transform.b) * destination.width / size.width;
    const Image* image = representation(pixelsPerPoint);
    if (image == nullptr)
        return;
    if (isTemplate)
        painter.drawImageTinted(*image, destination, templateColor);
    else
        painter.drawImage(*image, destination);
}

std::optional<MenuBarImage> MenuBarImages::templateImage(const std::filesystem::path& resources,
                                                         const std::string& name, bool fallback) {
    // Made once per image and kept for the life of the process.
    static std::map<std::pair<std::filesystem::path, std::string>, MenuBarImage> templates;
    // The folder is part of the key, so the same name in two Resources folders is cached
    // separately.
    auto key = std::pair{resources, name};
    if (auto found = templates.find(key); found != templates.end())
        return found->second;

    MenuBarImage image;
    for (const char* suffix : {"", "@2x"})
        if (auto representation = readRepresentation(resources / (name + suffix + ".png")))
            image.representations.push_back(std::move(*representation));
    if (!image.representations.empty()) {
        // Sorting puts the bitmaps coarse to fine, the order `representation` relies on.
        std::stable_sort(image.representations.begin(), image.representations.end(),
                         [](const Image& a, const Image& b) { return a.scale() < b.scale(); });
        image.isTemplate = true;
        return templates.emplace(std::move(key), std::move(image)).first->second;
    }
    // Misses are not cached: the files are looked for again on the next call, and the fallback
    // arrow is rebuilt each time.
    if (fallback)
        return cursorArrow();
    return std::nullopt;
}

MenuBarImage MenuBarImages::cursorArrow() {
    MenuBarImage arrow{{}, true, "Quorvel"};
    for (double scale : {1, 2}) {
        Image image = Image::make(MenuBarImage::size, scale);
        Painter painter(image);
        drawArrow(painter);
        arrow.representations.push_back(std::move(image));
    }
    return arrow;
}

MenuBarImage MenuBarImages::withUpdateDot(const MenuBarImage& source) {
    return redrawn(source, true, [](Painter& painter, const Image& old) {
        painter.drawImage(old, wholeImage);
        // dotRect is {13.25, 0.25, 4.5, 4.5}. Inset by -1 it becomes a 6.5-point square from
        // (12.25, -0.75), and clearing it erases the icon under the dot plus a 1-point ring around
        // it, running past the top and right edges.
        painter.fill(oval(dotRect().insetBy(-1, -1)), Color::clear(), BlendMode::clear);
        painter.fill(oval(dotRect()), Color::white(0));
    });
}

Color MenuBarImages::lidColor(bool dark, bool increasedContrast) {
    // The dark appearance uses one colour whatever the contrast setting; only the light appearance
    // has a separate increased-contrast colour.
    if (dark)
        return Color::hex(0x8BE6B5);
    return increasedContrast ? Color::hex(0x023D29) : Color::hex(0x046B4A);
}

MenuBarImage MenuBarImages::lidTinted(const MenuBarImage& source, bool dark, bool increasedContrast) {
    const Color color = lidColor(dark, increasedContrast);
    return redrawn(source, false, [&](Painter& painter, const Image& old) {
        painter.drawImage(old, wholeImage);
        // sourceAtop paints the colour only where the old pixels are, in proportion to their
        // alpha, so the shape keeps its soft edges. The result is not a template, so this colour
        // is what shows.
        painter.fillRect(wholeImage, color, BlendMode::sourceAtop);
    });
}

} // namespace quorvel
