#pragma once

#include <optional>

namespace macsim {

class SimValue;

struct SimPoint {
    double x = 0;
    double y = 0;

    bool operator==(const SimPoint&) const = default;
};

struct SimSize {
    double width = 0;
    double height = 0;

    bool operator==(const SimSize&) const = default;
};

/// A rectangle by its origin (the corner with the smallest coordinates) and its size.
struct SimRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }

    bool operator==(const SimRect&) const = default;
};

/// Half-open containment, as the display and window calls test it: the far edges lie outside.
bool rectContainsPoint(const SimRect& rect, SimPoint point);

/// The interface framework's pointer test. Not flipped, the rectangle's top edge (maxY) belongs to it and
/// its bottom edge does not; flipped, the other way round.
bool mouseInRect(SimPoint point, const SimRect& rect, bool flipped);

/// The dictionary form of a rectangle in the window list: numbers under "X", "Y", "Width", "Height".
SimValue rectDictionaryRepresentation(const SimRect& rect);
/// Reads that dictionary back; none when it is no dictionary or a key is missing or not a number.
std::optional<SimRect> rectMakeWithDictionaryRepresentation(const SimValue& dictionary);

} // namespace macsim
