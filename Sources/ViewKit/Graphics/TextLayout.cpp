/*
 * Adopts a Pango layout from the text system and reads its metrics once, in points, so the
 * accessors are plain field reads.
 */
#include "ViewKit/Graphics/TextLayout.hpp"

#include <utility>

#include <pango/pango.h>

namespace viewkit {

TextLayout::TextLayout(PangoLayout* adopted, std::shared_ptr<const void> fonts)
    : fonts(std::move(fonts)), layout(adopted) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    auto points = [](int units) { return static_cast<double>(units) / PANGO_SCALE; };
    logicalSize = {points(logical.width), points(logical.height)};
    origin = {points(logical.x), points(logical.y)};
    // Measured from the top of the logical box: baseline 14336 units with logical.y -1024 gives
    // 15360 / 1024 = 15 points.
    baseline = points(pango_layout_get_baseline(layout) - logical.y);
    lines = pango_layout_get_line_count(layout);
    missing = pango_layout_get_unknown_glyphs_count(layout);
}

TextLayout::~TextLayout() {
    if (layout != nullptr)
        g_object_unref(layout);
}

} // namespace viewkit
