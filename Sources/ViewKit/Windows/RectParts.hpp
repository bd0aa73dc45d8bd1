/*
 * Splits what is left of an area around a hole into non-overlapping rectangles. Bands below and
 * above the overlap span the area's full width; the side pieces span only the overlap's rows, so
 * no point is covered twice. An area that misses the hole comes back whole.
 */
#pragma once

#include <vector>

#include "ViewKit/Geometry.hpp"

namespace viewkit {

/// Appends the parts of `area` outside `hole`: up to four rectangles.
inline void subtract(const Rect& area, const Rect& hole, std::vector<Rect>& out) {
    Rect common = area.intersection(hole);
    if (common.isEmpty()) {
        out.push_back(area);
        return;
    }
    if (common.minY() > area.minY())
        out.push_back({area.x, area.y, area.width, common.minY() - area.minY()});
    if (common.maxY() < area.maxY())
        out.push_back({area.x, common.maxY(), area.width, area.maxY() - common.maxY()});
    if (common.minX() > area.minX())
        out.push_back({area.x, common.y, common.minX() - area.minX(), common.height});
    if (common.maxX() < area.maxX())
        out.push_back({common.maxX(), common.y, area.maxX() - common.maxX(), common.height});
}

} // namespace viewkit
