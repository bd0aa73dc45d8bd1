#include "Quorvel/UI/OrbBench.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace quorvel {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// A plain decimal number: an optional sign, digits with an optional fraction (at least one digit),
/// and an optional exponent. No blanks, no hexadecimal, no words such as "inf" or "nan".
bool isDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == text.size();
}

} // namespace

std::optional<std::string> OrbBench::value(const std::vector<std::string>& arguments) {
    const std::string_view prefix(flag);
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
        if (argument->starts_with(prefix))
            return argument->substr(prefix.size());
    }
    return std::nullopt;
}

std::optional<double> OrbBench::seconds(const std::vector<std::string>& arguments) {
    const auto text = value(arguments);
    if (!text)
        return std::nullopt;
    const std::string piece = text->substr(0, text->find(':'));
    if (!isDecimalNumber(piece))
        return std::nullopt;
    // A number too large for a double reads as infinity and is clamped like any other.
    const double number = std::strtod(piece.c_str(), nullptr);
    return std::clamp(number, shortestPhase, longestPhase);
}

void OrbBench::run(double seconds, bool offscreen, const std::shared_ptr<dispatch::RunLoop>& mainLoop,
                   const std::shared_ptr<macsim::SimApplicationObject>& application, std::FILE* output) {
    mainLoop->assertMainThread();
    std::weak_ptr<macsim::SimApplicationObject> weakApplication = application;
    mainLoop->post([seconds, offscreen, weakApplication, output] {
        std::fprintf(output,
                     "Orb benchmark: %.0f-s phases %s; this build draws no orb, so nothing is measured.\n",
                     seconds, offscreen ? "off screen" : "on screen");
        std::fflush(output);
        if (auto application = weakApplication.lock())
            application->terminate();
    });
}

} // namespace quorvel
