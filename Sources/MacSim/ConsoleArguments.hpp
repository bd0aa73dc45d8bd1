#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

namespace macsim {

/// How the owner clicks: with the left button, the right one, or the left one with Control held.
enum class ClickKind { left, right, control };

/// The values the console's commands take in their arguments, read the same way by the client (which
/// refuses wrong arguments before it connects) and by the handlers that act on them.
struct ConsoleArguments {
    /// "0" to "100", with or without a percent sign.
    static std::optional<int> percentage(std::string_view text);
    /// A whole argument as a finite number: "10.5", "-20".
    static std::optional<double> number(std::string_view text);
    /// Whether the word is one of the choices, exactly as written.
    static bool oneOf(std::string_view word, std::initializer_list<std::string_view> choices);
    /// The word after a click's place: "right" or "ctrl"; none for anything else (no word is a left click).
    static std::optional<ClickKind> click(std::string_view text);
};

} // namespace macsim
