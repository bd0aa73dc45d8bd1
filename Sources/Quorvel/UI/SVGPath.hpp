#pragma once

#include <string_view>

#include "ViewKit/Path.hpp"

namespace quorvel {

/// SVG path data read into a vector path.
struct SVGPath {
    /// Reads the commands M, L, H, V, C, S, Q, T, A and Z in either case, with their implicit
    /// repetitions; quadratic segments stay quadratic, arcs become cubic curves. Never fails: the first
    /// thing that cannot be read ends the parse, and the path up to the last complete segment is
    /// returned (possibly empty). A number that is not finite, or a segment whose points would not be,
    /// cannot be read either.
    static viewkit::Path parse(std::string_view text);
};

} // namespace quorvel
