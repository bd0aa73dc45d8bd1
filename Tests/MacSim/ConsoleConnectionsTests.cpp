// The console's connections on pinned time: each client's bytes are moved as they come, over socket
// pairs, and each connection keeps its own deadlines.

#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "MacSim/ConsoleConnections.hpp"
#include "Tests/MacSim/ConsoleTestSupport.hpp"
#include "Tests/Support/Patience.hpp"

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

/// Both ends of a socket pair made by a process of another user (nobody), so that the peer check sees a
/// stranger on either; none without root, which the switch of user needs.
std::optional<std::pair<UniqueFile, UniqueFile>> strangersPair() {
    if (::geteuid() != 0)
        return std::nullopt;
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return std::nullopt;
    UniqueFile ours(channel[0]), theirs(channel[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        int pair[2];
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            ::_exit(99);
        char byte = 0;
        iovec data{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof pair)] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&message);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof pair);
        std::memcpy(CMSG_DATA(rights), pair, sizeof pair);
        ::_exit(::sendmsg(theirs.get(), &message, 0) == 1 ? 0 : 98);
    }
    // The child's end is the only one left: a child that ends without sending closes the channel.
    theirs.reset();
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    pollfd arrival{ours.get(), POLLIN, 0};
    const auto waitFor = std::chrono::duration_cast<std::chrono::milliseconds>(testsupport::patience).count();
    const bool received = child > 0 && ::poll(&arrival, 1, static_cast<int>(waitFor)) == 1 &&
                          ::recvmsg(ours.get(), &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT) == 1;
    if (child > 0)
        testsupport::reaped(child);
    const cmsghdr* rights = CMSG_FIRSTHDR(&message);
    if (!received || !rights || rights->cmsg_type != SCM_RIGHTS ||
        rights->cmsg_len != CMSG_LEN(2 * sizeof(int)))
        return std::nullopt;
    int pair[2];
    std::memcpy(pair, CMSG_DATA(rights), sizeof pair);
    return std::pair(UniqueFile(pair[0]), UniqueFile(pair[1]));
}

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

    /// Sends bytes and lets the console read them; a whole request waits for its turn.
    void queue(const Client& client, std::string_view bytes, double now) {
        client.write(bytes);
        connections.progress(*client.id, at(now));
    }
    /// A client that connects and sends a whole request, which then waits for its turn.
    Client asking(const std::vector<std::string>& words, double now) {
        Client client = connect(now);
        queue(client, request(words), now);
        return client;
    }
    /// Sends bytes as `queue` does, and the application takes every request waiting, into `requests`.
    void send(const Client& client, std::string_view bytes, double now) {
        queue(client, bytes, now);
        while (auto request = connections.next())
            requests[request->id] = request->words;
    }

    static std::string request(const std::vector<std::string>& words) {
        return ConsoleProtocol::encodeRequest(words).value();
    }
    static std::string encoded(const ConsoleReply& reply) { return ConsoleProtocol::encodeReply(reply); }

    ConsoleConnections connections{{.transfer = 10, .answer = 30, .connections = 4}};
    /// What the application was handed, by connection.
    std::map<Id, std::vector<std::string>> requests;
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
    // Meanwhile only a hang-up matters on its socket.
    const auto watched = connections.watches();
    ASSERT_EQ(watched.size(), 1u);
    EXPECT_EQ(watched[0].id, *asking.id);
    EXPECT_FALSE(watched[0].read || watched[0].write);
    EXPECT_EQ(connections.nextDeadline(), at(31));
    connections.expire(at(31));
    EXPECT_EQ(asking.received(),
              encoded(ConsoleReply::failed("The application did not answer within 30 seconds.")));
    connections.answer(*asking.id, ConsoleReply::ok("late"), at(32));
    EXPECT_EQ(asking.received(), "");
    EXPECT_EQ(connections.size(), 0u);
}

