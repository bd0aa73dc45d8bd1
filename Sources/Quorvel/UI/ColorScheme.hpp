/*
 * Defines the two-case light/dark scheme, its name table, and a way to read it from a viewkit
 * Environment's dark flag.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "QuorvelCore/Support/EnumText.hpp"
#include "ViewKit/Views/Environment.hpp"

namespace quorvel {

/// Light or dark, as a view reads its appearance.
enum class ColorScheme { light, dark };

// Pairs each case with its text, "light" or "dark".
template <> struct EnumTraits<ColorScheme> {
    static constexpr std::array names{std::pair{ColorScheme::light, std::string_view{"light"}},
                                      std::pair{ColorScheme::dark, std::string_view{"dark"}}};
};

inline ColorScheme colorScheme(const viewkit::Environment& environment) {
    return environment.dark ? ColorScheme::dark : ColorScheme::light;
}

} // namespace quorvel
