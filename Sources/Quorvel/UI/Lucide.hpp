#pragma once

#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "QuorvelCore/Support/EnumText.hpp"

namespace quorvel {

/// The line icons the interface draws, from the Lucide icon set (ISC licence, see
/// Resources/LICENSE-Lucide.txt). Each case's text is its name.
enum class Lucide {
    power,
    lock,
    rotateCcw,
    star,
    x,
    triangleAlert,
    circleAlert,
    keyRound,
    timer,
    batteryLow,
    batteryFull,
    thermometer,
    micOff,
    briefcase,
    check,
    chevronLeft,
    wifi,
};

template <> struct EnumTraits<Lucide> {
    static constexpr std::array names{
        std::pair{Lucide::power, std::string_view{"power"}},
        std::pair{Lucide::lock, std::string_view{"lock"}},
        std::pair{Lucide::rotateCcw, std::string_view{"rotateCcw"}},
        std::pair{Lucide::star, std::string_view{"star"}},
        std::pair{Lucide::x, std::string_view{"x"}},
        std::pair{Lucide::triangleAlert, std::string_view{"triangleAlert"}},
        std::pair{Lucide::circleAlert, std::string_view{"circleAlert"}},
        std::pair{Lucide::keyRound, std::string_view{"keyRound"}},
        std::pair{Lucide::timer, std::string_view{"timer"}},
        std::pair{Lucide::batteryLow, std::string_view{"batteryLow"}},
        std::pair{Lucide::batteryFull, std::string_view{"batteryFull"}},
        std::pair{Lucide::thermometer, std::string_view{"thermometer"}},
        std::pair{Lucide::micOff, std::string_view{"micOff"}},
        std::pair{Lucide::briefcase, std::string_view{"briefcase"}},
        std::pair{Lucide::check, std::string_view{"check"}},
        std::pair{Lucide::chevronLeft, std::string_view{"chevronLeft"}},
        std::pair{Lucide::wifi, std::string_view{"wifi"}},
    };
};

/// The icon's outline on a 24 × 24 grid (origin at the top-left corner, y downwards) as SVG path data,
/// one string per stroke, each beginning with its own move.
std::span<const std::string_view> paths(Lucide icon);

} // namespace quorvel
