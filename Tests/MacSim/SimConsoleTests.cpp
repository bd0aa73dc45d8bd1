// The owner's console channel: a real socket and a real serving thread, with the main loop on
// virtual time pumped by the test while a client waits on another thread.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/ConsoleClient.hpp"
#include "MacSim/SimConsole.hpp"
#include "Tests/MacSim/ConsoleTestSupport.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

using namespace macsim;
namespace fs = std::filesystem;
using Status = ConsoleReply::Status;

class ConsoleChannel : public testing::Test {
protected:
    /// Runs the exchange on another thread and the main loop until its answer is in. Every exchange
    /// given here ends by a deadline of its own, so the wait for it is bounded too.
    ConsoleReply pumped(const std::function<ConsoleReply()>& exchange) {
        auto answer = std::async(std::launch::async, exchange);
        while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            loop->runUntilIdle();
        return answer.get();
    }
    /// Sends the words as the client does, and waits for the answer at most `limit` seconds.
    ConsoleReply ask(const std::vector<std::string>& words, const fs::path& stateFolder,
                     double limit = ConsoleClient::answerLimit) {
        return pumped([&] { return ConsoleClient::send(stateFolder, words, limit); });
    }
    ConsoleReply ask(const std::vector<std::string>& words, double limit = ConsoleClient::answerLimit) {
        return ask(words, box.stateFolder(), limit);
    }

    UniqueFile connected() {
        UniqueFile connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        EXPECT_EQ(ConsoleProtocol::connectTo(connection.get(), console->socketPath(),
                                             std::chrono::steady_clock::now() + simtest::patience),
                  0);
        return connection;
    }

    /// One raw request on a socket of the test's own; the reply as the client would read it.
    ConsoleReply askRaw(const std::string& bytes) {
        UniqueFile connection = connected();
        ConsoleProtocol::sendAll(connection.get(), bytes,
                                 std::chrono::steady_clock::now() + simtest::patience);
        return replyOn(connection.get());
    }

    /// The reply on a connection, as the client would read it.
    static ConsoleReply replyOn(int connection) {
        const auto deadline = std::chrono::steady_clock::now() + simtest::patience;
        std::string reply;
        if (ConsoleProtocol::receiveExactly(connection, ConsoleProtocol::replyHeaderBytes, reply, deadline) !=
            ConsoleProtocol::Transfer::done)
            return ConsoleReply::failed("no header");
        const auto header = ConsoleProtocol::decodeReplyHeader(reply);
        if (!header)
            return ConsoleReply::failed("bad header");
        reply.clear();
        ConsoleProtocol::receiveExactly(connection, header->textBytes + header->dataBytes, reply, deadline);
        return {header->status, reply.substr(0, header->textBytes), reply.substr(header->textBytes)};
    }

    simtest::TemporaryFolder folder;
    Sandbox box{folder.path};
    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    std::unique_ptr<SimConsole> console = std::make_unique<SimConsole>(box, loop);
};

std::string lengthPrefix(std::uint32_t length) {
    return {static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
            static_cast<char>(length)};
}

