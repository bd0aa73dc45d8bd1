/*
 * Point-in-rectangle tests, and the conversion of a rectangle to and from a dictionary value.
 */
#include "MacSim/SimGeometry.hpp"

#include "MacSim/SimValue.hpp"

namespace macsim {

bool rectContainsPoint(const SimRect& rect, SimPoint point) {
    // For the frame {0, 0, 1440, 900}, (0, 0) is inside, while (1440, 0) and (0, 900) are not.
    return point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY() && point.y < rect.maxY();
}

bool mouseInRect(SimPoint point, const SimRect& rect, bool flipped) {
    if (point.x < rect.minX() || point.x >= rect.maxX())
        return false;
    if (flipped)
        return point.y >= rect.minY() && point.y < rect.maxY();
    // Not flipped, the top edge maxY is included: with y 0 and height 100, y = 100 is inside and y
    // = 0 is not.
    return point.y > rect.minY() && point.y <= rect.maxY();
}

SimValue rectDictionaryRepresentation(const SimRect& rect) {
    return SimValue::dictionary({{"X", SimValue::real(rect.x)},
                                 {"Y", SimValue::real(rect.y)},
                                 {"Width", SimValue::real(rect.width)},
                                 {"Height", SimValue::real(rect.height)}});
}

std::optional<SimRect> rectMakeWithDictionaryRepresentation(const SimValue& dictionary) {
    if (!dictionary.isDictionary())
        return std::nullopt;
    double numbers[4];
    const char* keys[4] = {"X", "Y", "Width", "Height"};
    // Keys are read in rectangle order; any missing or non-numeric one fails the whole read.
    for (int index = 0; index < 4; ++index) {
        const SimValue* entry = dictionary.lookup(keys[index]);
        std::optional<double> number = entry ? entry->number() : std::nullopt;
        if (!number)
            return std::nullopt;
        numbers[index] = *number;
    }
    return SimRect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

} // namespace macsim
