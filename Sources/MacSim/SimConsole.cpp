#include "MacSim/SimConsole.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace macsim {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string reason(int error) {
    return std::string(std::strerror(error)) + ".";
}

/// Milliseconds until the time point for poll, rounded up so a deadline is never woken for early;
/// -1 waits without end.
int millisecondsUntil(std::optional<Clock::time_point> until, Clock::time_point now) {
    if (!until)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

} // namespace

// MARK: - Responder

struct ConsoleResponder::State {
    std::mutex lock;
    Deliver deliver;

    ~State() {
        if (deliver)
            deliver(ConsoleReply::failed("The command gave no answer."));
    }
};

ConsoleResponder::ConsoleResponder(Deliver deliver) : state(std::make_shared<State>()) {
    state->deliver = std::move(deliver);
}

void ConsoleResponder::operator()(ConsoleReply reply) const {
    if (!state)
        return;
    Deliver deliver;
    {
        std::lock_guard guard(state->lock);
        deliver = std::exchange(state->deliver, nullptr);
    }
    if (deliver)
        deliver(std::move(reply));
}

// MARK: - Registry

struct SimConsole::Registry {
    mutable std::mutex lock;
    std::map<std::string, AsyncHandler> handlers;

    void perform(const std::vector<std::string>& words, ConsoleResponder respond) const {
        if (words.empty()) {
            respond(ConsoleReply::usage(ConsoleProtocol::usage()));
            return;
        }
        AsyncHandler handler;
        {
            std::lock_guard guard(lock);
            if (const auto found = handlers.find(words.front()); found != handlers.end())
                handler = found->second;
        }
        if (handler) {
            // Handlers see only arguments their command takes: the table that the client reads too.
            std::vector<std::string> arguments(words.begin() + 1, words.end());
            if (auto wrong = ConsoleProtocol::checkArguments(words.front(), arguments))
                respond(std::move(*wrong));
            else
                handler(std::move(arguments), std::move(respond));
        } else if (ConsoleProtocol::knows(words.front())) {
            respond(
                ConsoleReply::failed("\"" + words.front() + "\" is not available on this simulated Mac."));
        } else {
            respond(ConsoleReply::usage("Unknown command \"" + words.front() + "\".\n" +
                                        ConsoleProtocol::usage()));
        }
    }
};

struct SimConsole::Inbox {
    std::mutex lock;
    /// Told of the stop, for a serving thread that rests.
    std::condition_variable stopped;
    std::vector<std::pair<ConsoleConnections::Id, ConsoleReply>> answers;
    /// The main loop has done the request's work it was given.
    bool turnOver = false;
    bool stopping = false;
    /// Readable while there is news.
    UniqueFile wake;

    void deliver(ConsoleConnections::Id id, ConsoleReply reply) {
        std::lock_guard guard(lock);
        answers.emplace_back(id, std::move(reply));
        signal();
    }
    void endTurn() {
        std::lock_guard guard(lock);
        turnOver = true;
        signal();
    }
    void stop() {
        std::lock_guard guard(lock);
        stopping = true;
        signal();
        stopped.notify_all();
    }
    void signal() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake.get(), &one, sizeof one);
    }
};

/// The main loop's turn with one request: over when the loop comes round after its work, or when the
/// work goes unrun (a loop that has stopped drops it).
struct SimConsole::Turn {
    std::weak_ptr<Inbox> inbox;
    std::atomic<bool> over = false;

