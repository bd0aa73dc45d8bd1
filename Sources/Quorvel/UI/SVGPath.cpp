#include "Quorvel/UI/SVGPath.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quorvel {

namespace {

using viewkit::Point;

/// One user-perceived character of the path text, with what the reader asks of it.
struct Character {
    std::string text; // UTF-8
    bool numeric = false;
    bool letter = false;
    /// The command letter ('M', 'L', …, 'Z') its upper-case form spells; 0 for any other character.
    char command = 0;
    bool lowercase = false;

    bool is(char ascii) const { return text.size() == 1 && text[0] == ascii; }
};

Character makeCharacter(const icu::UnicodeString& unicode, int32_t start, int32_t end) {
    icu::UnicodeString piece = unicode.tempSubStringBetween(start, end);
    Character character;
    piece.toUTF8String(character.text);
    // A character's properties are those of its first code point; marks that follow do not change them.
    UChar32 first = piece.char32At(0);
    character.numeric = u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    character.letter = u_isalpha(first);
    if (character.letter) {
        character.lowercase = u_islower(first);
        icu::UnicodeString upper(piece);
        upper.toUpper(icu::Locale::getRoot());
        constexpr std::string_view commands = "MLHVCSQTAZ";
        if (upper.length() == 1 && upper[0] < 0x80 &&
            commands.find(static_cast<char>(upper[0])) != std::string_view::npos)
            character.command = static_cast<char>(upper[0]);
    }
    return character;
}

/// The text split into grapheme clusters; into code points should the break rules be unavailable.
std::vector<Character> splitCharacters(std::string_view text) {
    // ICU strings hold at most 2^31 − 1 bytes of UTF-8; path data is never near that.
    auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
    std::vector<Character> result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> boundaries(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !boundaries) {
        for (int32_t start = 0; start < unicode.length();) {
            int32_t end = unicode.moveIndex32(start, 1);
            result.push_back(makeCharacter(unicode, start, end));
            start = end;
        }
        return result;
    }
    boundaries->setText(unicode);
    for (int32_t start = boundaries->first(), end = boundaries->next(); end != icu::BreakIterator::DONE;
         start = end, end = boundaries->next())
        result.push_back(makeCharacter(unicode, start, end));
    return result;
}

/// The whole text as a number in the C locale's notation; none when any of it is left over or the value
/// is not finite (an exponent too large for a double).
std::optional<double> convert(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (!cLocale)
        return std::nullopt;
    char* end = nullptr;
    double value = strtod_l(text.c_str(), &end, cLocale);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

/// The path text as characters and a read position that only moves forwards.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : input(splitCharacters(text)) {}

    bool atEnd() const { return position >= input.size(); }
    const Character& current() const { return input[position]; }
    void advance() { ++position; }

    void skipSeparators() {
        while (!atEnd() &&
               (current().is(' ') || current().is(',') || current().is('\n') || current().is('\t')))
            ++position;
    }

    /// Takes digits, one sign at the start or after the exponent mark, one decimal point before any
    /// exponent and one exponent mark after something else; what is taken stays taken even when it
    /// turns out not to be a number.
    std::optional<double> number() {
        skipSeparators();
        std::string taken;
        bool point = false, exponent = false, afterExponentMark = false;
        while (!atEnd()) {
            const Character& character = current();
            bool take = false;
            bool exponentMark = character.is('e') || character.is('E');
            if (character.numeric) {
                take = true;
            } else if (character.is('+') || character.is('-')) {
                take = taken.empty() || afterExponentMark;
            } else if (character.is('.')) {
                take = !point && !exponent;
                point = point || take;
            } else if (exponentMark) {
                take = !exponent && !taken.empty();
                exponent = exponent || take;
            }
            if (!take)
                break;
            taken += character.text;
            afterExponentMark = exponentMark;
            ++position;
        }
        if (taken.empty())
            return std::nullopt;
        return convert(taken);
    }

    /// "0" or "1", with no separator needed after it.
    std::optional<bool> flag() {
        skipSeparators();
        if (atEnd())
            return std::nullopt;
        if (current().is('0') || current().is('1')) {
            bool value = current().is('1');
            ++position;
            return value;
        }
        return std::nullopt;
    }

private:
    std::vector<Character> input;
    std::size_t position = 0;
};

struct Command {
    char letter = 0; // upper case
    bool relative = false;
};

bool finite(Point point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}

/// One cubic piece of an arc.
struct Cubic {
    Point control1, control2, end;
};

/// The elliptical arc from `from` to `to` as cubic curves, by the endpoint-to-centre conversion; none
/// when the arithmetic leaves the finite numbers (radii so large that their squares overflow, or an arc
/// so short that its chord vanishes).
std::optional<std::vector<Cubic>> arcCurves(Point from, Point to, double rx, double ry, double rotation,
                                            bool largeArc, bool sweep) {
    constexpr double pi = std::numbers::pi;
    double phi = rotation * pi / 180;
    double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
    double x1 = cosPhi * dx + sinPhi * dy;
    double y1 = cosPhi * dy - sinPhi * dx;

    rx = std::abs(rx);
    ry = std::abs(ry);
    double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lambda > 1) {
        double scale = std::sqrt(lambda);
        rx *= scale;
        ry *= scale;
    }

