/*
 * Maps each text style to a system font size and weight, gives each weight its numeric value, and
 * hashes fonts so they can key unordered containers.
 */
#include "ViewKit/Graphics/Font.hpp"

namespace viewkit {

Font Font::style(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle:
        return system(26);
    case TextStyle::title:
        return system(22);
    case TextStyle::title2:
        return system(17);
    case TextStyle::title3:
        return system(15);
    case TextStyle::headline:
        return system(13, FontWeight::bold);
    case TextStyle::body:
        return system(13);
    case TextStyle::callout:
        return system(12);
    case TextStyle::subheadline:
        return system(11);
    case TextStyle::footnote:
    case TextStyle::caption:
        return system(10);
    }
    // Reached only for a value outside the enumeration, as a cast can produce; it falls back to
    // the body size.
    return system(13);
}

int numericWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::regular:
        return 400;
    case FontWeight::medium:
        return 500;
    case FontWeight::semibold:
        return 600;
    case FontWeight::bold:
        return 700;
    }
    return 400;
}

} // namespace viewkit

// Mixes size, weight and the digit flag with multiplier 31. These are the fields that operator==
// compares, so equal fonts hash equal.
std::size_t std::hash<viewkit::Font>::operator()(const viewkit::Font& font) const noexcept {
    std::size_t value = std::hash<double>{}(font.size);
    value = value * 31 + static_cast<std::size_t>(font.weight);
    return value * 31 + (font.monospacedDigits ? 1 : 0);
}
