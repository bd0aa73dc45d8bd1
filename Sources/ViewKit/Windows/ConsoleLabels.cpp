#include "ViewKit/Windows/ConsoleLabels.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "Dispatch/EscapedText.hpp"

namespace viewkit {

namespace {

/// How the console names a role that acts when clicked; none for text, images and groups.
std::optional<std::string> roleName(AccessibilityRole role) {
    switch (role) {
    case AccessibilityRole::button:
        return "button";
    case AccessibilityRole::link:
        return "link";
    case AccessibilityRole::toggle:
        return "switch";
    case AccessibilityRole::popUpButton:
        return "picker";
    case AccessibilityRole::radioButton:
        return "segment";
    case AccessibilityRole::menuItem:
        return "menu item";
    case AccessibilityRole::statusItem:
        return "status item";
    default:
        return std::nullopt;
    }
}

/// The text in double quotes, as the list writes labels and titles.
std::string inQuotes(std::string_view text) {
    std::string result(1, '"');
    result += ConsoleLabels::escaped(text);
    result += '"';
    return result;
}

std::string placeOf(const AccessibleTarget& target) {
    if (!target.window)
        return "menu bar";
    std::string kind = target.window->accessibilityRoleDescription();
    if (kind == "window" && !target.window->title().empty()) {
        kind += ' ';
        kind += inQuotes(target.window->title());
    }
    return kind;
}

/// A number of points with at most two decimals, and none when it is whole.
std::string points(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text == "-0" ? "0" : text;
}

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(fromUTF8(text).countChar32());
}

/// Edits from one text to the other: a character added, removed or changed, or two neighbours
/// swapped (the commonest slip of a typing hand).
std::size_t distance(const std::u32string& a, const std::u32string& b) {
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

/// The text composed (NFC), or as it is when it cannot be.
icu::UnicodeString composed(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString result = normalizer->normalize(text, status);
    return U_SUCCESS(status) ? result : text;
}

/// The text as a reader sees it: every kind of space (Unicode's White_Space: blanks of any width,
/// tabs, line breaks) one ordinary blank, what draws nothing (Default_Ignorable_Code_Point, such as a
/// zero-width space) left out, and the rest composed (NFC), so that two spellings of "é" are one.
icu::UnicodeString asRead(std::string_view text) {
    const icu::UnicodeString source = fromUTF8(text);
    icu::UnicodeString plain;
    for (int32_t at = 0; at < source.length(); at = source.moveIndex32(at, 1)) {
        const UChar32 c = source.char32At(at);
        if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            continue;
        plain.append(u_isUWhiteSpace(c) ? UChar32(U' ') : c);
    }
    return composed(plain);
}

/// The text as read, in one case: its letters (with their marks) and numbers, each run of anything
/// else (blanks, punctuation, symbols) one blank between them.
std::u32string folded(std::string_view text) {
    // Folding the case may take a letter apart ("ǰ" is "j" and a caron): composed again after it.
    icu::UnicodeString read = asRead(text);
    const icu::UnicodeString lower = composed(read.foldCase());
    std::u32string result;
    bool gap = false;
    for (int32_t at = 0; at < lower.length(); at = lower.moveIndex32(at, 1)) {
        const UChar32 c = lower.char32At(at);
        if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0) {
            gap = true;
            continue;
        }
        if (gap && !result.empty())
            result.push_back(U' ');
        gap = false;
        result.push_back(static_cast<char32_t>(c));
    }
    return result;
}

/// Puts lines in reading order: rows from top to bottom, each from left to right. A row begins at
/// the highest line not yet placed and takes every line whose top lies above that line's bottom, so
/// lines that each overlap the next, stepping down, do not run together into one row.
void readingOrder(std::vector<ConsoleLabels::Line>::iterator first,
                  std::vector<ConsoleLabels::Line>::iterator last) {
    using Line = ConsoleLabels::Line;
    std::stable_sort(first, last, [](const Line& a, const Line& b) {
        return a.frame.y != b.frame.y ? a.frame.y < b.frame.y : a.frame.x < b.frame.x;
    });
    // Layout arithmetic may leave edges that touch a rounding error apart.
    constexpr double touching = 1e-6;
    while (first != last) {
        const double bottom = first->frame.maxY() - touching;
        const auto end = std::find_if(first, last, [&](const Line& line) { return line.frame.y >= bottom; });
        std::stable_sort(first, end, [](const Line& a, const Line& b) {
            return a.frame.x != b.frame.x ? a.frame.x < b.frame.x : a.frame.y < b.frame.y;
        });
        first = end;
    }
}

} // namespace

