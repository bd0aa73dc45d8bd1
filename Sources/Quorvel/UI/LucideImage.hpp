#pragma once

#include "Quorvel/UI/Lucide.hpp"
#include "Quorvel/UI/LucideShape.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// A line icon drawn in a `size` × `size` square: its shape stroked in the foreground colour with round
/// caps and joins, hidden from accessibility. `lineWidth` is in grid units, the width the stroke would
/// have at a size of 24.
struct LucideImage {
    Lucide icon;
    double size;
    double lineWidth;

    LucideImage(Lucide icon, double size, double lineWidth) : icon(icon), size(size), lineWidth(lineWidth) {}

    LucideShape shape() const { return {icon}; }
    /// The stroke's width in points.
    double strokeWidth() const { return lineWidth * size / 24; }
    /// The icon stroked in the foreground style with round caps and joins, framed to `size` × `size`
    /// with its content centred, hidden from accessibility.
    viewkit::View body() const;

    bool operator==(const LucideImage&) const = default;
};

} // namespace quorvel
