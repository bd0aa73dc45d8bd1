#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Color.hpp"
#include "ViewKit/Geometry.hpp"
#include "ViewKit/Graphics/Image.hpp"

namespace viewkit {
class Painter;
}

namespace quorvel {

/// An image of the menu-bar item: one bitmap per resolution of the same 18 × 18 points, whether the
/// system colours it for the menu bar (a template, whose alpha alone counts) and what VoiceOver reads.
struct MenuBarImage {
    /// The size every menu-bar image is drawn for, in points.
    static constexpr viewkit::Size size{18, 18};

    /// The bitmaps from the coarsest to the finest, each covering `size`.
    std::vector<viewkit::Image> representations;
    bool isTemplate = false;
    std::string accessibilityDescription;

    /// The bitmap to draw at `scale` pixels per point: the coarsest one at least that fine, else the
    /// finest; null when there is none.
    const viewkit::Image* representation(double scale) const;
    /// Draws into `destination` with the bitmap that suits the pixels it covers: a template filled with
    /// `templateColor`, any other image in its own colours.
    void draw(viewkit::Painter& painter, const viewkit::Rect& destination,
              const viewkit::Color& templateColor) const;
};

/// The menu-bar item's images: the bundle's PNG resources as templates, and the update dot and the
/// lid-mode colour drawn over them. Main thread only.
struct MenuBarImages {
    /// The update dot's square, 0.25 pt in from the top and right edges.
    static constexpr double dotSide = 4.5;
    static viewkit::Rect dotRect() { return {MenuBarImage::size.width - 4.75, 0.25, dotSide, dotSide}; }

    /// The template image `name` from the resources folder: "<name>.png" and "<name>@2x.png", each
    /// read as a bitmap of 18 × 18 points. Found images are kept for the life of the process, so later
    /// calls return the same bitmaps even when the files change. Without either file (or with neither
    /// readable) the result is the arrow of `cursorArrow()` when `fallback` is true (not kept), else
    /// nothing.
    static std::optional<MenuBarImage> templateImage(const std::filesystem::path& resources,
                                                     const std::string& name, bool fallback);
    /// A template arrow pointer described as "Quorvel": the stand-in for a missing icon.
    static MenuBarImage cursorArrow();

    /// The image with a black dot in its top-right corner, set apart from the icon by a transparent
    /// ring 1 pt wide; a template.
    static MenuBarImage withUpdateDot(const MenuBarImage& image);
    /// The colour of the icon while lid mode is on, for the menu bar's appearance.
    static viewkit::Color lidColor(bool dark, bool increasedContrast);
    /// The image's own pixels painted in `lidColor`, keeping their alpha; not a template, so the
    /// system shows it as it is.
    static MenuBarImage lidTinted(const MenuBarImage& image, bool dark, bool increasedContrast);
};

} // namespace quorvel
