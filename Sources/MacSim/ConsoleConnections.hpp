#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/ConsoleProtocol.hpp"

namespace macsim {

/// The connections the console serves at once. Each is read and written without blocking and has a
/// deadline of its own, so a client that sends nothing, sends slowly or never takes its answer holds
/// up no one else. The serving thread waits on the descriptors `watches` names and calls back here
/// with the time; nothing in here reads a clock, so tests pin it.
///
/// A connection receives its request (the whole of it within the transfer limit), waits for its
/// answer (within the answer limit), sends it (within the transfer limit again) and closes.
class ConsoleConnections {
public:
    using Id = std::uint64_t;
    using TimePoint = std::chrono::steady_clock::time_point;

    struct Limits {
        /// Seconds a client has to send its whole request, and again to take its whole answer.
        double transfer = 10;
        /// Seconds the application has to answer a request.
        double answer = 30;
        /// Connections served at once; each holds at most one request of the protocol's size.
        std::size_t connections = 64;
    };

    /// A descriptor to wait on, and for which direction.
    struct Watch {
        Id id = 0;
        int descriptor = -1;
        bool read = false;
        bool write = false;
    };

    explicit ConsoleConnections(Limits limits) : limits(limits) {}
    /// Closes every connection without a word.
    ~ConsoleConnections() = default;
    ConsoleConnections(const ConsoleConnections&) = delete;
    ConsoleConnections& operator=(const ConsoleConnections&) = delete;

    /// A whole request has arrived; its answer goes to `answer` under the same id. Any number of
    /// requests may wait for their answers at once.
    std::function<void(Id id, std::vector<std::string> words)> onRequest;

    /// Serves a connection just accepted (made non-blocking here); its id. A peer of another user is
    /// answered with a refusal and nothing of it is read. At the bound, the oldest connection still
    /// sending its request gives way; when none can, the new one is closed and none returned.
    std::optional<Id> adopt(UniqueFile connection, TimePoint now);
    /// Whether `adopt` would take one more connection.
    bool canAdopt() const;
    /// Moves what can move on the connection now: request bytes in, or answer bytes out.
    void progress(Id id, TimePoint now);
    /// Sends the answer to a request; nothing when its connection has gone meanwhile.
    void answer(Id id, const ConsoleReply& reply, TimePoint now);
    /// Deals with the connections whose deadline has come: a request that has not arrived whole, or
    /// the application's answer that has not come, is answered as failed; an answer the client has not
    /// taken is dropped.
    void expire(TimePoint now);
    /// The earliest deadline of any connection; none without connections.
    std::optional<TimePoint> nextDeadline() const;
    /// The connections waiting for their client, oldest first (none for those waiting for an answer).
    std::vector<Watch> watches() const;
    /// Tells every connection not answered yet the farewell, as far as that goes without waiting,
    /// and closes them all.
    void closeAll(const ConsoleReply& farewell);
    std::size_t size() const { return open.size(); }

private:
    enum class Stage { receiving, answering, sending };
    struct Connection {
        UniqueFile socket;
        Stage stage = Stage::receiving;
        /// The request as far as it came, or the encoded answer.
        std::string bytes;
        /// Request bytes received, or answer bytes sent.
        std::size_t moved = 0;
        TimePoint deadline;
    };

    /// Reads what has come without waiting; a whole request's words go to `request`. False when the
    /// connection broke.
    bool receive(Connection& connection, TimePoint now, std::optional<std::vector<std::string>>& request);
    /// Sends what goes without waiting; false when the connection is done (all sent, or broken).
    static bool send(Connection& connection);
    /// Sets the connection to send the reply, with a new deadline.
    void reply(Connection& connection, const ConsoleReply& reply, TimePoint now) const;
    /// Sends the reply (or the rest of an answer under way) as far as it goes at once, then closes.
    void dismiss(std::map<Id, Connection>::iterator at, const ConsoleReply& reply);
    static TimePoint after(double seconds, TimePoint now);

    Limits limits;
    /// By id, so the oldest comes first.
    std::map<Id, Connection> open;
    Id nextId = 1;
};

} // namespace macsim
