/*
 * Turns console text such as "opt+shift+m" into a KeyCombo and back again. parse splits the text
 * at "+" into lower-case pieces, reads every piece but the last as a modifier, then maps the last
 * piece through the aliases and looks it up in the named-key table to get its virtual code. text
 * rebuilds a fixed-order string from the four booleans and the stored key name, and flags turns
 * the same booleans into event flag bits. The name is stored after alias mapping, so parsing
 * "Ctrl+Enter" and calling text gives "ctrl+return".
 */
#include "MacSim/KeyCombo.hpp"

#include <array>
#include <utility>
#include <vector>

namespace macsim {

namespace {

struct NamedKey {
    std::string_view name;
    std::uint16_t code;
};

// The US keyboard's virtual key codes.
constexpr NamedKey namedKeys[] = {
    {"a", 0},      {"s", 1},      {"d", 2},         {"f", 3},
    {"h", 4},      {"g", 5},      {"z", 6},         {"x", 7},
    {"c", 8},      {"v", 9},      {"b", 11},        {"q", 12},
    {"w", 13},     {"e", 14},     {"r", 15},        {"y", 16},
    {"t", 17},     {"1", 18},     {"2", 19},        {"3", 20},
    {"4", 21},     {"6", 22},     {"5", 23},        {"=", 24},
    {"9", 25},     {"7", 26},     {"-", 27},        {"8", 28},
    {"0", 29},     {"]", 30},     {"o", 31},        {"u", 32},
    {"[", 33},     {"i", 34},     {"p", 35},        {"return", 36},
    {"l", 37},     {"j", 38},     {"'", 39},        {"k", 40},
    {";", 41},     {"\\", 42},    {",", 43},        {"/", 44},
    {"n", 45},     {"m", 46},     {".", 47},        {"tab", 48},
    {"space", 49}, {"`", 50},     {"delete", 51},   {"escape", 53},
    {"f5", 96},    {"f6", 97},    {"f7", 98},       {"f3", 99},
    {"f8", 100},   {"f9", 101},   {"f11", 103},     {"f10", 109},
    {"f12", 111},  {"home", 115}, {"page-up", 116}, {"forward-delete", 117},
    {"f4", 118},   {"end", 119},  {"f2", 120},      {"page-down", 121},
    {"f1", 122},   {"left", 123}, {"right", 124},   {"down", 125},
    {"up", 126},
};

// Applied once, to the last piece only, before the table lookup, so an alias name is never stored
// in key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> aliases{
    {{"enter", "return"}, {"backspace", "delete"}, {"esc", "escape"}}};

// Folds only ASCII A to Z; every other byte, UTF-8 included, passes through unchanged and so
// matches no key name.
std::string lowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

/// The pieces between the "+" signs, in lower case; an empty one (as in "cmd+") names no key.
std::vector<std::string> pieces(std::string_view text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    // Always pushes at least one piece, even for empty text (giving [""]), so parse may call
    // back() without a check.
    while (true) {
        // With no further "+", plus is npos and substr takes the rest; "cmd++" gives "cmd", "",
        // "", and the empty middle piece is rejected as a modifier.
        const auto plus = text.find('+', start);
        result.push_back(lowercased(text.substr(start, plus - start)));
        if (plus == std::string_view::npos)
            return result;
        start = plus + 1;
    }
}

} // namespace

std::optional<KeyCombo> KeyCombo::parse(std::string_view text) {
    const auto parts = pieces(text);
    KeyCombo combo;
    // Every piece but the last must be a modifier; writing i + 1 < size rather than i < size - 1
    // avoids unsigned underflow.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto& part = parts[i];
        bool* modifier = part == "cmd" || part == "command"                   ? &combo.command
                         : part == "opt" || part == "option" || part == "alt" ? &combo.option
                         : part == "ctrl" || part == "control"                ? &combo.control
                         : part == "shift"                                    ? &combo.shift
                                                                              : nullptr;
        // Rejects an unknown word and a repeated modifier alike: in "cmd+command+q" the second
        // piece finds command already set.
        if (!modifier || *modifier)
            return std::nullopt;
        *modifier = true;
    }
    std::string key = parts.back();
    for (const auto& [alias, name] : aliases) {
        if (key == alias)
            key = name;
    }
    for (const auto& named : namedKeys) {
        if (named.name == key) {
            combo.virtualKey = named.code;
            // The canonical name is kept, not the text as typed, so combos that parse from
            // different spellings compare equal.
            combo.key = key;
            return combo;
        }
    }
    return std::nullopt;
}

std::string KeyCombo::text() const {
    std::string result;
    // The output order is fixed whatever the input order: "cmd+shift+a" comes back as
    // "shift+cmd+a".
    for (const auto& [held, name] : {std::pair{control, "ctrl+"}, std::pair{option, "opt+"},
                                     std::pair{shift, "shift+"}, std::pair{command, "cmd+"}}) {
        if (held)
            result += name;
    }
    return result + key;
}

EventFlags KeyCombo::flags() const {
    EventFlags flags = 0;
    if (shift)
        flags |= eventFlagMaskShift;
    if (control)
        flags |= eventFlagMaskControl;
    if (option)
        flags |= eventFlagMaskAlternate;
    if (command)
        flags |= eventFlagMaskCommand;
    return flags;
}

} // namespace macsim