// A limit is written as it is, to the millisecond, as the client writes its own.
TEST_F(ConsoleConnectionsTest, TheAnswerLimitIsWrittenAsItIs) {
    const std::vector<std::pair<double, std::string>> cases{
        {30, "30 seconds"}, {2.5, "2.5 seconds"}, {1, "1 second"}, {0.125, "0.125 seconds"}};
    for (const auto& [limit, written] : cases) {
        ConsoleConnections limited({.transfer = 10, .answer = limit, .connections = 4});
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        const Client client{UniqueFile(ends[0]), limited.adopt(UniqueFile(ends[1]), at(0))};
        ASSERT_TRUE(client.id);
        client.write(request({"lock"}));
        limited.progress(*client.id, at(0));
        ASSERT_TRUE(limited.next());
        limited.expire(at(limit));
        EXPECT_EQ(client.received(),
                  encoded(ConsoleReply::failed("The application did not answer within " + written + ".")));
    }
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

TEST_F(ConsoleConnectionsTest, AStrangerIsRefusedBeforeAnyoneGivesWayAndTakesNoPlace) {
    auto stranger = strangersPair();
    if (!stranger)
        GTEST_SKIP() << "making a stranger's socket needs root";
    // Every place is taken by an owner's client that has not sent its request yet: each could give way.
    std::vector<Client> owners;
    for (int i = 0; i < 4; ++i)
        owners.push_back(connect(0));
    ASSERT_TRUE(connections.canAdopt());

    EXPECT_EQ(connections.adopt(std::move(stranger->first), at(1)), std::nullopt);
    const Client refused{std::move(stranger->second), std::nullopt};
    EXPECT_EQ(refused.received(),
              encoded(ConsoleReply::failed("The console of this simulated Mac answers only its owner.")));
    EXPECT_TRUE(refused.closedByConsole());
    EXPECT_EQ(connections.size(), 4u);
    for (const Client& owner : owners) {
        EXPECT_EQ(owner.received(), "");
        EXPECT_FALSE(owner.closedByConsole());
    }
    // An owner's newcomer still makes the oldest of them give way.
    Client fifth = connect(2);
    EXPECT_TRUE(fifth.id);
    EXPECT_EQ(owners[0].received(), encoded(incomplete));
}

TEST_F(ConsoleConnectionsTest, CheapRequestsGoBeforeCostlyOnesAndEachKindInItsOrder) {
    const std::vector<std::vector<std::string>> asked{
        {"screenshot"}, {"battery", "50"}, {"screenshot"}, {"labels"}};
    std::vector<Client> clients;
    for (std::size_t i = 0; i < asked.size(); ++i)
        clients.push_back(asking(asked[i], double(i)));
    std::vector<Id> order;
    while (auto next = connections.next()) {
        order.push_back(next->id);
        EXPECT_EQ(next->words, asked[next->id - *clients[0].id]);
    }
    const auto id = [&](std::size_t i) { return *clients[i].id; };
    EXPECT_EQ(order, (std::vector<Id>{id(1), id(3), id(0), id(2)}));

    // Waiting for its turn counts against the application's thirty seconds from the request's arrival.
    connections.answer(id(1), ConsoleReply::ok("Battery at 50%."), at(5));
    Client late = asking({"screenshot"}, 10);
    connections.expire(at(40));
    EXPECT_EQ(late.received(),
              encoded(ConsoleReply::failed("The application did not answer within 30 seconds.")));
    EXPECT_EQ(connections.next(), std::nullopt);
}

TEST_F(ConsoleConnectionsTest, ARequestWhoseClientHasGoneIsNeverHandedOut) {
    Client first = asking({"screenshot"}, 0);
    Client second = asking({"screenshot"}, 0);
    Client cheap = asking({"lock"}, 0);
    // Gone before their turn, and nobody looked at their sockets since: the turn finds out.
    first.socket.reset();
    cheap.socket.reset();
    const auto next = connections.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, *second.id);
    EXPECT_EQ(connections.next(), std::nullopt);
    EXPECT_EQ(connections.size(), 1u);

    // A hang-up seen while it waits lets it go at once, as does one while the application works on it.
    Client waiting = asking({"labels"}, 1);
    waiting.socket.reset();
    connections.progress(*waiting.id, at(1));
    second.socket.reset();
    connections.progress(*second.id, at(1));
    EXPECT_EQ(connections.size(), 0u);
    EXPECT_EQ(connections.next(), std::nullopt);
}

TEST_F(ConsoleConnectionsTest, AtTheBoundWhatTheApplicationIsNotWorkingOnGivesWay) {
    // Four places: one request in the application's hands, one answer its client does not take, one
    // picture and one cheap request waiting for their turn.
    Client handed = connect(0);
    send(handed, request({"labels"}), 0);
    Client slow = connect(0);
    send(slow, request({"screenshot"}), 0);
    connections.answer(*slow.id, ConsoleReply::ok({}, std::string(8 << 20, 'p')), at(0));
    Client picture = asking({"screenshot"}, 1);
    Client cheap = asking({"lock"}, 2);
    const ConsoleReply crowded =
        ConsoleReply::failed("The console is crowded: this request gave way to a newer one.");

    // First the answer offered longest: it is cut short.
    Client first = connect(3);
    ASSERT_TRUE(first.id);
    EXPECT_LT(slow.received().size(), std::size_t(8 << 20));
    EXPECT_TRUE(slow.closedByConsole());
    EXPECT_EQ(picture.received(), "");
    queue(first, request({"lock"}), 3);
    // Then a picture waiting, before older cheap requests; then the newest cheap request.
    Client second = connect(4);
    EXPECT_EQ(picture.received(), encoded(crowded));
    queue(second, request({"lock"}), 4);
    Client third = connect(5);
    EXPECT_EQ(second.received(), encoded(crowded));
    EXPECT_EQ(cheap.received(), "");
    EXPECT_EQ(first.received(), "");
    queue(third, request({"lock"}), 5);
    std::vector<Id> order;
    while (auto next = connections.next())
        order.push_back(next->id);
    EXPECT_EQ(order, (std::vector<Id>{*cheap.id, *first.id, *third.id}));

    // With every one in the application's hands, a newcomer has to wait outside.
    EXPECT_FALSE(connections.canAdopt());
    EXPECT_EQ(connect(6).id, std::nullopt);
    EXPECT_EQ(handed.received(), "");
    EXPECT_EQ(connections.size(), 4u);
}

} // namespace