    double rx2 = rx * rx, ry2 = ry * ry, x12 = x1 * x1, y12 = y1 * y1;
    double k = std::sqrt(std::max(0.0, rx2 * ry2 - rx2 * y12 - ry2 * x12) / (rx2 * y12 + ry2 * x12));
    if (largeArc == sweep)
        k = -k;
    double cxPrime = k * rx * y1 / ry;
    double cyPrime = -k * ry * x1 / rx;
    Point centre{cosPhi * cxPrime - sinPhi * cyPrime + (from.x + to.x) / 2,
                 sinPhi * cxPrime + cosPhi * cyPrime + (from.y + to.y) / 2};

    Point u{(x1 - cxPrime) / rx, (y1 - cyPrime) / ry};
    Point v{(-x1 - cxPrime) / rx, (-y1 - cyPrime) / ry};
    double theta = std::atan2(u.y, u.x);
    double sweepAngle = std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y);
    if (sweep && sweepAngle < 0)
        sweepAngle += 2 * pi;
    else if (!sweep && sweepAngle > 0)
        sweepAngle -= 2 * pi;
    if (!finite(centre) || !std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(theta) ||
        !std::isfinite(sweepAngle))
        return std::nullopt;

    // A finite sweep is at most a full turn: four quarters.
    int count = static_cast<int>(std::clamp(std::ceil(std::abs(sweepAngle) / (pi / 2)), 1.0, 4.0));
    double delta = sweepAngle / count;
    double t = 4.0 / 3.0 * std::tan(delta / 4);
    auto pointAt = [&](double angle) {
        double a = rx * std::cos(angle), b = ry * std::sin(angle);
        return Point{centre.x + cosPhi * a - sinPhi * b, centre.y + sinPhi * a + cosPhi * b};
    };
    auto derivativeAt = [&](double angle) {
        double a = -rx * std::sin(angle), b = ry * std::cos(angle);
        return Point{cosPhi * a - sinPhi * b, sinPhi * a + cosPhi * b};
    };
    std::vector<Cubic> curves;
    for (int i = 0; i < count; ++i) {
        double next = theta + delta;
        Point start = pointAt(theta), end = pointAt(next);
        Cubic cubic{start + derivativeAt(theta) * t, end - derivativeAt(next) * t, end};
        if (!finite(cubic.control1) || !finite(cubic.control2) || !finite(cubic.end))
            return std::nullopt;
        curves.push_back(cubic);
        theta = next;
    }
    return curves;
}

class Parser {
public:
    explicit Parser(std::string_view text) : tokens(text) {}

