#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/ConsoleConnections.hpp"
#include "MacSim/ConsoleProtocol.hpp"
#include "MacSim/Sandbox.hpp"
#include "MacSim/UniqueFile.hpp"

namespace macsim {

/// Answers one console request. Copies share one answer: the first call counts, and when the last copy
/// goes without a call the request is answered as failed. Any thread.
class ConsoleResponder {
public:
    using Deliver = std::function<void(ConsoleReply)>;

    explicit ConsoleResponder(Deliver deliver);
    void operator()(ConsoleReply reply) const;

private:
    struct State;
    std::shared_ptr<State> state;
};

/// The owner's console as the running application serves it: a Unix-domain socket in the simulated
/// Mac's state folder (mode 0600; peers of another user are refused), served on a thread of its own
/// that reads and writes every open connection as its bytes come (`ConsoleConnections`), so a slow or
/// silent client delays no other. Whole requests go to the main run loop one at a time, cheap ones
/// first, where the handler registered under the first word runs; its answer goes back to its client.
/// So the main loop never holds more than one request's work, and a signal or a cheap request waits
/// at most for the one being handled.
///
/// Only one process serves a machine: it holds the state folder's console lock while it runs, so a
/// socket left by a process that has ended is replaced, and a live one is never taken over. A serving
/// loop that stops on an error is followed by a new one on the same socket after a rest, so the console
/// serves from `start` to `stop`.
class SimConsole {
public:
    /// The rests between serving loops that stop on errors: the limits' rest after the first stop of a
    /// run, doubled with each further stop, up to a minute. A loop that takes a request whole ends the
    /// run, and the next stop starts a new one.
    struct ErrorRests {
        /// Loops that stopped on an error since the console last worked.
        int stops = 0;

        /// Counts a stop; the seconds to rest before the next loop.
        double afterStop(const ConsoleLimits& limits);
        /// A loop took a request whole; whether that ended a run of stops.
        bool worked() { return std::exchange(stops, 0) > 0; }

        bool operator==(const ErrorRests&) const = default;
    };

    /// Runs on the main loop with the words after the command's name, once they are arguments the
    /// command takes (`ConsoleProtocol::checkArguments`; a command outside that table takes any).
    using Handler = std::function<ConsoleReply(const std::vector<std::string>& arguments)>;
    /// The same, for a handler that answers later (from any thread).
    using AsyncHandler =
        std::function<void(const std::vector<std::string>& arguments, ConsoleResponder respond)>;

    SimConsole(Sandbox sandbox, std::shared_ptr<dispatch::RunLoop> mainLoop,
               ConsoleLimits limits = ConsoleProtocol::limits);
    /// Stops serving: the thread ends and the socket goes.
    ~SimConsole();
    SimConsole(const SimConsole&) = delete;
    SimConsole& operator=(const SimConsole&) = delete;

    /// Starts serving; the reason when it cannot (another process serves this machine, or no socket
    /// could be made). Harmless while serving.
    std::optional<std::string> start();
    /// Ends the serving thread, answers nothing more and removes the socket. Harmless when stopped.
    void stop();
    /// From a start that succeeded until `stop`, the rests after errors included: clients that come
    /// during one wait in the socket's queue and are served after it.
    bool isServing() const { return server.joinable(); }
    std::filesystem::path socketPath() const { return ConsoleProtocol::socketPath(box.stateFolder()); }

    /// Registers or replaces the handler of a command; any thread.
    void registerCommand(const std::string& name, Handler handler);
    void registerAsyncCommand(const std::string& name, AsyncHandler handler);
    /// Runs a request's words as if they had come through the socket, on the calling thread (the main
    /// loop's): a command nobody registered answers with the usage.
    void perform(const std::vector<std::string>& words, ConsoleResponder respond) const;

    /// Told on the serving thread when a serving loop stops on an error (its clients are told so) and
    /// the console rests before the next; once for each run of such stops, until a loop works again.
    /// Set before `start`.
    std::function<void(const std::string& problem)> onError;
    /// Told on the serving thread when a loop after such stops has taken a request whole: the console
    /// works again. Set before `start`.
    std::function<void(const std::string& message)> onRecovery;

private:
    struct Registry;
    struct Inbox;
    struct Turn;
    /// What the serving thread keeps from one serving loop to the next.
    struct Serving {
        /// The main loop holds a request's work.
        bool handedOut = false;
        /// The picture whose answer has not come: one is taken and encoded at a time.
        std::optional<ConsoleConnections::Id> picture;
        ErrorRests rests;
    };

    /// Serves until stopped; the problem when it stops on an error.
    std::optional<std::string> serve(ConsoleConnections& connections, Serving& serving);
    /// Rests after a loop stopped on an error, telling `onError` of the first stop of a run; false
    /// when the console is stopped meanwhile.
    bool rest(Serving& serving, const std::string& problem);
    /// Posts the request's work to the main loop; the inbox hears when it is done.
    void handOut(ConsoleConnections::Request request);

    Sandbox box;
    std::shared_ptr<dispatch::RunLoop> mainLoop;
    ConsoleLimits limits;
    std::shared_ptr<Registry> registry;
    UniqueFile lockFile;
    UniqueFile listening;
    /// Answers and the stop request on their way to the serving thread.
    std::shared_ptr<Inbox> inbox;
    std::thread server;
};

} // namespace macsim
