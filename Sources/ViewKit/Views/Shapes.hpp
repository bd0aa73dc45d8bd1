#pragma once

#include <functional>

#include "ViewKit/Geometry.hpp"
#include "ViewKit/Path.hpp"

namespace viewkit {

/// A shape: the outline it has in a given rectangle.
using ShapeFn = std::function<Path(Rect)>;

ShapeFn Rectangle();
/// Continuous corners of `radius` points.
ShapeFn RoundedRect(double radius);
ShapeFn Capsule();
/// The largest circle centred in the rectangle.
ShapeFn Circle();
ShapeFn Ellipse();
/// The shape in the rectangle inset by `amount` on every side (negative grows it).
ShapeFn InsetShape(ShapeFn shape, double amount);

/// Whether a point lies inside the path's filled area (non-zero winding).
bool pathContains(const Path& path, Point point);

} // namespace viewkit
