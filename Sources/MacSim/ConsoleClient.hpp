#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "MacSim/ConsoleProtocol.hpp"

namespace macsim {

/// The owner's side of the console: sends one command to the application that serves the simulated
/// Mac and waits for its answer.
struct ConsoleClient {
    /// Seconds the whole exchange may take.
    static constexpr double answerLimit = ConsoleProtocol::limits.exchange();

    /// The reply; `unreachable` when nothing serves the console in the state folder, `failed` when the
    /// exchange breaks off or does not end in time (the console must take the connection within its
    /// transfer limit), `usage` for words that cannot be sent.
    static ConsoleReply send(const std::filesystem::path& stateFolder, const std::vector<std::string>& words,
                             double limit = answerLimit);
};

} // namespace macsim
