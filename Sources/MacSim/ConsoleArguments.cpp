/*
 * Parses console argument words strictly: each reader takes the whole text or nothing.
 * std::from_chars skips no whitespace and takes no leading plus sign.
 */
#include "MacSim/ConsoleArguments.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace macsim {

std::optional<int> ConsoleArguments::percentage(std::string_view text) {
    // Only one percent sign comes off: "50%" gives 50 and "50%%" fails. "%" alone leaves empty
    // text, which fails.
    if (text.ends_with('%'))
        text.remove_suffix(1);
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > 100)
        return std::nullopt;
    return value;
}

std::optional<double> ConsoleArguments::number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads "inf" and "nan", so the finiteness test is what turns them away.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool ConsoleArguments::oneOf(std::string_view word, std::initializer_list<std::string_view> choices) {
    return std::find(choices.begin(), choices.end(), word) != choices.end();
}

// Only these exact words match; "left" or "Right" give none like any other word.
std::optional<ClickKind> ConsoleArguments::click(std::string_view text) {
    if (text == "right")
        return ClickKind::right;
    if (text == "ctrl")
        return ClickKind::control;
    return std::nullopt;
}

} // namespace macsim
