// The console's connections on pinned time: each client's bytes are moved as they come, over socket
// pairs, and each connection keeps its own deadlines.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include "MacSim/ConsoleConnections.hpp"
#include "Tests/MacSim/ConsoleTestSupport.hpp"

namespace {

using namespace macsim;
using Id = ConsoleConnections::Id;

/// The client's end of a connection the console has adopted.
struct Client {
    UniqueFile socket;
    std::optional<Id> id;

    void write(std::string_view bytes) const {
        ASSERT_EQ(::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    /// What has come back so far, without waiting.
    std::string received() const {
        std::string bytes;
        char chunk[4096];
        ssize_t count = 0;
        while ((count = ::recv(socket.get(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            bytes.append(chunk, static_cast<std::size_t>(count));
        return bytes;
    }
    /// Whether the console has closed its end (after sending what it had).
    bool closedByConsole() const {
        char byte = 0;
        return ::recv(socket.get(), &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    }
};

class ConsoleConnectionsTest : public testing::Test {
protected:
    ConsoleConnections::TimePoint at(double seconds) const {
        return ConsoleConnections::TimePoint{} +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds));
    }

    Client connect(double now) {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        Client client{UniqueFile(ends[0]), std::nullopt};
        client.id = connections.adopt(UniqueFile(ends[1]), at(now));
        return client;
    }

    /// Sends bytes and lets the console read them.
    void send(const Client& client, std::string_view bytes, double now) {
        client.write(bytes);
        connections.progress(*client.id, at(now));
    }

    static std::string request(const std::vector<std::string>& words) {
        return ConsoleProtocol::encodeRequest(words).value();
    }
    static std::string encoded(const ConsoleReply& reply) { return ConsoleProtocol::encodeReply(reply); }

    ConsoleConnections connections{{.transfer = 10, .answer = 30, .connections = 4}};
    std::map<Id, std::vector<std::string>> requests;

    void SetUp() override {
        connections.onRequest = [this](Id id, std::vector<std::string> words) { requests[id] = words; };
    }
};

const ConsoleReply incomplete = ConsoleReply::failed("The request did not arrive whole.");

TEST_F(ConsoleConnectionsTest, AnIdleClientHoldsUpNoOtherAndIsAnsweredAtItsOwnDeadline) {
    Client idle = connect(0);
    Client partial = connect(0);
    send(partial, request({"battery", "50"}).substr(0, 2), 0);

    // The good request comes whole while both wait, and its answer goes out at once.
    Client good = connect(1);
    send(good, request({"battery", "50"}), 1);
    EXPECT_EQ(requests, (std::map<Id, std::vector<std::string>>{{*good.id, {"battery", "50"}}}));
    connections.answer(*good.id, ConsoleReply::ok("Battery at 50%."), at(1));
    EXPECT_EQ(good.received(), encoded(ConsoleReply::ok("Battery at 50%.")));
    EXPECT_TRUE(good.closedByConsole());

    // Each unfinished request is refused when its own ten seconds are up, not before.
    EXPECT_EQ(connections.nextDeadline(), at(10));
    connections.expire(at(9.999));
    EXPECT_EQ(idle.received(), "");
    EXPECT_EQ(connections.size(), 2u);
    connections.expire(at(10));
    EXPECT_EQ(idle.received(), encoded(incomplete));
    EXPECT_EQ(partial.received(), encoded(incomplete));
    EXPECT_EQ(connections.size(), 0u);
    EXPECT_EQ(connections.nextDeadline(), std::nullopt);
}

TEST_F(ConsoleConnectionsTest, ASlowClientIsServedWhileItsRequestComesInPieces) {
    const std::string whole = request({"click-label", "Quorvel \u2014 Active"});
    // Cut inside the length, at its end, and inside the words; the last piece just before the deadline.
    const std::vector<std::pair<std::size_t, double>> pieces{
        {1, 0}, {4, 2.5}, {11, 6}, {whole.size(), 9.999}};
    Client slow = connect(0);
    std::size_t sent = 0;
    for (const auto& [end, now] : pieces) {
        EXPECT_TRUE(requests.empty()) << "before byte " << sent;
        connections.expire(at(now));
        send(slow, std::string_view(whole).substr(sent, end - sent), now);
        sent = end;
    }
    ASSERT_EQ(requests[*slow.id], (std::vector<std::string>{"click-label", "Quorvel \u2014 Active"}));

    // The application's thirty seconds count from the request's arrival.
    connections.expire(at(39.9));
    EXPECT_EQ(slow.received(), "");
    connections.answer(*slow.id, ConsoleReply::ok({}), at(39.9));
    EXPECT_EQ(slow.received(), encoded(ConsoleReply::ok({})));
}

TEST_F(ConsoleConnectionsTest, ARequestLeftUnansweredFailsAndItsLateAnswerGoesNowhere) {
    Client asking = connect(0);
    send(asking, request({"screenshot"}), 1);
    EXPECT_TRUE(connections.watches().empty()); // nothing to wait for on its socket meanwhile
    EXPECT_EQ(connections.nextDeadline(), at(31));
    connections.expire(at(31));
    EXPECT_EQ(asking.received(),
              encoded(ConsoleReply::failed("The application did not answer within 30 seconds.")));
    connections.answer(*asking.id, ConsoleReply::ok("late"), at(32));
    EXPECT_EQ(asking.received(), "");
    EXPECT_EQ(connections.size(), 0u);
}

TEST_F(ConsoleConnectionsTest, AnAnswerTheClientDoesNotTakeIsDroppedAtItsDeadline) {
    Client reader = connect(0);
    send(reader, request({"screenshot"}), 0);
    // Far more than a socket buffer holds, so most of it waits for the client.
    connections.answer(*reader.id, ConsoleReply::ok({}, std::string(8 << 20, 'p')), at(5));
    ASSERT_EQ(connections.watches().size(), 1u);
    EXPECT_TRUE(connections.watches()[0].write);
    EXPECT_EQ(connections.nextDeadline(), at(15));
    connections.expire(at(15));
    EXPECT_EQ(connections.size(), 0u);
    const auto taken = reader.received();
    EXPECT_GT(taken.size(), 0u);
    EXPECT_LT(taken.size(), std::size_t(8 << 20));
    EXPECT_TRUE(reader.closedByConsole());
}

TEST_F(ConsoleConnectionsTest, RefusesWhatTheBytesAloneShowToBeWrong) {
    auto length = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    const ConsoleReply malformed =
        ConsoleReply::usage("The request is malformed: it must be UTF-8 words, each ended by a NUL.");
    struct Case {
        std::string name;
        std::string bytes;
        ConsoleReply reply;
    };
    const std::vector<Case> cases{
        // Refused from the length alone: the body is never waited for.
        {"over the limit", length(ConsoleProtocol::maxRequestBytes + 1),
         ConsoleReply::usage("The request is longer than 65536 bytes.")},
        {"empty", length(0), malformed},
        {"no closing NUL", length(4) + "ping", malformed},
        {"not UTF-8", length(3) + std::string("\xc0\xaf\0", 3), malformed},
    };
    for (const auto& c : cases) {
        Client client = connect(0);
        send(client, c.bytes, 0);
        EXPECT_EQ(client.received(), encoded(c.reply)) << c.name;
        EXPECT_TRUE(client.closedByConsole()) << c.name;
    }
    EXPECT_TRUE(requests.empty());

    // A client that gives up half way leaves nothing behind.
    Client gone = connect(0);
    gone.write(request({"lock"}).substr(0, 6));
    gone.socket.reset();
    connections.progress(*gone.id, at(0));
    EXPECT_EQ(connections.size(), 0u);
    EXPECT_TRUE(requests.empty());
}

TEST_F(ConsoleConnectionsTest, AtTheBoundTheOldestUnfinishedRequestGivesWay) {
    // Four connections at most: two wait for answers, two are still sending.
    std::vector<Client> clients;
    for (int i = 0; i < 4; ++i)
        clients.push_back(connect(i));
    for (int i : {1, 3})
        send(clients[std::size_t(i)], request({"lock"}), 4);
    EXPECT_TRUE(connections.canAdopt());

    Client fifth = connect(5);
    ASSERT_TRUE(fifth.id);
    EXPECT_EQ(clients[0].received(), encoded(incomplete)); // the oldest still sending
    EXPECT_TRUE(clients[0].closedByConsole());
    EXPECT_EQ(clients[2].received(), "");
    EXPECT_EQ(connections.size(), 4u);

    // With every one waiting for its answer, a newcomer has to wait outside.
    send(clients[2], request({"lock"}), 6);
    send(fifth, request({"lock"}), 6);
    EXPECT_FALSE(connections.canAdopt());
    Client sixth = connect(7);
    EXPECT_EQ(sixth.id, std::nullopt);
    EXPECT_TRUE(sixth.closedByConsole());
    EXPECT_EQ(requests.size(), 4u);
}

TEST_F(ConsoleConnectionsTest, ClosingTellsEveryUnansweredClientAndFinishesNoOne) {
    Client idle = connect(0);
    Client waiting = connect(0);
    send(waiting, request({"lock"}), 0);
    Client answered = connect(0);
    send(answered, request({"lock"}), 0);
    const std::string answer = encoded(ConsoleReply::ok({}, std::string(8 << 20, 'p')));
    connections.answer(*answered.id, ConsoleReply::ok({}, std::string(8 << 20, 'p')), at(1));

    const ConsoleReply quitting = ConsoleReply::failed("The application is quitting.");
    connections.closeAll(quitting);
    EXPECT_EQ(connections.size(), 0u);
    EXPECT_EQ(idle.received(), encoded(quitting));
    EXPECT_EQ(waiting.received(), encoded(quitting));
    // An answer under way is cut short, not replaced.
    const auto taken = answered.received();
    EXPECT_TRUE(taken.size() > ConsoleProtocol::replyHeaderBytes && taken.size() < answer.size());
    EXPECT_EQ(taken, answer.substr(0, taken.size()));
    EXPECT_TRUE(answered.closedByConsole());
}

} // namespace
