#pragma once

#include <memory>

#include "ViewKit/Geometry.hpp"

typedef struct _PangoLayout PangoLayout;

namespace viewkit {

/// A laid-out text, made by the text system; shared and never changed.
class TextLayout {
public:
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;
    ~TextLayout();

    /// The exact logical size in points: the widest line's width and the height of all lines.
    Size size() const { return logicalSize; }
    /// The distance from the top of the layout box to the first line's baseline, in points.
    double firstBaseline() const { return baseline; }
    int lineCount() const { return lines; }
    /// Characters that no font had a glyph for (drawn as boxes).
    int missingGlyphCount() const { return missing; }

    /// For the painter: the Pango layout and where the layout box starts in Pango's coordinates.
    PangoLayout* pangoLayout() const { return layout; }
    Point boxOrigin() const { return origin; }

private:
    friend class TextSystem;
    TextLayout(PangoLayout* adopted, std::shared_ptr<const void> fonts);

    /// The text system's fonts, which the layout draws with: they outlive it.
    std::shared_ptr<const void> fonts;
    PangoLayout* layout = nullptr;
    Size logicalSize;
    Point origin;
    double baseline = 0;
    int lines = 0;
    int missing = 0;
};

} // namespace viewkit
