#pragma once

#include <limits>
#include <optional>

#include "ViewKit/Geometry.hpp"

namespace viewkit {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

/// The size a parent offers a child during layout. A missing dimension asks for the child's ideal
/// size; infinity asks for its largest and zero for its smallest.
struct Proposal {
    std::optional<double> width;
    std::optional<double> height;

    static Proposal unspecified() { return {}; }
    static Proposal zero() { return {0.0, 0.0}; }
    static Proposal infinite() { return {infinity, infinity}; }
    static Proposal exactly(Size size) { return {size.width, size.height}; }

    /// The proposal with missing dimensions replaced (ideal sizes stand for themselves).
    Size replacingUnspecified(Size fallback) const {
        return {width.value_or(fallback.width), height.value_or(fallback.height)};
    }

    bool operator==(const Proposal&) const = default;
};

/// The limits of a flexible frame; each one is optional, and a maximum may be infinity.
struct FrameLimits {
    std::optional<double> minWidth = std::nullopt;
    std::optional<double> idealWidth = std::nullopt;
    std::optional<double> maxWidth = std::nullopt;
    std::optional<double> minHeight = std::nullopt;
    std::optional<double> idealHeight = std::nullopt;
    std::optional<double> maxHeight = std::nullopt;

    bool operator==(const FrameLimits&) const = default;
};

} // namespace viewkit
