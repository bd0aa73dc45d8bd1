#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "MacSim/SimConsole.hpp"

namespace macsim {

/// Failures show the reply as text, not as bytes.
inline void PrintTo(const ConsoleReply& reply, std::ostream* stream) {
    *stream << "{status " << static_cast<int>(reply.status) << ", \"" << reply.text << "\", "
            << reply.data.size() << " bytes of data}";
}

} // namespace macsim

namespace simtest {

/// Runs a request in-process on the calling thread, as the main loop would; the handler's answer.
inline macsim::ConsoleReply perform(const macsim::SimConsole& console,
                                    const std::vector<std::string>& words) {
    std::optional<macsim::ConsoleReply> answer;
    console.perform(words,
                    macsim::ConsoleResponder([&](macsim::ConsoleReply reply) { answer = std::move(reply); }));
    return answer.value_or(macsim::ConsoleReply::failed("(no answer yet)"));
}

} // namespace simtest
