#pragma once

#include <optional>
#include <string_view>

#include "ViewKit/Color.hpp"

namespace viewkit {

/// The two system appearances: the light one ("Aqua") and the dark one ("DarkAqua").
enum class Appearance { light, dark };

/// The platform's names of the appearances.
inline constexpr std::string_view appearanceNameAqua = "NSAppearanceNameAqua";
inline constexpr std::string_view appearanceNameDarkAqua = "NSAppearanceNameDarkAqua";

/// The appearance by name: "Aqua" or "DarkAqua", bare or with the "NSAppearanceName" prefix; none for
/// any other name.
std::optional<Appearance> appearanceNamed(std::string_view name);
std::string_view appearanceName(Appearance appearance);

/// The system's accessibility display options that change how the interface draws.
struct AccessibilityDisplayOptions {
    bool reduceMotion = false;
    bool increaseContrast = false;

    bool operator==(const AccessibilityDisplayOptions&) const = default;
};

/// Colours of the system's own surfaces (windows, menus, the menu bar) in one appearance.
struct SystemColors {
    /// The window background: #ECECEC light, #323232 dark.
    static Color windowBackground(Appearance appearance);
    /// Text and template images in the menu bar: black at 0.85 on light, white on dark.
    static Color menuBarText(Appearance appearance);
    static Color label(Appearance appearance);
    static Color secondaryLabel(Appearance appearance);
    static Color tertiaryLabel(Appearance appearance);
    /// The selection highlight of menus (the blue accent).
    static Color accent(Appearance appearance);
};

} // namespace viewkit
