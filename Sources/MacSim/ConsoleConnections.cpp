#include "MacSim/ConsoleConnections.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace macsim {

namespace {

constexpr std::size_t lengthBytes = 4;

ConsoleReply incomplete() {
    return ConsoleReply::failed("The request did not arrive whole.");
}

bool fromOwner(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

} // namespace

std::optional<ConsoleConnections::Id> ConsoleConnections::adopt(UniqueFile connection, TimePoint now) {
    if (!connection)
        return std::nullopt;
    const int flags = ::fcntl(connection.get(), F_GETFL);
    if (flags < 0 || ::fcntl(connection.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return std::nullopt;
    if (open.size() >= limits.connections) {
        // Under a crowd, the client that has been sending its request longest is the one let go.
        const auto oldest = std::find_if(open.begin(), open.end(), [](const auto& entry) {
            return entry.second.stage == Stage::receiving;
        });
        if (oldest == open.end())
            return std::nullopt;
        dismiss(oldest, incomplete());
    }
    const Id id = nextId++;
    Connection& added = open[id];
    added.socket = std::move(connection);
    added.deadline = after(limits.transfer, now);
    if (!fromOwner(added.socket.get())) {
        reply(added, ConsoleReply::failed("The console of this simulated Mac answers only its owner."), now);
        if (!send(added))
            open.erase(id);
        return id;
    }
    // The request may be there already.
    progress(id, now);
    return id;
}

bool ConsoleConnections::canAdopt() const {
    return open.size() < limits.connections || std::any_of(open.begin(), open.end(), [](const auto& entry) {
               return entry.second.stage == Stage::receiving;
           });
}

void ConsoleConnections::progress(Id id, TimePoint now) {
    const auto found = open.find(id);
    if (found == open.end())
        return;
    Connection& connection = found->second;
    std::optional<std::vector<std::string>> request;
    if (connection.stage == Stage::receiving && !receive(connection, now, request)) {
        open.erase(found);
        return;
    }
    if (connection.stage == Stage::sending && !send(connection)) {
        open.erase(found);
        return;
    }
    // Told last, so a handler that answers at once finds the connection settled.
    if (request && onRequest)
        onRequest(id, std::move(*request));
}

void ConsoleConnections::answer(Id id, const ConsoleReply& answer, TimePoint now) {
    const auto found = open.find(id);
    if (found == open.end() || found->second.stage != Stage::answering)
        return;
    reply(found->second, answer, now);
    if (!send(found->second))
        open.erase(found);
}

void ConsoleConnections::expire(TimePoint now) {
    for (auto at = open.begin(); at != open.end();) {
        Connection& connection = at->second;
        if (connection.deadline > now) {
            ++at;
            continue;
        }
        if (connection.stage == Stage::sending) {
            at = open.erase(at);
            continue;
        }
        reply(connection,
              connection.stage == Stage::receiving
                  ? incomplete()
                  : ConsoleReply::failed("The application did not answer within " +
                                         std::to_string(static_cast<long long>(limits.answer)) + " seconds."),
              now);
        at = send(connection) ? std::next(at) : open.erase(at);
    }
}

std::optional<ConsoleConnections::TimePoint> ConsoleConnections::nextDeadline() const {
    std::optional<TimePoint> earliest;
    for (const auto& [id, connection] : open)
        if (!earliest || connection.deadline < *earliest)
            earliest = connection.deadline;
    return earliest;
}

std::vector<ConsoleConnections::Watch> ConsoleConnections::watches() const {
    std::vector<Watch> list;
    for (const auto& [id, connection] : open)
        if (connection.stage != Stage::answering)
            list.push_back({id, connection.socket.get(), connection.stage == Stage::receiving,
                            connection.stage == Stage::sending});
    return list;
}

void ConsoleConnections::closeAll(const ConsoleReply& farewell) {
    while (!open.empty())
        dismiss(open.begin(), farewell);
}

bool ConsoleConnections::receive(Connection& connection, TimePoint now,
                                 std::optional<std::vector<std::string>>& request) {
    while (true) {
        // The length first; the body's size is known once it is in.
        const std::size_t goal = connection.moved < lengthBytes
                                     ? lengthBytes
                                     : lengthBytes + ConsoleProtocol::readLength(connection.bytes);
        if (connection.moved == goal) {
            const auto words = ConsoleProtocol::decodeRequestBody(
                std::string_view(connection.bytes).substr(lengthBytes, goal - lengthBytes));
            if (!words) {
                reply(connection,
                      ConsoleReply::usage(
                          "The request is malformed: it must be UTF-8 words, each ended by a NUL."),
                      now);
                return true;
            }
            request = std::move(*words);
            connection.stage = Stage::answering;
            connection.bytes = {};
            connection.deadline = after(limits.answer, now);
            return true;
        }
        if (goal - lengthBytes > ConsoleProtocol::maxRequestBytes) {
            // Refused from the length alone; the rest is never read.
            reply(connection,
                  ConsoleReply::usage("The request is longer than " +
                                      std::to_string(ConsoleProtocol::maxRequestBytes) + " bytes."),
                  now);
            return true;
        }
        connection.bytes.resize(goal);
        const ssize_t count = ::recv(connection.socket.get(), connection.bytes.data() + connection.moved,
                                     goal - connection.moved, MSG_DONTWAIT);
        if (count > 0) {
            connection.moved += static_cast<std::size_t>(count);
        } else if (count == 0) {
            reply(connection, incomplete(), now);
            return true;
        } else if (errno != EINTR) {
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
}

bool ConsoleConnections::send(Connection& connection) {
    while (connection.moved < connection.bytes.size()) {
        const ssize_t count = ::send(connection.socket.get(), connection.bytes.data() + connection.moved,
                                     connection.bytes.size() - connection.moved, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0)
            connection.moved += static_cast<std::size_t>(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
            return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return false;
}

void ConsoleConnections::reply(Connection& connection, const ConsoleReply& reply, TimePoint now) const {
    connection.stage = Stage::sending;
    connection.bytes = ConsoleProtocol::encodeReply(reply);
    connection.moved = 0;
    connection.deadline = after(limits.transfer, now);
}

void ConsoleConnections::dismiss(std::map<Id, Connection>::iterator at, const ConsoleReply& farewell) {
    Connection& connection = at->second;
    // An answer already on its way goes on as far as it can instead.
    if (connection.stage != Stage::sending) {
        connection.bytes = ConsoleProtocol::encodeReply(farewell);
        connection.moved = 0;
    }
    send(connection);
    open.erase(at);
}

ConsoleConnections::TimePoint ConsoleConnections::after(double seconds, TimePoint now) {
    return now + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

} // namespace macsim
