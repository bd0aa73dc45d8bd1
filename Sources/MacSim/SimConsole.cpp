#include "MacSim/SimConsole.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace macsim {

namespace fs = std::filesystem;

namespace {

using Transfer = ConsoleProtocol::Transfer;

ConsoleProtocol::Deadline after(double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds));
}

std::string reason(int error) {
    return std::string(std::strerror(error)) + ".";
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
            handler(std::vector<std::string>(words.begin() + 1, words.end()), std::move(respond));
        } else if (ConsoleProtocol::knows(words.front())) {
            respond(
                ConsoleReply::failed("\"" + words.front() + "\" is not available on this simulated Mac."));
        } else {
            respond(ConsoleReply::usage("Unknown command \"" + words.front() + "\".\n" +
                                        ConsoleProtocol::usage()));
        }
    }
};

struct SimConsole::Pending {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<ConsoleReply> reply;
    bool cancelled = false;
};

// MARK: - Console

SimConsole::SimConsole(Sandbox sandbox, std::shared_ptr<dispatch::RunLoop> mainLoop)
    : box(std::move(sandbox)), mainLoop(std::move(mainLoop)), registry(std::make_shared<Registry>()) {}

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
    UniqueFile socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int error = socket ? ConsoleProtocol::bindTo(socket.get(), fresh) : errno;
    if (error == 0 && (::chmod(fresh.c_str(), 0600) != 0 || ::listen(socket.get(), 16) != 0 ||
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
    wake = std::move(wakeFile);
    stopping = false;
    server = std::thread([this] { serve(); });
    return std::nullopt;
}

void SimConsole::stop() {
    if (!server.joinable())
        return;
    {
        std::lock_guard guard(stateLock);
        stopping = true;
        if (const auto pending = current.lock()) {
            std::lock_guard pendingGuard(pending->lock);
            pending->cancelled = true;
            pending->changed.notify_all();
        }
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake.get(), &one, sizeof one);
    server.join();
    // Removed while the lock is still held, so it can only be this console's socket.
    std::error_code ignored;
    fs::remove(socketPath(), ignored);
    listening.reset();
    wake.reset();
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

void SimConsole::serve() {
    while (true) {
        pollfd files[2] = {{listening.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
        if (::poll(files, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (files[1].revents != 0)
            return;
        UniqueFile connection(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) {
            answer(connection.get());
        } else if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
            // Out of descriptors, say: wait a little rather than spin on the ready socket.
            pollfd waking{wake.get(), POLLIN, 0};
            ::poll(&waking, 1, 100);
        }
    }
}

void SimConsole::answer(int connection) {
    ConsoleReply reply;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid())
        reply = ConsoleReply::failed("The console of this simulated Mac answers only its owner.");
    else if (auto words = receiveRequest(connection, reply))
        reply = exchange(std::move(*words));
    ConsoleProtocol::sendAll(connection, ConsoleProtocol::encodeReply(reply), after(transferLimit),
                             wake.get());
}

std::optional<std::vector<std::string>> SimConsole::receiveRequest(int connection, ConsoleReply& refusal) {
    const auto deadline = after(transferLimit);
    std::string bytes;
    if (ConsoleProtocol::receiveExactly(connection, 4, bytes, deadline, wake.get()) != Transfer::done) {
        refusal = ConsoleReply::failed("The request did not arrive whole.");
        return std::nullopt;
    }
    const auto length = ConsoleProtocol::readLength(bytes);
    if (length > ConsoleProtocol::maxRequestBytes) {
        refusal = ConsoleReply::usage("The request is longer than " +
                                      std::to_string(ConsoleProtocol::maxRequestBytes) + " bytes.");
        return std::nullopt;
    }
    bytes.clear();
    if (ConsoleProtocol::receiveExactly(connection, length, bytes, deadline, wake.get()) != Transfer::done) {
        refusal = ConsoleReply::failed("The request did not arrive whole.");
        return std::nullopt;
    }
    auto words = ConsoleProtocol::decodeRequestBody(bytes);
    if (!words)
        refusal =
            ConsoleReply::usage("The request is malformed: it must be UTF-8 words, each ended by a NUL.");
    return words;
}

ConsoleReply SimConsole::exchange(std::vector<std::string> words) {
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard guard(stateLock);
        if (stopping)
            return ConsoleReply::failed("The application is quitting.");
        current = pending;
    }
    ConsoleResponder respond([pending](ConsoleReply reply) {
        std::lock_guard guard(pending->lock);
        pending->reply = std::move(reply);
        pending->changed.notify_all();
    });
    mainLoop->post([weakRegistry = std::weak_ptr<Registry>(registry), words = std::move(words),
                    respond = std::move(respond)] {
        if (const auto live = weakRegistry.lock())
            live->perform(words, respond);
    });

    std::unique_lock guard(pending->lock);
    pending->changed.wait_for(guard, std::chrono::duration<double>(answerLimit),
                              [&] { return pending->reply || pending->cancelled; });
    if (pending->reply)
        return *pending->reply;
    if (pending->cancelled)
        return ConsoleReply::failed("The application is quitting.");
    return ConsoleReply::failed("The application did not answer within " +
                                std::to_string(static_cast<int>(answerLimit)) + " seconds.");
}

} // namespace macsim
