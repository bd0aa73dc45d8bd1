/*
 * Keeps the application's open console sockets, each moving through receiving, waiting, answering
 * and sending. adopt takes in a new non-blocking socket, and progress reads a length-prefixed
 * request or writes a reply as far as the socket allows. next hands waiting requests to the
 * application, cheap ones first, and answer queues the reply. The caller drives all of this from
 * watches and nextDeadline, and calls expire so each stage ends with a reply or a drop by its
 * deadline. When the set is full, one connection gives way to a newcomer.
 */
#include "MacSim/ConsoleConnections.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

namespace macsim {

namespace {

// The request's byte count comes before its body in this many bytes and is read by
// ConsoleProtocol::readLength.
constexpr std::size_t lengthBytes = 4;

ConsoleReply incomplete() {
    return ConsoleReply::failed("The request did not arrive whole.");
}

// Only a peer whose user id matches this process's effective user id counts as the owner. A failed
// SO_PEERCRED query counts as a stranger.
bool fromOwner(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

/// Whether the client has closed its end: a hang-up, not just the end of what it sends.
bool clientGone(int socket) {
    // No events are asked for and the timeout is zero: poll reports hang-ups and errors anyway and
    // does not wait.
    pollfd file{socket, 0, 0};
    return ::poll(&file, 1, 0) > 0 && (file.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

std::optional<ConsoleConnections::Id> ConsoleConnections::adopt(UniqueFile connection, TimePoint now) {
    if (!connection)
        return std::nullopt;
    // The socket is made non-blocking so that recv and send below return EAGAIN instead of
    // stalling the loop.
    const int flags = ::fcntl(connection.get(), F_GETFL);
    if (flags < 0 || ::fcntl(connection.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return std::nullopt;
    if (!fromOwner(connection.get())) {
        // The refusal fits in a fresh socket's buffer: it goes at once, and the stranger is gone.
        Connection stranger;
        stranger.socket = std::move(connection);
        reply(stranger, ConsoleReply::failed("The console of this simulated Mac answers only its owner."),
              now);
        send(stranger);
        return std::nullopt;
    }
    // When the set is full, one connection is dismissed to make room. If every connection is being
    // answered, the newcomer is dropped unanswered.
    if (open.size() >= limits.connections) {
        const auto way = givingWay();
        if (way == open.end())
            return std::nullopt;
        dismiss(way,
                way->second.stage == Stage::waiting
                    ? ConsoleReply::failed("The console is crowded: this request gave way to a newer one.")
                    : incomplete());
    }
    const Id id = nextId++;
    Connection& added = open[id];
    added.socket = std::move(connection);
    // The request must arrive within the transfer limit; once it is whole, the deadline becomes
    // the answer limit.
    added.deadline = ConsoleProtocol::after(limits.transfer, now);
    // The request may be there already.
    progress(id, now);
    return id;
}

bool ConsoleConnections::canAdopt() const {
    // Kept in step with givingWay: either there is room, or some connection not yet in the
    // application's hands can give way.
    return open.size() < limits.connections || std::any_of(open.begin(), open.end(), [](const auto& entry) {
               return entry.second.stage != Stage::answering;
           });
}

void ConsoleConnections::progress(Id id, TimePoint now) {
    const auto found = open.find(id);
    if (found == open.end())
        return;
    Connection& connection = found->second;
    // The stage is read again after receive: a request refused there is already sending, so the
    // second test sends its reply in the same call. Waiting and answering connections are only
    // checked for a hang-up.
    const bool moving = connection.stage == Stage::receiving || connection.stage == Stage::sending;
    if ((connection.stage == Stage::receiving && !receive(connection, now)) ||
        (connection.stage == Stage::sending && !send(connection)) ||
        (!moving && clientGone(connection.socket.get())))
        open.erase(found);
}

std::optional<ConsoleConnections::Request> ConsoleConnections::next(bool costlyToo) {
    // Two passes: cheap requests come first, and costly ones only when costlyToo allows, so a
    // costly request never delays a cheap one waiting behind it.
    for (const bool costly : {false, true}) {
        if (costly && !costlyToo)
            break;
        for (auto at = open.begin(); at != open.end();) {
            Connection& connection = at->second;
            if (connection.stage != Stage::waiting || connection.costly != costly) {
                ++at;
            } else if (clientGone(connection.socket.get())) {
                // A client that hung up while waiting is dropped instead of being handed over.
                at = open.erase(at);
            } else {
                connection.stage = Stage::answering;
                // The words move out to the caller; the connection keeps only its id and stage.
                return Request{at->first, std::exchange(connection.words, {}), costly};
            }
        }
    }
    return std::nullopt;
}

void ConsoleConnections::answer(Id id, const ConsoleReply& answer, TimePoint now) {
    const auto found = open.find(id);
    // An answer for a connection that expired, gave way or was closed is dropped silently, because
    // those have left the answering stage.
    if (found == open.end() || found->second.stage != Stage::answering)
        return;
    reply(found->second, answer, now);
    // send returns false once the reply is all out or on a failure; either way the connection is
    // finished.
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
        // A reply that could not go out in time is abandoned without another one.
        if (connection.stage == Stage::sending) {
            at = open.erase(at);
            continue;
        }
        // Waiting and answering connections both get the timeout message, so an application answer
        // that arrives later is ignored by answer.
        reply(connection,
              connection.stage == Stage::receiving
                  ? incomplete()
                  : ConsoleReply::failed("The application did not answer within " +
                                         ConsoleProtocol::seconds(limits.answer) + "."),
              now);
        at = send(connection) ? std::next(at) : open.erase(at);
    }
}

std::optional<ConsoleConnections::TimePoint> ConsoleConnections::nextDeadline() const {
    // None when no connection is open; otherwise the earliest deadline, which is the moment expire
    // next has work.
    std::optional<TimePoint> earliest;
    for (const auto& [id, connection] : open)
        if (!earliest || connection.deadline < *earliest)
            earliest = connection.deadline;
    return earliest;
}

std::vector<ConsoleConnections::Watch> ConsoleConnections::watches() const {
    std::vector<Watch> list;
    // A socket is watched for reading only while receiving and for writing only while sending;
    // waiting and answering sockets are listed with neither.
    for (const auto& [id, connection] : open)
        list.push_back({id, connection.socket.get(), connection.stage == Stage::receiving,
                        connection.stage == Stage::sending});
    return list;
}

// Each connection gets one non-blocking attempt at the farewell, or at its pending answer, and is
// then removed.
void ConsoleConnections::closeAll(const ConsoleReply& farewell) {
    while (!open.empty())
        dismiss(open.begin(), farewell);
}

bool ConsoleConnections::receive(Connection& connection, TimePoint now) {
    while (true) {
        // The length first; the body's size is known once it is in.
        const std::size_t goal = connection.moved < lengthBytes
                                     ? lengthBytes
                                     : lengthBytes + ConsoleProtocol::readLength(connection.bytes);
        // Example: a length field of 10 gives a goal of 14. After the first 4 bytes the goal
        // grows, up to 10 more bytes are read, and at 14 the body is decoded.
        if (connection.moved == goal) {
            const auto words = ConsoleProtocol::decodeRequestBody(
                std::string_view(connection.bytes).substr(lengthBytes, goal - lengthBytes));
            // A malformed body turns the connection into a reply, and returning true keeps it so
            // that reply can be sent.
            if (!words) {
                reply(connection,
                      ConsoleReply::usage(
                          "The request is malformed: it must be UTF-8 words, each ended by a NUL."),
                      now);
                return true;
            }
            connection.costly = ConsoleProtocol::isCostly(words->front());
            connection.words = std::move(*words);
            connection.stage = Stage::waiting;
            connection.bytes = {};
            // From here the application has the answer limit to respond.
            connection.deadline = ConsoleProtocol::after(limits.answer, now);
            return true;
        }
        // Checked before the resize, so an oversized length never allocates its body.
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
            // Any other error drops the connection; running out of data keeps it so it can wait
            // for more.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
}

// Returns true only while bytes remain and the socket would block; it returns false when
// everything is sent or on an error, which tells callers to erase. MSG_NOSIGNAL keeps a closed
// peer from raising SIGPIPE.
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

// Every reply restarts the byte cursor and gets the transfer limit to be delivered.
void ConsoleConnections::reply(Connection& connection, const ConsoleReply& reply, TimePoint now) const {
    connection.stage = Stage::sending;
    connection.words = {};
    connection.bytes = ConsoleProtocol::encodeReply(reply);
    connection.moved = 0;
    connection.deadline = ConsoleProtocol::after(limits.transfer, now);
}

// Order of sacrifice: the first receiving connection, then the sending one with the earliest
// deadline, then a waiting one, costly before cheap and searched from the end backwards. Answering
// connections never give way.
ConsoleConnections::Iterator ConsoleConnections::givingWay() {
    const auto first = std::find_if(open.begin(), open.end(),
                                    [](const auto& entry) { return entry.second.stage == Stage::receiving; });
    if (first != open.end())
        return first;
    // An answer offered longest: its client is the slowest to take it.
    auto offered = open.end();
    for (auto at = open.begin(); at != open.end(); ++at)
        if (at->second.stage == Stage::sending &&
            (offered == open.end() || at->second.deadline < offered->second.deadline))
            offered = at;
    if (offered != open.end())
        return offered;
    // The newest to wait has waited least, and a picture saves the application the most work.
    for (const bool costly : {true, false})
        for (auto at = open.rbegin(); at != open.rend(); ++at)
            if (at->second.stage == Stage::waiting && at->second.costly == costly)
                return std::prev(at.base());
    return open.end();
}

void ConsoleConnections::dismiss(Iterator at, const ConsoleReply& farewell) {
    Connection& connection = at->second;
    // An answer already on its way goes on as far as it can instead.
    if (connection.stage != Stage::sending) {
        // The bytes are replaced but the stage is left unchanged, since the connection is erased
        // right after one send attempt.
        connection.bytes = ConsoleProtocol::encodeReply(farewell);
        connection.moved = 0;
    }
    send(connection);
    open.erase(at);
}

} // namespace macsim
