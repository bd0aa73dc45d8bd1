#include "MacSim/ConsoleClient.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "MacSim/UniqueFile.hpp"

namespace macsim {

namespace {

using Transfer = ConsoleProtocol::Transfer;

using Clock = std::chrono::steady_clock;

ConsoleReply brokenOff(Transfer transfer, double limit) {
    if (transfer == Transfer::timedOut)
        return ConsoleReply::failed("The application did not answer within " +
                                    ConsoleProtocol::seconds(limit) + ".");
    return ConsoleReply::failed("The application ended the exchange without an answer.");
}

} // namespace

ConsoleReply ConsoleClient::send(const std::filesystem::path& stateFolder,
                                 const std::vector<std::string>& words, double limit) {
    const auto request = ConsoleProtocol::encodeRequest(words);
    if (!request)
        return ConsoleReply::usage("The command cannot be sent: its words must be UTF-8 text of at most " +
                                   std::to_string(ConsoleProtocol::maxRequestBytes) + " bytes in all.");
    const auto now = Clock::now();
    const auto deadline = ConsoleProtocol::after(limit, now);
    // A console that takes no connection (every one it serves is in the application's hands, and its
    // queue is full) is given as long as a request has to arrive.
    const double connectLimit = std::min(limit, ConsoleProtocol::limits.transfer);

    UniqueFile connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection)
        return ConsoleReply::failed(std::string("No socket for the console: ") + std::strerror(errno) + ".");
    const auto path = ConsoleProtocol::socketPath(stateFolder);
    if (const int error =
            ConsoleProtocol::connectTo(connection.get(), path, ConsoleProtocol::after(connectLimit, now));
        error != 0) {
        // No socket, or one that nobody accepts on any more: the application is not running.
        if (error == ENOENT || error == ECONNREFUSED || error == ENOTDIR)
            return {ConsoleReply::Status::unreachable,
                    "No application is running on the simulated Mac in " +
                        stateFolder.parent_path().string() + ".",
                    {}};
        if (error == ETIMEDOUT)
            return ConsoleReply::failed("The application's console did not take the connection within " +
                                        ConsoleProtocol::seconds(connectLimit) + ": it is busy.");
        return ConsoleReply::failed("Could not reach the console at " + path.string() + ": " +
                                    std::strerror(error) + ".");
    }

    // A refused request is still answered, so a failed send goes on to read the reply.
    ConsoleProtocol::sendAll(connection.get(), *request, deadline);
    std::string bytes;
    if (const auto got = ConsoleProtocol::receiveExactly(connection.get(), ConsoleProtocol::replyHeaderBytes,
                                                         bytes, deadline);
        got != Transfer::done)
        return brokenOff(got, limit);
    const auto header = ConsoleProtocol::decodeReplyHeader(bytes);
    if (!header)
        return ConsoleReply::failed("The console's answer is malformed.");
    bytes.clear();
    if (const auto got = ConsoleProtocol::receiveExactly(
            connection.get(), header->textBytes + header->dataBytes, bytes, deadline);
        got != Transfer::done)
        return brokenOff(got, limit);
    return {header->status, bytes.substr(0, header->textBytes), bytes.substr(header->textBytes)};
}

} // namespace macsim