    viewkit::Path run() {
        for (;;) {
            tokens.skipSeparators();
            if (tokens.atEnd())
                return path;
            const Character& character = tokens.current();
            if (character.letter && !character.is('e') && !character.is('E')) {
                if (!character.command)
                    return path;
                currentCommand = Command{character.command, character.lowercase};
                tokens.advance();
            } else if (!currentCommand || currentCommand->letter == 'Z') {
                return path;
            }
            if (!segment(*currentCommand))
                return path;
        }
    }

private:
    /// Reads and adds one segment; false, with nothing added, when it cannot be read whole.
    bool segment(Command command) {
        Point origin = command.relative ? point : Point{};
        Point end;
        bool leavesControl = false;
        switch (command.letter) {
        case 'M': {
            auto p = pair(origin);
            if (!p)
                return false;
            path.moveTo(*p);
            end = subpathStart = *p;
            break;
        }
        case 'L': {
            auto p = pair(origin);
            if (!p)
                return false;
            path.lineTo(*p);
            end = *p;
            break;
        }
        case 'H':
        case 'V': {
            auto value = tokens.number();
            if (!value)
                return false;
            end =
                command.letter == 'H' ? Point{origin.x + *value, point.y} : Point{point.x, origin.y + *value};
            if (!finite(end))
                return false;
            path.lineTo(end);
            break;
        }
        case 'C': {
            auto c1 = pair(origin);
            auto c2 = c1 ? pair(origin) : std::nullopt;
            auto p = c2 ? pair(origin) : std::nullopt;
            if (!p)
                return false;
            path.curveTo(*c1, *c2, *p);
            lastControl = *c2;
            end = *p;
            leavesControl = true;
            break;
        }
        case 'S': {
            auto c2 = pair(origin);
            auto p = c2 ? pair(origin) : std::nullopt;
            if (!p)
                return false;
            Point c1 = reflectedControl('C');
            if (!finite(c1))
                return false;
            path.curveTo(c1, *c2, *p);
            lastControl = *c2;
            end = *p;
            leavesControl = true;
            break;
        }
        case 'Q': {
            auto c = pair(origin);
            auto p = c ? pair(origin) : std::nullopt;
            if (!p)
                return false;
            path.quadCurveTo(*c, *p);
            lastControl = *c;
            end = *p;
            leavesControl = true;
            break;
        }
        case 'T': {
            auto p = pair(origin);
            if (!p)
                return false;
            Point c = reflectedControl('Q');
            if (!finite(c))
                return false;
            path.quadCurveTo(c, *p);
            lastControl = c;
            end = *p;
            leavesControl = true;
            break;
        }
        case 'A': {
            auto rx = tokens.number();
            auto ry = rx ? tokens.number() : std::nullopt;
            auto rotation = ry ? tokens.number() : std::nullopt;
            auto largeArc = rotation ? tokens.flag() : std::nullopt;
            auto sweep = largeArc ? tokens.flag() : std::nullopt;
            auto p = sweep ? pair(origin) : std::nullopt;
            if (!p)
                return false;
            if (*rx == 0 || *ry == 0 || *p == point) {
                path.lineTo(*p);
            } else {
                auto curves = arcCurves(point, *p, *rx, *ry, *rotation, *largeArc, *sweep);
                if (!curves)
                    return false;
                for (const auto& curve : *curves)
                    path.curveTo(curve.control1, curve.control2, curve.end);
            }
            // Exactly the end point asked for, not where the last curve's arithmetic landed.
            end = *p;
            break;
        }
        case 'Z':
            path.closeSubpath();
            end = subpathStart;
            break;
        default:
            return false;
        }
        point = end;
        previousCommand = command;
        hasControl = leavesControl;
        // Further pairs after a move draw lines, relative after a relative move.
        if (command.letter == 'M')
            currentCommand = Command{'L', command.relative};
        return true;
    }

    /// Two numbers added to the origin; none when either is missing or the sum is not finite.
    std::optional<Point> pair(Point origin) {
        auto x = tokens.number();
        auto y = x ? tokens.number() : std::nullopt;
        if (!y)
            return std::nullopt;
        Point p{origin.x + *x, origin.y + *y};
        return finite(p) ? std::optional<Point>(p) : std::nullopt;
    }

    /// The current point reflected through the last control point when the previous segment was of the
    /// same family (`C`/`S` for cubic, `Q`/`T` for quadratic) and left one; the current point otherwise.
    Point reflectedControl(char family) const {
        char smooth = family == 'C' ? 'S' : 'T';
        bool sameFamily =
            previousCommand && (previousCommand->letter == family || previousCommand->letter == smooth);
        if (!sameFamily || !hasControl)
            return point;
        return point * 2 - lastControl;
    }

    Tokenizer tokens;
    viewkit::Path path;
    Point point;
    Point subpathStart;
    std::optional<Command> currentCommand;
    std::optional<Command> previousCommand;
    Point lastControl;
    bool hasControl = false;
};

} // namespace

viewkit::Path SVGPath::parse(std::string_view text) {
    return Parser(text).run();
}

} // namespace quorvel