std::vector<ConsoleLabels::Line> ConsoleLabels::lines(const std::vector<AccessibleTarget>& clickable,
                                                      const Rect& display) {
    std::vector<Line> result;
    // The targets come front to back, each window's together; each window's run is put in reading order.
    auto putInOrder = [&](std::size_t from) {
        readingOrder(result.begin() + static_cast<std::ptrdiff_t>(from), result.end());
    };
    std::size_t runStart = 0;
    const Window* runWindow = nullptr;
    for (const AccessibleTarget& target : clickable) {
        const auto role = roleName(target.role);
        if (!role)
            continue;
        if (result.empty() || target.window != runWindow) {
            putInOrder(runStart);
            runStart = result.size();
            runWindow = target.window;
        }
        const Rect& frame = target.frame;
        result.push_back(
            {target.label, *role, placeOf(target),
             Rect{frame.x - display.x, display.maxY() - frame.maxY(), frame.width, frame.height}});
    }
    putInOrder(runStart);
    return result;
}

std::string ConsoleLabels::text(const std::vector<Line>& lines) {
    if (lines.empty())
        return "Nothing on screen can be clicked by label.";
    struct Row {
        std::string label, role, place, frame;
    };
    std::vector<Row> rows;
    std::size_t labelWidth = 0, roleWidth = 0, placeWidth = 0;
    for (const Line& line : lines) {
        Row row{inQuotes(line.label), line.role, line.place,
                points(line.frame.x) + "," + points(line.frame.y) + " " + points(line.frame.width) + "×" +
                    points(line.frame.height)};
        labelWidth = std::max(labelWidth, characters(row.label));
        roleWidth = std::max(roleWidth, characters(row.role));
        placeWidth = std::max(placeWidth, characters(row.place));
        rows.push_back(std::move(row));
    }
    auto column = [](const std::string& text, std::size_t width) {
        return text + std::string(width - characters(text) + 2, ' ');
    };
    std::string text;
    for (const Row& row : rows) {
        if (!text.empty())
            text += '\n';
        text += column(row.label, labelWidth) + column(row.role, roleWidth) + column(row.place, placeWidth) +
                row.frame;
    }
    return text;
}

std::optional<std::string> ConsoleLabels::matching(std::string_view typed,
                                                   const std::vector<std::string>& labels) {
    for (const std::string& label : labels)
        if (label == typed)
            return label;
    const icu::UnicodeString read = asRead(typed);
    for (const std::string& label : labels)
        if (asRead(label) == read)
            return label;
    return std::nullopt;
}

std::optional<std::string> ConsoleLabels::closest(std::string_view wanted,
                                                  const std::vector<std::string>& labels) {
    const std::u32string key = folded(wanted);
    if (key.empty())
        return std::nullopt;
    // A label that reads the same would be shown just as the text typed, which names nothing.
    const icu::UnicodeString read = asRead(wanted);
    std::vector<std::u32string> candidates;
    std::vector<bool> alike;
    for (const std::string& label : labels) {
        candidates.push_back(folded(label));
        alike.push_back(asRead(label) == read);
    }
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (candidates[i] == key && !alike[i])
            return labels[i];
    // Few enough edits that the label is plainly the one meant: a quarter of the letters, at least one.
    std::size_t best = std::max<std::size_t>(1, key.size() / 4) + 1;
    std::optional<std::string> found;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (alike[i])
            continue;
        if (const std::size_t edits = distance(key, candidates[i]); edits < best) {
            best = edits;
            found = labels[i];
        }
    }
    return found;
}

std::string ConsoleLabels::escaped(std::string_view label) {
    return dispatch::EscapedText::of(label, dispatch::EscapedText::Quoting::doubleQuotes);
}

} // namespace viewkit
