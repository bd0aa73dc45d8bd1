/*
 * Maps between the Appearance enum and the platform's appearance names, and gives fixed colours
 * for the system's surfaces in each appearance.
 */
#include "ViewKit/Windows/Appearance.hpp"

namespace viewkit {

std::optional<Appearance> appearanceNamed(std::string_view name) {
    constexpr std::string_view prefix = "NSAppearanceName";
    // The prefix is optional: "NSAppearanceNameDarkAqua" and "DarkAqua" both give dark. The
    // comparison is exact, so any other spelling or case gives none.
    if (name.starts_with(prefix))
        name.remove_prefix(prefix.size());
    if (name == "Aqua")
        return Appearance::light;
    if (name == "DarkAqua")
        return Appearance::dark;
    return std::nullopt;
}

std::string_view appearanceName(Appearance appearance) {
    // Every appearance other than dark maps to the Aqua name.
    return appearance == Appearance::dark ? appearanceNameDarkAqua : appearanceNameAqua;
}

Color SystemColors::windowBackground(Appearance appearance) {
    return appearance == Appearance::dark ? Color::hex(0x323232) : Color::hex(0xECECEC);
}

Color SystemColors::menuBarText(Appearance appearance) {
    return appearance == Appearance::dark ? Color::white(1) : Color::white(0, 0.85);
}

Color SystemColors::label(Appearance appearance) {
    // Label text is 85% opaque in both appearances: white on dark, black on light.
    return appearance == Appearance::dark ? Color::white(1, 0.85) : Color::white(0, 0.85);
}

Color SystemColors::secondaryLabel(Appearance appearance) {
    return appearance == Appearance::dark ? Color::white(1, 0.55) : Color::white(0, 0.5);
}

Color SystemColors::tertiaryLabel(Appearance appearance) {
    return appearance == Appearance::dark ? Color::white(1, 0.25) : Color::white(0, 0.26);
}

Color SystemColors::accent(Appearance appearance) {
    return appearance == Appearance::dark ? Color::hex(0x0A84FF) : Color::hex(0x007AFF);
}

} // namespace viewkit
