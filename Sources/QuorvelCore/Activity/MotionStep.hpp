#pragma once

#include <array>
#include <string_view>

#include "QuorvelCore/Activity/Platform.hpp"
#include "QuorvelCore/Support/EnumText.hpp"

namespace quorvel {

/// One short cursor path of visible movement: a slightly bent curve from `from` to `to`, eased, with an
/// optional scroll spread over it and a rest at its end.
struct MotionStep {
    enum class Kind { drift, read, flicks, sweep, scroll, rest };
    /// inOut starts and ends slowly; out starts fast and ends slowly.
    enum class Ease { inOut, out };

    Kind kind = Kind::drift;
    ScreenPoint from;
    ScreenPoint to;
    double duration = 0; // seconds; 0 or less puts the cursor at `to` at once
    double pause = 0;    // seconds of rest at `to`
    double bend = 0;     // sideways bulge as a fraction of the step's length
    Ease ease = Ease::inOut;
    double scrollBy = 0; // pixels; positive scrolls down the page

    /// The eased progress in [0, 1] at `t` seconds since the step began.
    double progress(double t) const;
    /// The cursor's point on the step's path at `t` seconds since the step began.
    ScreenPoint position(double t) const;

    bool operator==(const MotionStep&) const = default;
};

template <> struct EnumTraits<MotionStep::Kind> {
    static constexpr std::array names{std::pair{MotionStep::Kind::drift, std::string_view{"drift"}},
                                      std::pair{MotionStep::Kind::read, std::string_view{"read"}},
                                      std::pair{MotionStep::Kind::flicks, std::string_view{"flicks"}},
                                      std::pair{MotionStep::Kind::sweep, std::string_view{"sweep"}},
                                      std::pair{MotionStep::Kind::scroll, std::string_view{"scroll"}},
                                      std::pair{MotionStep::Kind::rest, std::string_view{"rest"}}};
};

} // namespace quorvel
