#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Color.hpp"
#include "ViewKit/Graphics/Font.hpp"

namespace viewkit {

enum class TextAlignment { leading, center, trailing };

/// A piece of text with its own colour and weight; none means those of the whole text (the colour the
/// text is drawn with, the font's weight).
struct TextRun {
    std::string text;
    std::optional<Color> color;
    std::optional<FontWeight> weight;

    bool operator==(const TextRun&) const = default;
};

/// What to lay out: runs of UTF-8 text in one font, aligned, wrapped at a width or not at all.
struct TextSpec {
    std::vector<TextRun> runs;
    Font font;
    TextAlignment alignment = TextAlignment::leading;
    /// Wrap width in points; none lays out one line per paragraph. Text is never shortened.
    std::optional<double> width;

    /// One run of plain text.
    static TextSpec plain(std::string text, Font font = {}, std::optional<double> width = std::nullopt) {
        return {{TextRun{std::move(text), std::nullopt, std::nullopt}}, font, TextAlignment::leading, width};
    }
    /// All runs' text, one after the other.
    std::string text() const;

    bool operator==(const TextSpec&) const = default;
};

} // namespace viewkit

template <> struct std::hash<viewkit::TextSpec> {
    std::size_t operator()(const viewkit::TextSpec& spec) const noexcept;
};
