// What click-label does with the text typed, on arbitrary bytes: the typed text and the labels on
// screen are the input's pieces between NUL bytes. Never a crash; the label named is one on screen
// (the equal one when there is one), the closest offered never reads as the text typed, and the
// escaped text stays on one line.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ViewKit/Windows/ConsoleLabels.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using viewkit::ConsoleLabels;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    for (std::size_t from = 0; pieces.size() < 9;) {
        const std::size_t end = std::min(input.find('\0', from), input.size());
        pieces.emplace_back(input.substr(from, end - from));
        if (end == input.size())
            break;
        from = end + 1;
    }
    const std::string typed = pieces.front();
    const std::vector<std::string> labels(pieces.begin() + 1, pieces.end());
    auto onScreen = [&](const std::string& label) {
        return std::find(labels.begin(), labels.end(), label) != labels.end();
    };

    const auto named = ConsoleLabels::matching(typed, labels);
    if (named && !onScreen(*named))
        std::abort();
    if (onScreen(typed) && named != typed)
        std::abort();
    if (const auto meant = ConsoleLabels::closest(typed, labels)) {
        if (!onScreen(*meant) || ConsoleLabels::matching(typed, {*meant}))
            std::abort();
    }
    if (ConsoleLabels::escaped(typed).find_first_of("\n\r") != std::string::npos)
        std::abort();
    return 0;
}
