#include "Quorvel/UI/Theme.hpp"

#include "Quorvel/App/AppSystem.hpp"
#include "ViewKit/Views/Environment.hpp"

namespace quorvel {

namespace {

// The system label colour, which follows the appearance by itself.
constexpr viewkit::Color labelLight = viewkit::Color::white(0, 0.85);
constexpr viewkit::Color labelDark = viewkit::Color::white(1, 0.85);

constexpr std::string_view highContrastAqua = "NSAppearanceNameAccessibilityHighContrastAqua";
constexpr std::string_view highContrastDarkAqua = "NSAppearanceNameAccessibilityHighContrastDarkAqua";

} // namespace

viewkit::Color ThemeColor::resolve(bool dark, bool increasedContrast) const {
    if (increasedContrast) {
        const auto& contrast = dark ? increasedContrastDark : increasedContrastLight;
        if (contrast)
            return *contrast;
    }
    return dark ? this->dark : light;
}

viewkit::Style ThemeColor::style() const {
    return viewkit::Style::dynamic([color = *this](const viewkit::Environment& environment) {
        return color.resolve(environment.dark, environment.increasedContrast);
    });
}

constinit const ThemeColor Theme::jade = Theme::dynamic(0x07875E, 0x3DD087);
constinit const ThemeColor Theme::onJade = Theme::dynamic(0xFFFFFF, 0x000000);
constinit const ThemeColor Theme::jadeText = Theme::dynamic(0x046B4A, 0x8BE6B5);
constinit const ThemeColor Theme::pausedInk = Theme::dynamic(0x2F3033, 0x8B8E94);
constinit const ThemeColor Theme::caution = Theme::dynamic(0x9D5D00, 0xFCE100);
constinit const ThemeColor Theme::cautionFill = Theme::dynamic(0xFFF4CE, 0x433519);
constinit const ThemeColor Theme::critical = Theme::dynamic(0xC42B1C, 0xFF99A4);
constinit const ThemeColor Theme::criticalFill = Theme::dynamic(0xFDE7E9, 0x442726);
constinit const ThemeColor Theme::secondaryText = {viewkit::Color::white(0, 0.62),
                                                   viewkit::Color::white(1, 0.62), labelLight, labelDark};

bool Theme::prefersDark(std::string_view appearanceName) {
    // The high-contrast appearances belong to the family of their base.
    return appearanceName == AppSystem::appearanceDarkAqua || appearanceName == highContrastDarkAqua;
}

} // namespace quorvel
