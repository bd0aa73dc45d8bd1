/*
 * Names an axis, one position per axis, and their pairs as Alignment with nine ready-made
 * constants. UnitPoint gives a position as fractions of a rectangle's width and height.
 */
#pragma once

namespace viewkit {

enum class Axis { horizontal, vertical };

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

/// Where a smaller thing sits in a larger one, on both axes.
struct Alignment {
    // A default Alignment is centred on both axes, the same as Alignment::center.
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    // Declared here and defined after the struct, because a static member of the struct's own type
    // cannot be defined while the struct is incomplete.
    static const Alignment center;
    static const Alignment leading;
    static const Alignment trailing;
    static const Alignment top;
    static const Alignment bottom;
    static const Alignment topLeading;
    static const Alignment topTrailing;
    static const Alignment bottomLeading;
    static const Alignment bottomTrailing;

    bool operator==(const Alignment&) const = default;
};

// Each single-axis constant leaves the other axis centred: leading is {leading, center}, top is
// {center, top}.
inline constexpr Alignment Alignment::center{HorizontalAlignment::center, VerticalAlignment::center};
inline constexpr Alignment Alignment::leading{HorizontalAlignment::leading, VerticalAlignment::center};
inline constexpr Alignment Alignment::trailing{HorizontalAlignment::trailing, VerticalAlignment::center};
inline constexpr Alignment Alignment::top{HorizontalAlignment::center, VerticalAlignment::top};
inline constexpr Alignment Alignment::bottom{HorizontalAlignment::center, VerticalAlignment::bottom};
inline constexpr Alignment Alignment::topLeading{HorizontalAlignment::leading, VerticalAlignment::top};
inline constexpr Alignment Alignment::topTrailing{HorizontalAlignment::trailing, VerticalAlignment::top};
inline constexpr Alignment Alignment::bottomLeading{HorizontalAlignment::leading, VerticalAlignment::bottom};
inline constexpr Alignment Alignment::bottomTrailing{HorizontalAlignment::trailing,
                                                     VerticalAlignment::bottom};

/// A point in a rectangle's own unit square: (0, 0) is its top-leading corner, (1, 1) the
/// bottom-trailing one.
struct UnitPoint {
    // A default UnitPoint is (0, 0), which is topLeading, not center.
    double x = 0;
    double y = 0;

    static const UnitPoint center;
    static const UnitPoint topLeading;
    static const UnitPoint top;
    static const UnitPoint topTrailing;
    static const UnitPoint leading;
    static const UnitPoint trailing;
    static const UnitPoint bottomLeading;
    static const UnitPoint bottom;
    static const UnitPoint bottomTrailing;

    bool operator==(const UnitPoint&) const = default;
};

// Example: trailing (1, 0.5) in the rect {10, 20, 40, 30} is the point (50, 35).
inline constexpr UnitPoint UnitPoint::center{0.5, 0.5};
inline constexpr UnitPoint UnitPoint::topLeading{0, 0};
inline constexpr UnitPoint UnitPoint::top{0.5, 0};
inline constexpr UnitPoint UnitPoint::topTrailing{1, 0};
inline constexpr UnitPoint UnitPoint::leading{0, 0.5};
inline constexpr UnitPoint UnitPoint::trailing{1, 0.5};
inline constexpr UnitPoint UnitPoint::bottomLeading{0, 1};
inline constexpr UnitPoint UnitPoint::bottom{0.5, 1};
inline constexpr UnitPoint UnitPoint::bottomTrailing{1, 1};

} // namespace viewkit
