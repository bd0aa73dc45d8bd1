#pragma once

#include "Quorvel/UI/Lucide.hpp"
#include "ViewKit/Geometry.hpp"
#include "ViewKit/Path.hpp"

namespace quorvel {

/// A line icon as a shape: its outline fitted to the space it is given.
struct LucideShape {
    Lucide icon = Lucide::power;

    /// The icon's strokes joined into one path, scaled uniformly by min(width, height) / 24 and
    /// anchored at the rectangle's top-left corner (not centred when the rectangle is not square).
    viewkit::Path path(const viewkit::Rect& rect) const;

    bool operator==(const LucideShape&) const = default;
};

} // namespace quorvel