    explicit Turn(std::weak_ptr<Inbox> inbox) : inbox(std::move(inbox)) {}
    ~Turn() { end(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    void end() {
        if (over.exchange(true))
            return;
        if (const auto live = inbox.lock())
            live->endTurn();
    }
};

// MARK: - Console

SimConsole::SimConsole(Sandbox sandbox, std::shared_ptr<dispatch::RunLoop> mainLoop, ConsoleLimits limits)
    : box(std::move(sandbox)), mainLoop(std::move(mainLoop)), limits(limits),
      registry(std::make_shared<Registry>()) {}

SimConsole::~SimConsole() {
    stop();
}

std::optional<std::string> SimConsole::start() {
    if (isServing())
        return std::nullopt;
    const auto folder = box.stateFolder();
    std::error_code ignored;
    fs::create_directories(folder, ignored);

    UniqueFile lock(::open((folder / ConsoleProtocol::lockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock)
        return "The console's lock cannot be opened: " + reason(errno);
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? std::string("Another process serves the console of this simulated Mac.")
                                    : "The console's lock cannot be taken: " + reason(errno);

    // The lock was free, so a socket left here belongs to a process that has ended.
    const auto path = socketPath();
    fs::remove(path, ignored);
    // Made under a name of its own and closed to other users before it takes the console's name.
    const auto fresh = folder / ("console." + std::to_string(::getpid()) + ".new");
    fs::remove(fresh, ignored);
    UniqueFile socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    int error = socket ? ConsoleProtocol::bindTo(socket.get(), fresh) : errno;
    if (error == 0 && (::chmod(fresh.c_str(), 0600) != 0 || ::listen(socket.get(), limits.backlog) != 0 ||
                       ::rename(fresh.c_str(), path.c_str()) != 0))
        error = errno;
    if (error != 0) {
        fs::remove(fresh, ignored);
        return "The console's socket cannot be made at " + path.string() + ": " + reason(error);
    }
    UniqueFile wakeFile(::eventfd(0, EFD_CLOEXEC));
    if (!wakeFile) {
        error = errno;
        fs::remove(path, ignored);
        return "The console cannot start: " + reason(error);
    }

    lockFile = std::move(lock);
    listening = std::move(socket);
    inbox = std::make_shared<Inbox>();
    inbox->wake = std::move(wakeFile);
    server = std::thread([this] {
        // One set of connections for all loops, so that an answer meant for a client of a loop that
        // stopped never reaches a later client under the same id.
        ConsoleConnections connections(limits);
        Serving serving;
        while (true) {
            const auto problem = serve(connections, serving);
            // What made the loop fail may be what it held: the next one starts afresh.
            connections.closeAll(ConsoleReply::failed(problem ? "The console stopped on an error."
                                                              : "The application is quitting."));
            if (!problem || !rest(serving, *problem))
                return;
        }
    });
    return std::nullopt;
}

void SimConsole::stop() {
    if (!server.joinable())
        return;
    inbox->stop();
    server.join();
    // Removed while the lock is still held, so it can only be this console's socket.
    std::error_code ignored;
    fs::remove(socketPath(), ignored);
    listening.reset();
    // An answer that comes later finds no inbox.
    inbox.reset();
    lockFile.reset();
}

void SimConsole::registerCommand(const std::string& name, Handler handler) {
    registerAsyncCommand(
        name, [handler = std::move(handler)](const std::vector<std::string>& arguments,
                                             ConsoleResponder respond) { respond(handler(arguments)); });
}

void SimConsole::registerAsyncCommand(const std::string& name, AsyncHandler handler) {
    std::lock_guard guard(registry->lock);
    registry->handlers[name] = std::move(handler);
}

void SimConsole::perform(const std::vector<std::string>& words, ConsoleResponder respond) const {
    registry->perform(words, std::move(respond));
}

void SimConsole::handOut(ConsoleConnections::Request request) {
    ConsoleResponder respond([weakInbox = std::weak_ptr<Inbox>(inbox), id = request.id](ConsoleReply reply) {
        if (const auto live = weakInbox.lock())
            live->deliver(id, std::move(reply));
    });
    mainLoop->post([weakLoop = std::weak_ptr<dispatch::RunLoop>(mainLoop),
                    weakRegistry = std::weak_ptr<Registry>(registry), words = std::move(request.words),
                    respond = std::move(respond), turn = std::make_shared<Turn>(inbox)] {
        if (const auto live = weakRegistry.lock())
            live->perform(words, respond);
        // The turn ends once the loop comes round again: a signal or a timer that fell due meanwhile
        // goes before the next request.
        if (const auto loop = weakLoop.lock())
            loop->post([turn] { turn->end(); });
    });
}

double SimConsole::ErrorRests::afterStop(const ConsoleLimits& limits) {
    // Doubled with each stop of a run, so that a failure that stays costs next to nothing.
    constexpr double longest = 60;
    const double seconds = std::min(limits.rest * std::pow(2.0, std::min(stops, 16)), longest);
    ++stops;
    return seconds;
}

bool SimConsole::rest(Serving& serving, const std::string& problem) {
    const bool firstOfRun = serving.rests.stops == 0;
    const double seconds = serving.rests.afterStop(limits);
    if (firstOfRun && onError)
        onError(problem + " It serves again in " + ConsoleProtocol::seconds(seconds) +
                ". (Further cases are not logged until it works again.)");
    // Waits on the lock, not on poll: poll is what may be failing.
    std::unique_lock guard(inbox->lock);
    return !inbox->stopped.wait_for(guard, std::chrono::duration<double>(seconds),
                                    [&] { return inbox->stopping; });
}

std::optional<std::string> SimConsole::serve(ConsoleConnections& connections, Serving& serving) {
    // While accepting fails (out of descriptors, say), it rests a little rather than spin.
    Clock::time_point acceptRest{};
    // Pictures cannot pile up while cheap requests pass: the next is taken once the last is answered.
    auto& [handedOut, picture, rests] = serving;
    std::vector<pollfd> files;
    std::vector<ConsoleConnections::Id> watched;
    while (true) {
        if (!handedOut) {
            if (auto request = connections.next(!picture)) {
                if (request->costly)
                    picture = request->id;
                handOut(std::move(*request));
                handedOut = true;
                if (rests.worked() && onRecovery)
                    onRecovery("The owner's console serves again.");
            }
        }
        auto now = Clock::now();
        const bool accepting = connections.canAdopt() && now >= acceptRest;
        files.assign({{inbox->wake.get(), POLLIN, 0}, {accepting ? listening.get() : -1, POLLIN, 0}});
        watched.clear();
        for (const auto& watch : connections.watches()) {
            files.push_back({watch.descriptor,
                             static_cast<short>((watch.read ? POLLIN : 0) | (watch.write ? POLLOUT : 0)), 0});
            watched.push_back(watch.id);
        }
        auto wakeAt = connections.nextDeadline();
        if (!accepting && connections.canAdopt() && (!wakeAt || acceptRest < *wakeAt))
            wakeAt = acceptRest;
        if (::poll(files.data(), files.size(), millisecondsUntil(wakeAt, now)) < 0) {
            if (errno == EINTR)
                continue;
            return "The owner's console stopped serving: poll failed: " + reason(errno);
        }
        now = Clock::now();

        if (files[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(inbox->wake.get(), &count, sizeof count);
            std::vector<std::pair<ConsoleConnections::Id, ConsoleReply>> answers;
            bool stopping = false;
            {
                std::lock_guard guard(inbox->lock);
                answers.swap(inbox->answers);
                stopping = inbox->stopping;
                if (std::exchange(inbox->turnOver, false))
                    handedOut = false;
            }
            // Answers given before the stop still go out: the one to "quit", say.
            for (const auto& [id, reply] : answers) {
                if (picture == id)
                    picture.reset();
                connections.answer(id, reply, now);
            }
            if (stopping)
                return std::nullopt;
        }
        for (std::size_t i = 0; i < watched.size(); ++i)
            if (files[i + 2].revents != 0)
                connections.progress(watched[i], now);
        while (files[1].revents != 0 && connections.canAdopt()) {
            UniqueFile connection(::accept4(listening.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!connection) {
                const int error = errno;
                if (error == EINTR || error == ECONNABORTED)
                    continue;
                if (error != EAGAIN && error != EWOULDBLOCK)
                    acceptRest = now + std::chrono::milliseconds(100);
                break;
            }
            connections.adopt(std::move(connection), now);
        }
        connections.expire(now);
    }
}

} // namespace macsim
