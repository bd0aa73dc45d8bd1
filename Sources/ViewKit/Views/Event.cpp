/*
 * Maps a typed character to its key code on the ANSI layout, and uses that map to decide whether a
 * key-down event matches a keyboard shortcut. KeyEquivalent::matches compares the event's
 * characters, with upper-case letters folded, against the key. It falls back to the key code only
 * when the event carries no characters.
 */
#include "ViewKit/Views/Event.hpp"

#include <string_view>

namespace viewkit::KeyCode {

std::optional<std::uint16_t> forCharacter(char character) {
    // Characters in the order of their key codes on the ANSI layout; '\0' marks codes that type none.
    using namespace std::string_view_literals;
    static constexpr std::string_view keys = "asdfhgzxcv\0bqweryt123465=97-80]ou[ip\rlj'k;\\,/nm.\t "sv;
    // The table pads unused codes with '\0', so a search for '\0' would land on one of them; it is
    // answered before the search.
    if (character == '\0')
        return std::nullopt;
    if (character == '\x1b')
        return escape;
    // The backtick is not in the table, so its code is returned directly.
    if (character == '`')
        return 50;
    // The position in the table is the key code: 'a' sits at 0 (KeyCode::a) and 'q' at 12
    // (KeyCode::q).
    auto index = keys.find(character);
    if (index == std::string_view::npos)
        return std::nullopt;
    return static_cast<std::uint16_t>(index);
}

} // namespace viewkit::KeyCode

#include "ViewKit/Views/KeyEquivalent.hpp"

namespace viewkit {

bool KeyEquivalent::matches(const Event& event) const {
    // An empty key never matches any event.
    if (event.type != EventType::keyDown || key.empty())
        return false;
    // Shift is not compared: upper-case letters are folded below, so shift-Q still matches a key
    // of "q".
    if (event.modifiers.command != modifiers.command || event.modifiers.option != modifiers.option ||
        event.modifiers.control != modifiers.control)
        return false;
    std::string typed = event.characters;
    for (auto& character : typed)
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    // When the event carries characters, only they decide, and the match must be exact.
    if (!typed.empty())
        return typed == key;
    // Only a one-character key can fall back to its key code; a longer key with no characters
    // typed never matches.
    auto code = key.size() == 1 ? KeyCode::forCharacter(key[0]) : std::nullopt;
    return code && *code == event.keyCode;
}

} // namespace viewkit
