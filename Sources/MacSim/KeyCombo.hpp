#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "MacSim/SimEvent.hpp"

namespace macsim {

/// A key with the modifiers held while it is pressed, as the owner's console names it: "cmd+q",
/// "tab", "opt+shift+m". The key is the Mac's virtual key code of the US keyboard.
struct KeyCombo {
    std::uint16_t virtualKey = 0;
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;
    /// The key's own name in lower case ("q", "return", "f5").
    std::string key;

    /// Modifiers (cmd or command, opt, option or alt, ctrl or control, shift), each once, then one key:
    /// a letter, a digit, one of - = [ ] ; ' , . / \ `, or return, enter, tab, space, delete,
    /// backspace, forward-delete, escape, esc, left, right, up, down, home, end, page-up, page-down,
    /// f1 to f12; joined by "+", any case. None for anything else.
    static std::optional<KeyCombo> parse(std::string_view text);
    /// The combination as the console writes it, modifiers in the platform's order: "ctrl+opt+shift+cmd+q".
    std::string text() const;
    /// The modifiers as an event's flags.
    EventFlags flags() const;

    bool operator==(const KeyCombo&) const = default;
};

} // namespace macsim
