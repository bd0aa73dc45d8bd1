/*
 * Builds an icon's path by parsing each of its stroke strings into one outline, then scaling it
 * from grid units to the given rectangle.
 */
#include "Quorvel/UI/LucideShape.hpp"

#include <algorithm>
#include <string_view>

#include "Quorvel/UI/SVGPath.hpp"

namespace quorvel {

viewkit::Path LucideShape::path(const viewkit::Rect& rect) const {
    viewkit::Path outline;
    for (std::string_view stroke : paths(icon))
        outline.addPath(SVGPath::parse(stroke));
    // A 48 × 32 rect gives 32 / 24 ≈ 1.33, so the icon fills a 32 × 32 square at the rect's
    // top-left corner.
    double scale = std::min(rect.width, rect.height) / 24;
    return outline.applying(
        viewkit::AffineTransform::scale(scale, scale)
            .concatenating(viewkit::AffineTransform::translation(rect.minX(), rect.minY())));
}

} // namespace quorvel
