#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace quorvel {

/// Specialised beside each enumeration that is stored, logged or shown:
///   template <> struct EnumTraits<CursorExit> {
///       static constexpr std::array names{std::pair{CursorExit::click, std::string_view{"click"}}, ...};
///   };
/// The array lists every case in declaration order with its text.
template <class E> struct EnumTraits;

template <class E> constexpr std::string_view toText(E value) {
    for (const auto& [candidate, text] : EnumTraits<E>::names) {
        if (candidate == value)
            return text;
    }
    return {};
}

/// Exact, case-sensitive match against the case texts.
template <class E> constexpr std::optional<E> fromText(std::string_view text) {
    for (const auto& [candidate, name] : EnumTraits<E>::names) {
        if (name == text)
            return candidate;
    }
    return std::nullopt;
}

template <class E> constexpr auto allCases() {
    constexpr auto& names = EnumTraits<E>::names;
    std::array<E, names.size()> cases{};
    for (std::size_t i = 0; i < names.size(); ++i)
        cases[i] = names[i].first;
    return cases;
}

} // namespace quorvel