TEST_F(ConsoleChannel, AnswersEachCommandWithItsHandlersReplyOnTheMainLoop) {
    std::vector<std::vector<std::string>> heard;
    console->registerCommand("echo", [&](const std::vector<std::string>& arguments) {
        EXPECT_TRUE(loop->isMainThread());
        heard.push_back(arguments);
        std::string joined;
        for (const auto& word : arguments)
            joined += (joined.empty() ? "" : "|") + word;
        // Binary data comes back byte for byte: NUL, high bytes, a trailing line feed.
        return ConsoleReply::ok(joined, std::string("\x89PNG\0\xff\n", 7));
    });
    std::thread later;
    console->registerAsyncCommand("later", [&](const std::vector<std::string>&, ConsoleResponder respond) {
        later = std::thread([respond] { respond(ConsoleReply::ok("answered from elsewhere")); });
    });
    console->registerAsyncCommand("silent", [](const std::vector<std::string>&, ConsoleResponder) {});
    ASSERT_EQ(console->start(), std::nullopt);

    struct Case {
        std::vector<std::string> words;
        ConsoleReply reply;
    };
    const std::vector<Case> cases{
        {{"echo", "click-label", "Quit Quorvel \u201cnow\u201d", ""},
         ConsoleReply::ok("click-label|Quit Quorvel \u201cnow\u201d|", std::string("\x89PNG\0\xff\n", 7))},
        {{"later"}, ConsoleReply::ok("answered from elsewhere")},
        // A handler that lets its responder go without answering still ends the exchange.
        {{"silent"}, ConsoleReply::failed("The command gave no answer.")},
        // A command of the console that nothing registered, and one the console does not know.
        {{"lid", "close"}, ConsoleReply::failed("\"lid\" is not available on this simulated Mac.")},
        {{"fly"}, ConsoleReply::usage("Unknown command \"fly\".\n" + ConsoleProtocol::usage())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(c.words), c.reply) << c.words.front();
    later.join();
    EXPECT_EQ(heard,
              (std::vector<std::vector<std::string>>{{"click-label", "Quit Quorvel \u201cnow\u201d", ""}}));
    EXPECT_TRUE(ConsoleProtocol::usage().starts_with(
        "usage: mac screenshot FILE.png\n       mac click X Y [right|ctrl]\n"));
}

TEST_F(ConsoleChannel, RefusesRequestsThatAreTooLongOrMalformedAndStaysUp) {
    console->registerCommand("ping",
                             [](const std::vector<std::string>&) { return ConsoleReply::ok("pong"); });
    ASSERT_EQ(console->start(), std::nullopt);
    const std::size_t limit = ConsoleProtocol::maxRequestBytes;

    struct Case {
        std::string name;
        std::string bytes;
        std::string reply;
    };
    const std::vector<Case> cases{
        // Refused from the length alone; the rest is never read.
        {"over the limit", lengthPrefix(limit + 1) + std::string(1000, 'a'),
         "The request is longer than 65536 bytes."},
        {"no closing NUL", lengthPrefix(4) + "ping",
         "The request is malformed: it must be UTF-8 words, each ended by a NUL."},
        {"not UTF-8", lengthPrefix(6) + std::string("pi\xc3\x28g\0", 6),
         "The request is malformed: it must be UTF-8 words, each ended by a NUL."},
        {"overlong UTF-8", lengthPrefix(3) + std::string("\xc0\xaf\0", 3),
         "The request is malformed: it must be UTF-8 words, each ended by a NUL."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(askRaw(c.bytes), ConsoleReply::usage(c.reply)) << c.name;

    // The client refuses such words itself, and a request at the limit still goes through.
    EXPECT_EQ(ask({"ping", std::string(limit, 'a')}).status, Status::usage);
    EXPECT_EQ(ask({"ping", std::string("\xff")}).status, Status::usage);
    EXPECT_EQ(ask({"ping", std::string(limit - 6, 'a')}), ConsoleReply::ok("pong"));
}

// A client that stalls (crashed, stopped or slow) must not hold up the others: each good request is
// answered well within the time one stalled client may keep its connection.
TEST_F(ConsoleChannel, ClientsThatSendNothingOrSendSlowlyHoldUpNoOtherRequest) {
    console->registerCommand("ping", [](const std::vector<std::string>& arguments) {
        return ConsoleReply::ok(arguments.empty() ? "pong" : arguments.front());
    });
    ASSERT_EQ(console->start(), std::nullopt);

    // Sixteen clients that connect and send nothing, and one that stops inside its request's length.
    std::vector<UniqueFile> stalled;
    for (int i = 0; i < 16; ++i)
        stalled.push_back(connected());
    stalled.push_back(connected());
    ASSERT_EQ(::send(stalled.back().get(), "\0\0", 2, MSG_NOSIGNAL), 2);
    EXPECT_EQ(ask({"ping"}, ConsoleProtocol::limits.transfer / 2), ConsoleReply::ok("pong"));

    // One that sends its request in pieces, each taken by the console before the next goes.
    UniqueFile slow = connected();
    const std::string whole = ConsoleProtocol::encodeRequest({"ping", "slowly"}).value();
    std::size_t sent = 0;
    for (const std::size_t end : {std::size_t(1), std::size_t(4), std::size_t(7), whole.size()}) {
        ASSERT_EQ(::send(slow.get(), whole.data() + sent, end - sent, MSG_NOSIGNAL),
                  static_cast<ssize_t>(end - sent));
        sent = end;
        ASSERT_TRUE(simtest::eventually([&] {
            int unread = -1;
            return ::ioctl(slow.get(), SIOCOUTQ, &unread) == 0 && unread == 0;
        })) << "piece ending at "
            << end;
    }
    EXPECT_EQ(pumped([&] { return replyOn(slow.get()); }), ConsoleReply::ok("slowly"));
}

TEST_F(ConsoleChannel, ARequestWaitingForItsAnswerHoldsUpNoOther) {
    std::optional<ConsoleResponder> held;
    console->registerAsyncCommand("hold", [&](const std::vector<std::string>&, ConsoleResponder respond) {
        held = std::move(respond);
    });
    console->registerCommand("ping",
                             [](const std::vector<std::string>&) { return ConsoleReply::ok("pong"); });
    ASSERT_EQ(console->start(), std::nullopt);

    auto holding =
        std::async(std::launch::async, [&] { return ConsoleClient::send(box.stateFolder(), {"hold"}); });
    ASSERT_TRUE(simtest::eventually([&] {
        loop->runUntilIdle();
        return held.has_value();
    }));
    EXPECT_EQ(ask({"ping"}, ConsoleProtocol::limits.answer / 2), ConsoleReply::ok("pong"));
    (*held)(ConsoleReply::ok("released"));
    ASSERT_TRUE(simtest::readyWithin(holding));
    EXPECT_EQ(holding.get(), ConsoleReply::ok("released"));
}

/// Whether the console has read every byte sent on the connection.
bool takenByConsole(int connection) {
    return simtest::eventually([&] {
        int unread = -1;
        return ::ioctl(connection, SIOCOUTQ, &unread) == 0 && unread == 0;
    });
}

// Clients that ask for pictures and never read them: the main loop gets one request's work at a time,
// a cheap request goes before the pictures still waiting, and a client that has gone gets none.
TEST_F(ConsoleChannel, TheMainLoopHoldsOneRequestAtATimeCheapOnesFirst) {
    std::vector<std::string> performed;
    auto record = [&](const std::string& name, ConsoleReply reply) {
        // Nothing else of the console waits on the main loop while a request is in its hands.
        EXPECT_EQ(loop->pendingWorkCount(), 0u) << name;
        performed.push_back(name);
        return reply;
    };
    console->registerCommand("screenshot", [&](const std::vector<std::string>&) {
        return record("screenshot", ConsoleReply::ok({}, "\x89PNG"));
    });
    console->registerCommand("battery", [&](const std::vector<std::string>& arguments) {
        return record("battery", ConsoleReply::ok("Battery at " + arguments.at(0) + "%."));
    });
    ASSERT_EQ(console->start(), std::nullopt);

    const std::string picture = ConsoleProtocol::encodeRequest({"screenshot"}).value();
    std::vector<UniqueFile> greedy;
    for (int i = 0; i < 8; ++i) {
        greedy.push_back(connected());
        ASSERT_EQ(::send(greedy.back().get(), picture.data(), picture.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(picture.size()));
        ASSERT_TRUE(takenByConsole(greedy.back().get())) << i;
    }
    UniqueFile cheap = connected();
    const std::string battery = ConsoleProtocol::encodeRequest({"battery", "50"}).value();
    ASSERT_EQ(::send(cheap.get(), battery.data(), battery.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(battery.size()));
    ASSERT_TRUE(takenByConsole(cheap.get()));
    greedy[5].reset(); // gone before its turn
    EXPECT_EQ(loop->pendingWorkCount(), 1u);

    ASSERT_TRUE(simtest::eventually([&] {
        loop->runUntilIdle();
        return performed.size() == 8;
    })) << performed.size();
    EXPECT_EQ(performed, (std::vector<std::string>{"screenshot", "battery", "screenshot", "screenshot",
                                                   "screenshot", "screenshot", "screenshot", "screenshot"}));
    EXPECT_EQ(replyOn(cheap.get()), ConsoleReply::ok("Battery at 50%."));
    EXPECT_EQ(replyOn(greedy[7].get()), ConsoleReply::ok({}, "\x89PNG"));
}

// A picture is answered off the main loop (its encoding takes long): the next one waits for that
// answer, so pictures cannot pile up, while cheap requests go on.
TEST_F(ConsoleChannel, PicturesAreTakenOneAtATimeWhileCheapRequestsPass) {
    std::vector<std::string> performed;
    std::vector<ConsoleResponder> encoding;
    console->registerAsyncCommand("screenshot",
                                  [&](const std::vector<std::string>&, ConsoleResponder respond) {
                                      performed.push_back("screenshot");
                                      encoding.push_back(std::move(respond));
                                  });
    console->registerCommand("lock", [&](const std::vector<std::string>&) {
        performed.push_back("lock");
        return ConsoleReply::ok("The screen is locked.");
    });
    ASSERT_EQ(console->start(), std::nullopt);
    std::vector<UniqueFile> clients;
    for (const auto& words :
         std::vector<std::vector<std::string>>{{"screenshot"}, {"screenshot"}, {"lock"}}) {
        clients.push_back(connected());
        const std::string bytes = ConsoleProtocol::encodeRequest(words).value();
        ASSERT_EQ(::send(clients.back().get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
        ASSERT_TRUE(takenByConsole(clients.back().get()));
    }
    auto pumpFor = [&](std::size_t count, std::chrono::milliseconds limit = simtest::patience) {
        return simtest::eventually(
            [&] {
                loop->runUntilIdle();
                return performed.size() >= count;
            },
            limit);
    };
    ASSERT_TRUE(pumpFor(2));
    EXPECT_EQ(replyOn(clients[2].get()), ConsoleReply::ok("The screen is locked."));
    // A while longer: the second picture is not handed out while the first is unanswered.
    EXPECT_FALSE(pumpFor(3, std::chrono::milliseconds(300)));
    EXPECT_EQ(performed, (std::vector<std::string>{"screenshot", "lock"}));

    encoding.at(0)(ConsoleReply::ok({}, "\x89PNG one"));
    ASSERT_TRUE(pumpFor(3));
    encoding.at(1)(ConsoleReply::ok({}, "\x89PNG two"));
    EXPECT_EQ(replyOn(clients[0].get()), ConsoleReply::ok({}, "\x89PNG one"));
    EXPECT_EQ(replyOn(clients[1].get()), ConsoleReply::ok({}, "\x89PNG two"));
}

// A console that takes no connection: a listener nobody accepts on, with its queue full.
TEST_F(ConsoleChannel, TheClientGivesUpConnectingAtItsDeadlineAndGoesInWhenThereIsRoom) {
    fs::create_directories(box.stateFolder());
    // The test takes connections without waiting for one: once the client's own is taken, none comes.
    UniqueFile listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ASSERT_EQ(ConsoleProtocol::bindTo(listener.get(), console->socketPath()), 0);
    ASSERT_EQ(::listen(listener.get(), 0), 0);
    std::vector<UniqueFile> queued;
    while (queued.size() < 64) {
        UniqueFile filler(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (ConsoleProtocol::connectTo(filler.get(), console->socketPath()) != 0)
            break;
        queued.push_back(std::move(filler));
    }
    ASSERT_LT(queued.size(), 64u);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(
        ConsoleClient::send(box.stateFolder(), {"lock"}, 1.5),
        ConsoleReply::failed("The application's console did not take the connection within 1.5 seconds: "
                             "it is busy."));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took.count(), 1.4);
    EXPECT_LT(took.count(), 20); // generous: a busy machine

    // Only a blocking socket is woken when there is room: a non-blocking one is refused at once rather
    // than tried again and again until its deadline.
    UniqueFile eager(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const auto tried = std::chrono::steady_clock::now();
    EXPECT_EQ(ConsoleProtocol::connectTo(eager.get(), console->socketPath(), tried + simtest::patience),
              EINVAL);
    EXPECT_LT(std::chrono::steady_clock::now() - tried, std::chrono::seconds(10));

    // Room in the queue lets a waiting client in long before its deadline; here nobody answers it.
    auto waiting =
        std::async(std::launch::async, [&] { return ConsoleClient::send(box.stateFolder(), {"lock"}, 30); });
    const auto again = std::chrono::steady_clock::now();
    while (!simtest::readyWithin(waiting, std::chrono::milliseconds(10))) {
        UniqueFile taken(::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        ASSERT_LT(std::chrono::steady_clock::now() - again, simtest::patience);
    }
    EXPECT_EQ(waiting.get(), ConsoleReply::failed("The application ended the exchange without an answer."));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(),
              ConsoleProtocol::limits.transfer);
}

/// Seconds of processor time the process has used.
double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// Makes every wait of the console's serving loops fail while `during` runs: poll refuses to watch more
/// descriptors than the process may have open, and the limit goes down to one. A byte on `client` (a
/// connection the console has taken) wakes the loop. Nothing done meanwhile may open a descriptor (a
/// failed check would), so the results are checked after; false when the limit could not be set or
/// restored, or the byte not sent.
bool whilePollFails(int client, const std::function<void()>& during) {
    rlimit was{};
    if (::getrlimit(RLIMIT_NOFILE, &was) != 0)
        return false;
    rlimit one = was;
    one.rlim_cur = 1;
    if (::setrlimit(RLIMIT_NOFILE, &one) != 0)
        return false;
    const bool sent = ::send(client, "\0", 1, MSG_NOSIGNAL) == 1;
    during();
    return ::setrlimit(RLIMIT_NOFILE, &was) == 0 && sent;
}

// A serving loop that stops on an error tells its clients, rests and is followed by a new one on the
// same socket: the console stays the machine's, and clients are answered again. The log hears of the
// first stop of a run and of the recovery, once each; the rests grow while the failure stays.
TEST_F(ConsoleChannel, AServingLoopThatStopsOnAnErrorRestsAndServesAgain) {
    console = std::make_unique<SimConsole>(box, loop, ConsoleLimits{.rest = 0.05});
    std::mutex lock;
    std::vector<std::string> told;
    auto tell = [&](const std::string& text) {
        std::lock_guard guard(lock);
        told.push_back(text);
    };
    auto toldCount = [&] {
        std::lock_guard guard(lock);
        return told.size();
    };
    console->onError = tell;
    console->onRecovery = tell;
    console->registerCommand("ping",
                             [](const std::vector<std::string>&) { return ConsoleReply::ok("pong"); });
    ASSERT_EQ(console->start(), std::nullopt);
    const std::string stopped =
        "The owner's console stopped serving: poll failed: Invalid argument. It serves "
        "again in 0.05 seconds. (Further cases are not logged until it works again.)";
    const std::string recovered = "The owner's console serves again.";

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        UniqueFile client = connected();
        ASSERT_EQ(::send(client.get(), "\0", 1, MSG_NOSIGNAL), 1);
        ASSERT_TRUE(takenByConsole(client.get()));
        // Loops stop at 0, 0.05, 0.15, 0.35 and 0.75 s, each rest twice the one before.
        const double seconds = 0.9;
        bool stoppedInTime = false;
        double busy = 0;
        ASSERT_TRUE(whilePollFails(client.get(), [&] {
            stoppedInTime = simtest::eventually([&] { return toldCount() == std::size_t(2 * run - 1); });
            const double before = processorSeconds();
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            busy = processorSeconds() - before;
        }));
        ASSERT_TRUE(stoppedInTime);
        // Rests, not a loop failing as fast as it can: such a loop took 0.4 s here, resting ones 0.001 s.
        EXPECT_LT(busy, seconds / 10);
        EXPECT_EQ(replyOn(client.get()), ConsoleReply::failed("The console stopped on an error."));

        EXPECT_TRUE(console->isServing());
        EXPECT_TRUE(fs::exists(console->socketPath()));
        SimConsole second(box, loop);
        EXPECT_EQ(second.start(), "Another process serves the console of this simulated Mac.");
        EXPECT_EQ(ask({"ping"}), ConsoleReply::ok("pong"));
        std::lock_guard guard(lock);
        EXPECT_EQ(told.size(), std::size_t(2 * run));
        EXPECT_EQ(told.at(2 * run - 2), stopped);
        EXPECT_EQ(told.at(2 * run - 1), recovered);
    }
    console->stop();
    EXPECT_FALSE(console->isServing());
    EXPECT_FALSE(fs::exists(console->socketPath()));
}

// Quitting does not wait for a rest to end.
TEST_F(ConsoleChannel, StoppingEndsTheRestAfterAnErrorAtOnce) {
    console = std::make_unique<SimConsole>(box, loop, ConsoleLimits{.rest = 60});
    std::atomic<bool> told = false;
    console->onError = [&](const std::string&) { told = true; };
    ASSERT_EQ(console->start(), std::nullopt);
    UniqueFile client = connected();
    ASSERT_EQ(::send(client.get(), "\0", 1, MSG_NOSIGNAL), 1);
    ASSERT_TRUE(takenByConsole(client.get()));
    bool toldInTime = false;
    ASSERT_TRUE(
        whilePollFails(client.get(), [&] { toldInTime = simtest::eventually([&] { return told.load(); }); }));
    ASSERT_TRUE(toldInTime);

    const auto stopping = std::chrono::steady_clock::now();
    console->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(10));
    EXPECT_FALSE(console->isServing());
    EXPECT_FALSE(fs::exists(console->socketPath()));
    EXPECT_EQ(ConsoleClient::send(box.stateFolder(), {"ping"}).status, Status::unreachable);
}

// A failure that stays costs next to nothing, and once it is over the console is soon back.
TEST(SimConsole, RestsAfterErrorsDoubleWithEachStopOfARunUpToAMinute) {
    struct Case {
        /// The limits' rest.
        double first;
        /// The rest after each stop of a run.
        std::vector<double> seconds;
    };
    const std::vector<Case> cases{
        {1, {1, 2, 4, 8, 16, 32, 60, 60}}, // 64 s would be past a minute
        {0.25, {0.25, 0.5, 1, 2, 4, 8, 16, 32, 60, 60}},
    };
    for (const auto& c : cases) {
        const ConsoleLimits limits{.rest = c.first};
        SimConsole::ErrorRests rests;
        std::vector<double> seconds;
        for (std::size_t stop = 0; stop < c.seconds.size(); ++stop)
            seconds.push_back(rests.afterStop(limits));
        EXPECT_EQ(seconds, c.seconds) << c.first;
        // A loop that takes a request whole ends the run: the next stop rests as the first did.
        EXPECT_TRUE(rests.worked());
        EXPECT_FALSE(rests.worked());
        EXPECT_EQ(rests.afterStop(limits), c.first);
    }
    // However long the failure stays.
    SimConsole::ErrorRests lasting{.stops = 1000};
    EXPECT_EQ(lasting.afterStop(ConsoleLimits{}), 60);
}

TEST_F(ConsoleChannel, ServesOneMachineFromOneProcessReplacingOnlyAStaleSocket) {
    console->registerCommand("ping",
                             [](const std::vector<std::string>&) { return ConsoleReply::ok("first"); });
    // A socket left behind by a process that ended: nobody accepts on it any more.
    fs::create_directories(box.stateFolder());
    {
        UniqueFile stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        ASSERT_EQ(ConsoleProtocol::bindTo(stale.get(), console->socketPath()), 0);
    }
    EXPECT_EQ(ask({"ping"}).status, Status::unreachable);

    ASSERT_EQ(console->start(), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(console->socketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ask({"ping"}), ConsoleReply::ok("first"));

    // A second console of the same machine leaves the live one alone, and may serve once it is gone.
    SimConsole second(box, loop);
    second.registerCommand("ping",
                           [](const std::vector<std::string>&) { return ConsoleReply::ok("second"); });
    EXPECT_EQ(second.start(), "Another process serves the console of this simulated Mac.");
    EXPECT_FALSE(second.isServing());
    EXPECT_EQ(ask({"ping"}), ConsoleReply::ok("first"));
    console.reset();
    EXPECT_EQ(second.start(), std::nullopt);
    EXPECT_EQ(ask({"ping"}), ConsoleReply::ok("second"));
}

TEST_F(ConsoleChannel, StopsWhileAnAnswerIsPendingAndRemovesItsSocket) {
    console->registerCommand("ping",
                             [](const std::vector<std::string>&) { return ConsoleReply::ok("pong"); });
    ASSERT_EQ(console->start(), std::nullopt);
    const auto socket = console->socketPath();
    // The main loop is never run, so the request waits for its answer until the console stops.
    auto waiting =
        std::async(std::launch::async, [&] { return ConsoleClient::send(box.stateFolder(), {"ping"}); });
    ASSERT_TRUE(simtest::eventually([&] { return loop->pendingWorkCount() == 1; }));
    console->stop();
    ASSERT_TRUE(simtest::readyWithin(waiting));
    EXPECT_EQ(waiting.get(), ConsoleReply::failed("The application is quitting."));
    EXPECT_FALSE(console->isServing());
    EXPECT_FALSE(fs::exists(socket));
    console->stop();      // harmless
    loop->runUntilIdle(); // the request's work still runs; its answer goes nowhere

    const auto gone = ConsoleClient::send(box.stateFolder(), {"ping"});
    EXPECT_EQ(gone.status, Status::unreachable);
    EXPECT_EQ(gone.text, "No application is running on the simulated Mac in " + folder.path.string() + ".");
}

// Quitting through the console: the command's answer is given just before the console stops, and
// still reaches its client.
TEST_F(ConsoleChannel, AnAnswerGivenJustBeforeStoppingStillReachesItsClient) {
    console->registerAsyncCommand("quit", [&](const std::vector<std::string>&, ConsoleResponder respond) {
        respond(ConsoleReply::ok("Bye."));
        console->stop();
    });
    ASSERT_EQ(console->start(), std::nullopt);
    EXPECT_EQ(ask({"quit"}), ConsoleReply::ok("Bye."));
    EXPECT_FALSE(console->isServing());
}

TEST_F(ConsoleChannel, TheClientSavesAScreenshotWhereItsCallerNamedIt) {
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    std::function<void()> whileTaking; // what happens to the target while the picture is taken
    console->registerCommand("screenshot", [&](const std::vector<std::string>& arguments) {
        EXPECT_TRUE(arguments.empty()); // the file's name stays with the client
        if (whileTaking)
            whileTaking();
        return ConsoleReply::ok("2880 \u00d7 1800 pixels", png);
    });
    ASSERT_EQ(console->start(), std::nullopt);
    const fs::path caller = folder.path / "caller";
    fs::create_directories(caller / "shots");

    /// Runs the client in the caller's folder while the main loop answers; its status and output.
    auto client = [&](const std::string& file) {
        const fs::path output = folder.path / "client.txt";
        const pid_t child = ::fork();
        if (child == 0) {
            const int log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            if (::chdir(caller.c_str()) != 0)
                ::_exit(99);
            ::execl(MACSIM_CONSOLE, MACSIM_CONSOLE, folder.path.c_str(), "screenshot", file.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(98);
        }
        const auto status = simtest::reaped(child, simtest::patience, [&] { loop->runUntilIdle(); });
        return std::pair(status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, simtest::readFile(output));
    };

    EXPECT_EQ(client("shots/menu.png"),
              std::pair(0, std::string("2880 \u00d7 1800 pixels\nSaved shots/menu.png.\n")));
    EXPECT_EQ(simtest::readFile(caller / "shots/menu.png"), png);
    // A folder is no file name; a missing folder cannot take the file. Nothing is left behind.
    EXPECT_EQ(client("shots").first, 2);
    const auto missing = client("nowhere/menu.png");
    EXPECT_EQ(missing.first, 1);
    EXPECT_EQ(missing.second, "mac: Could not write nowhere/menu.png: No such file or directory.\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(caller / "shots"), fs::directory_iterator()), 1);

    // Only a new name or a regular file takes the picture. Anything else at the name is refused and
    // left as it was: a link too, which a rename would replace rather than follow.
    const fs::path special = caller / "special";
    fs::create_directories(special);
    simtest::writeFile(special / "mine.png", "mine");
    ASSERT_EQ(::mkfifo((special / "pipe.png").c_str(), 0644), 0);
    fs::create_symlink("mine.png", special / "link.png");
    fs::create_symlink("nowhere.png", special / "dangling.png");
    UniqueFile listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (special / "socket.png").string();
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    struct Case {
        std::string name;
        std::string kind;
    };
    std::vector<Case> cases{{"pipe.png", "a named pipe"},
                            {"link.png", "a symbolic link"},
                            {"dangling.png", "a symbolic link"},
                            {"socket.png", "a socket"}};
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod((special / "null.png").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        cases.push_back({"null.png", "a device"});
    }
    auto identity = [](const fs::path& path) {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return std::tuple(info.st_ino, info.st_mode, info.st_size);
    };
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(special))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();
    const std::string refusal = "; a screenshot goes only to a new file or over a regular one.\n";
    for (const auto& c : cases) {
        const auto was = identity(special / c.name);
        EXPECT_EQ(client("special/" + c.name),
                  std::pair(1, "mac: special/" + c.name + " is " + c.kind + refusal));
        EXPECT_EQ(identity(special / c.name), was) << c.name;
        // The same when it comes into being while the picture is taken.
        const fs::path fresh = special / ("fresh-" + c.name);
        whileTaking = [&] { fs::rename(special / c.name, fresh); };
        const auto late = client("special/fresh-" + c.name);
        whileTaking = nullptr;
        EXPECT_EQ(late, std::pair(1, "mac: special/fresh-" + c.name + " is " + c.kind + refusal));
        EXPECT_EQ(identity(fresh), was) << c.name;
        fs::rename(fresh, special / c.name);
    }
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(simtest::readFile(special / "mine.png"), "mine");

    // A regular file is written over.
    EXPECT_EQ(client("special/mine.png").first, 0);
    EXPECT_EQ(simtest::readFile(special / "mine.png"), png);
}

/// A folder that another user can pass through and run programs from, whatever the temporary folder of
/// this user is (TMPDIR may name a private one, and the build may lie in one): under /tmp, open to all.
class OpenFolder {
public:
    OpenFolder() {
        std::string pattern = "/tmp/quorvel-open-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
            fs::permissions(path, fs::perms::all, fs::perm_options::replace);
        }
    }
    ~OpenFolder() {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    fs::path path;
};

TEST_F(ConsoleChannel, AnswersNoProcessOfAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    OpenFolder open;
    ASSERT_FALSE(open.path.empty());
    // The machine and the client where the stranger can reach them.
    const fs::path machine = open.path / "machine";
    Sandbox strangersBox(machine);
    SimConsole reachable(strangersBox, loop);
    reachable.registerCommand("lock",
                              [](const std::vector<std::string>&) { return ConsoleReply::ok("locked"); });
    ASSERT_EQ(reachable.start(), std::nullopt);
    // Opened up on purpose, so only the peer check stands between the stranger and the machine.
    for (const auto& path : {machine, strangersBox.stateFolder()})
        fs::permissions(path, fs::perms::all, fs::perm_options::replace);
    fs::permissions(reachable.socketPath(), fs::perms::all, fs::perm_options::replace);
    const fs::path client = open.path / "macsim-console";
    fs::copy_file(MACSIM_CONSOLE, client);

    const fs::path output = open.path / "stranger.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(file, STDERR_FILENO);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
        ::execl(client.c_str(), client.c_str(), machine.c_str(), "lock", static_cast<char*>(nullptr));
        ::_exit(98);
    }
    const auto status = simtest::reaped(child);
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(simtest::readFile(output), "mac: The console of this simulated Mac answers only its owner.\n");
    EXPECT_EQ(loop->pendingWorkCount(), 0u); // nothing reached the main loop
}

TEST_F(ConsoleChannel, ReachesASocketWhosePathIsLongerThanASocketAddressHolds) {
    const fs::path deep = folder.path / std::string(60, 'd') / std::string(60, 'e');
    Sandbox longBox(deep);
    SimConsole far(longBox, loop);
    far.registerCommand("ping", [](const std::vector<std::string>&) { return ConsoleReply::ok("pong"); });
    ASSERT_GT(far.socketPath().string().size(), sizeof(sockaddr_un::sun_path));
    ASSERT_EQ(far.start(), std::nullopt);
    EXPECT_TRUE(fs::exists(far.socketPath()));
    EXPECT_EQ(ask({"ping"}, longBox.stateFolder()), ConsoleReply::ok("pong"));
}

} // namespace
