#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "MacSim/ConsoleProtocol.hpp"

namespace macsim {

/// The owner's side of the console: sends one command to the application that serves the simulated
/// Mac and waits for its answer.
struct ConsoleClient {
    /// Longer than the server waits for its main loop, so the server's own time-out is what is seen.
    static constexpr double answerLimit = 60;

    /// The reply; `unreachable` when nothing serves the console in the state folder, `failed` when the
    /// exchange breaks off or the answer does not come in time, `usage` for words that cannot be sent.
    static ConsoleReply send(const std::filesystem::path& stateFolder, const std::vector<std::string>& words,
                             double limit = answerLimit);
};

} // namespace macsim
