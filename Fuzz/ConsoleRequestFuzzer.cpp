// The owner's console on arbitrary request bodies, as its server decodes them: never a crash, a body
// read is the one its words encode to, and a key combination in it is read without harm.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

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
    return 0;
}
