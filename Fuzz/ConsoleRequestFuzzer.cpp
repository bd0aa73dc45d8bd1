// The owner's console on arbitrary request bodies, as its server decodes them: never a crash, a body
// read is the one its words encode to, and its arguments (key combinations, numbers, the usage's
// choices) are checked without harm.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "MacSim/ConsoleProtocol.hpp"
#include "MacSim/KeyCombo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using macsim::ConsoleProtocol;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    ConsoleProtocol::decodeReplyHeader(body.substr(0, ConsoleProtocol::replyHeaderBytes));
    const auto words = ConsoleProtocol::decodeRequestBody(body);
    if (!words)
        return 0;
    const auto encoded = ConsoleProtocol::encodeRequest(*words);
    if (!encoded || encoded->substr(4) != body)
        std::abort();
    for (const auto& word : *words)
        macsim::KeyCombo::parse(word);
    const std::vector<std::string> arguments(words->begin() + 1, words->end());
    const bool known = ConsoleProtocol::knows(words->front());
    // Only a command the console knows can have wrong arguments.
    if (ConsoleProtocol::checkArguments(words->front(), arguments) && !known)
        std::abort();
    return 0;
}
