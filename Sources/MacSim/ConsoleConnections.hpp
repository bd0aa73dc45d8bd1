#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/ConsoleProtocol.hpp"
#include "MacSim/UniqueFile.hpp"

namespace macsim {

/// The connections the console serves at once. Each is read and written without blocking and has a
/// deadline of its own, so a client that sends nothing, sends slowly or never takes its answer holds
/// up no one else. The serving thread waits on the descriptors `watches` names and calls back here
/// with the time; nothing in here reads a clock, so tests pin it.
///
/// A connection receives its request (the whole of it within the transfer limit), waits for its turn
/// and then for its answer (within the answer limit from the request's arrival), sends it (within the
/// transfer limit again) and closes. The application takes the requests one by one (`next`), cheap
/// ones first, so a request that only reads or sets the machine never waits behind pictures.
class ConsoleConnections {
public:
    using Id = std::uint64_t;
    using TimePoint = std::chrono::steady_clock::time_point;

    /// A descriptor to wait on, and for which direction; for neither, only its hang-up matters.
    struct Watch {
        Id id = 0;
        int descriptor = -1;
        bool read = false;
        bool write = false;

        bool operator==(const Watch&) const = default;
    };

    /// A whole request for the application; its answer goes to `answer` under the same id.
    struct Request {
        Id id = 0;
        std::vector<std::string> words;
        /// Its command's answer takes long (a picture).
        bool costly = false;

        bool operator==(const Request&) const = default;
    };

    explicit ConsoleConnections(ConsoleLimits limits) : limits(limits) {}
    /// Closes every connection without a word.
    ~ConsoleConnections() = default;
    ConsoleConnections(const ConsoleConnections&) = delete;
    ConsoleConnections& operator=(const ConsoleConnections&) = delete;

    /// Serves a connection just accepted (made non-blocking here); its id. A peer of another user is
    /// answered with a refusal at once and nothing of it is read: it takes no place and makes no one
    /// give way. At the bound, a connection the application is not working on gives way: the one
    /// sending its request longest, else the one whose answer has waited longest for its client, else
    /// the newest request still waiting for its turn (a costly one first). When none can, the new one
    /// is closed and none returned.
    std::optional<Id> adopt(UniqueFile connection, TimePoint now);
    /// Whether `adopt` would take one more connection.
    bool canAdopt() const;
    /// Moves what can move on the connection now: request bytes in, or answer bytes out. One waiting
    /// for its turn or its answer is dropped when its client has gone.
    void progress(Id id, TimePoint now);
    /// The next request for the application: cheap ones before costly ones (none of those when
    /// `costlyToo` is false), each kind in the order it came. Its connection then waits for the
    /// answer. A request whose client has gone is dropped on the way, never handed out; none when no
    /// request waits.
    std::optional<Request> next(bool costlyToo = true);
    /// Sends the answer to a request; nothing when its connection has gone meanwhile.
    void answer(Id id, const ConsoleReply& reply, TimePoint now);
    /// Deals with the connections whose deadline has come: a request that has not arrived whole, or
    /// the application's answer that has not come, is answered as failed; an answer the client has not
    /// taken is dropped.
    void expire(TimePoint now);
    /// The earliest deadline of any connection; none without connections.
    std::optional<TimePoint> nextDeadline() const;
    /// Every connection's descriptor, oldest first: those moving bytes for the direction, the others
    /// for their hang-up.
    std::vector<Watch> watches() const;
    /// Tells every connection not answered yet the farewell, as far as that goes without waiting,
    /// and closes them all.
    void closeAll(const ConsoleReply& farewell);
    std::size_t size() const { return open.size(); }

private:
    /// Receiving its request, waiting for its turn, in the application's hands, or sending the answer.
    enum class Stage { receiving, waiting, answering, sending };
    struct Connection {
        UniqueFile socket;
        Stage stage = Stage::receiving;
        /// The request as far as it came, or the encoded answer.
        std::string bytes;
        /// Request bytes received, or answer bytes sent.
        std::size_t moved = 0;
        /// The request's words while it waits for its turn.
        std::vector<std::string> words;
        bool costly = false;
        TimePoint deadline;
    };
    using Iterator = std::map<Id, Connection>::iterator;

    /// Reads what has come without waiting; a whole request then waits for its turn. False when the
    /// connection broke.
    bool receive(Connection& connection, TimePoint now);
    /// Sends what goes without waiting; false when the connection is done (all sent, or broken).
    static bool send(Connection& connection);
    /// Sets the connection to send the reply, with a new deadline.
    void reply(Connection& connection, const ConsoleReply& reply, TimePoint now) const;
    /// The connection that makes room for a new one at the bound; `open.end()` when none may.
    Iterator givingWay();
    /// Sends the reply (or the rest of an answer under way) as far as it goes at once, then closes.
    void dismiss(Iterator at, const ConsoleReply& reply);

    ConsoleLimits limits;
    /// By id, so the oldest comes first.
    std::map<Id, Connection> open;
    Id nextId = 1;
};

} // namespace macsim
