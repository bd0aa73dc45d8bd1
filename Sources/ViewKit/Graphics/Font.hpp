#pragma once

#include <cstddef>
#include <functional>

namespace viewkit {

enum class FontWeight { regular, medium, semibold, bold };

/// The platform's text styles.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption
};

/// The system font at a size in points, a weight, and optionally digits of one width (tabular figures).
struct Font {
    double size = 13;
    FontWeight weight = FontWeight::regular;
    bool monospacedDigits = false;

    static Font system(double size, FontWeight weight = FontWeight::regular) { return {size, weight, false}; }
    /// The platform's table: body 13, callout 12, subheadline 11, headline 13 bold, footnote 10,
    /// caption 10, title3 15, title2 17, title 22, largeTitle 26.
    static Font style(TextStyle style);

    Font weighted(FontWeight newWeight) const { return {size, newWeight, monospacedDigits}; }
    Font withMonospacedDigits() const { return {size, weight, true}; }

    bool operator==(const Font&) const = default;
};

/// The weight on the usual 100…900 scale: regular 400, medium 500, semibold 600, bold 700.
int numericWeight(FontWeight weight);

} // namespace viewkit

template <> struct std::hash<viewkit::Font> {
    std::size_t operator()(const viewkit::Font& font) const noexcept;
};
