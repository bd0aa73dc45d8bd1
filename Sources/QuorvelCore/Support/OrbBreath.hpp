#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorvelCore/Support/EnumText.hpp"

namespace quorvel {

/// The orb's breathing as arithmetic over time: one 4-second cycle in which its layers brighten and
/// dim, and once per cycle the wave ring swells outwards and fades.
struct OrbBreath {
    enum class Part { ambient, halo, glow, wave };

    /// The wave ring while it is out.
    struct Wave {
        double scale = 1;
        double opacity = 0;
        bool operator==(const Wave&) const = default;
    };

    /// One cycle baked for a looping layer animation: 121 samples from 0 s to 4 s inclusive.
    struct Keyframes {
        std::vector<double> opacity;
        std::vector<double> scale;
        bool operator==(const Keyframes&) const = default;
    };

    static constexpr double period = 4.0;

    /// The breath level at t seconds since breathing began: 0 (dim) to 1 (bright); 0 until it began.
    static double breath(double t);
    /// The ring from 1 s to 2.5 s of each cycle, both ends included; none otherwise.
    static std::optional<Wave> wave(double t);
    static Keyframes keyframes(Part part);
};

template <> struct EnumTraits<OrbBreath::Part> {
    static constexpr std::array names{std::pair{OrbBreath::Part::ambient, std::string_view{"ambient"}},
                                      std::pair{OrbBreath::Part::halo, std::string_view{"halo"}},
                                      std::pair{OrbBreath::Part::glow, std::string_view{"glow"}},
                                      std::pair{OrbBreath::Part::wave, std::string_view{"wave"}}};
};

} // namespace quorvel
