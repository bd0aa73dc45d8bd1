#include "QuorvelCore/Activity/EngineTiming.hpp"

#include <cctype>
#include <limits>
#include <string_view>

#include "QuorvelCore/Support/Utf8.hpp"

namespace quorvel {

EngineTiming EngineTiming::forTest(double idleThreshold, double pulseInterval) {
    EngineTiming timing;
    timing.pulseInterval = pulseInterval;
    timing.keepAwakeRetry = pulseInterval;
    timing.idleThresholdOverride = idleThreshold;
    return timing;
}

namespace TestTimingOverride {

namespace {

bool startsWithFlagIgnoringCase(std::string_view argument) {
    std::string_view expected(flag);
    if (argument.size() < expected.size())
        return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(argument[i]);
        if (c < 0x80 && std::tolower(c) != expected[i])
            return false;
        if (c >= 0x80)
            return false;
    }
    return true;
}

std::optional<double> seconds(std::string_view piece) {
    piece = Utf8::trimmingBlanks(piece);
    if (piece.empty())
        return std::nullopt;
    long long value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9')
            return std::nullopt;
        int digit = c - '0';
        if (value > (std::numeric_limits<long long>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (value < minSeconds || value > maxSeconds)
        return std::nullopt;
    return static_cast<double>(value);
}

} // namespace

std::optional<std::string> find(const std::vector<std::string>& arguments) {
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        if (startsWithFlagIgnoringCase(*it))
            return it->substr(std::string_view(flag).size());
    }
    return std::nullopt;
}

std::optional<EngineTiming> parse(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    std::string_view value(*text);
    auto colon = value.find(':');
    if (colon == std::string_view::npos || value.find(':', colon + 1) != std::string_view::npos)
        return std::nullopt;
    auto idle = seconds(value.substr(0, colon));
    auto interval = seconds(value.substr(colon + 1));
    if (!idle || !interval)
        return std::nullopt;
    return EngineTiming::forTest(*idle, *interval);
}

} // namespace TestTimingOverride

} // namespace quorvel
