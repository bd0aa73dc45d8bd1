#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace macsim {

/// The answer to one request of the owner's console.
struct ConsoleReply {
    /// Also the client's exit status.
    enum class Status : std::uint8_t {
        ok = 0,
        failed = 1,
        /// A command the console does not know, or wrong arguments.
        usage = 2,
        /// No application serves the console (only the client says this).
        unreachable = 3,
    };

    Status status = Status::ok;
    /// What the client prints: on standard output when ok, else on standard error.
    std::string text;
    /// Bytes the client saves to a file (a screenshot's PNG); empty for most commands.
    std::string data;

    static ConsoleReply ok(std::string text, std::string data = {});
    static ConsoleReply failed(std::string text);
    static ConsoleReply usage(std::string text);

    bool operator==(const ConsoleReply&) const = default;
};

/// How long and how many the owner's console serves; the client and the server go by the same.
struct ConsoleLimits {
    /// Seconds a client has to send its whole request, and again to take its whole answer; also how
    /// long the client waits for the console to take its connection.
    double transfer = 10;
    /// Seconds the application has to answer a request once it has arrived whole.
    double answer = 30;
    /// Connections the console serves at once.
    std::size_t connections = 64;
    /// Connections that wait to be taken (the socket's listen queue).
    int backlog = 16;
    /// Seconds the console rests after its serving loop stopped on an error before a new one starts;
    /// doubled with each further stop until it works again, up to a minute.
    double rest = 1;

    /// Seconds the client gives a whole exchange: connecting, sending, the answer and taking it. More
    /// than any one of the console's own limits, so that the console's time-out is the one seen.
    constexpr double exchange() const { return 3 * transfer + answer; }

    bool operator==(const ConsoleLimits&) const = default;
};

/// The wire of the owner's console: a Unix-domain stream socket in the simulated Mac's state folder,
/// one request and one reply per connection.
///
/// A request is a 4-byte big-endian length, then the command's words, each UTF-8 and followed by a
/// NUL byte. A reply is its status byte, the 4-byte big-endian lengths of its text and its data, then
/// the text and the data. Both sides refuse frames over their limits before reading them.
struct ConsoleProtocol {
    static constexpr const char* socketName = "console.sock";
    /// Held locked by the serving process: a socket whose lock is free was left by a process that ended.
    static constexpr const char* lockName = "console.lock";
    static constexpr std::size_t maxRequestBytes = 64 * 1024;
    static constexpr std::size_t maxWords = 64;
    static constexpr std::size_t maxTextBytes = 1024 * 1024;
    static constexpr std::size_t maxDataBytes = 256 * 1024 * 1024;
    static constexpr std::size_t replyHeaderBytes = 9;

    static constexpr ConsoleLimits limits{};

    /// One command of the console, with its arguments as the usage line writes them.
    struct Command {
        std::string_view name;
        std::string_view arguments;
        /// Whether a request's words after the name are arguments the command takes; without it, they
        /// must be the usage's words, one of the choices for each place ("reduce-motion|contrast on|off").
        bool (*fits)(const std::vector<std::string>& arguments) = nullptr;
        /// What is wrong when they are not; a plain "Wrong arguments" when empty.
        std::string_view problem;
        /// Its answer takes the application long (a picture is drawn), so it waits behind cheap ones.
        bool costly = false;
    };
    static const std::vector<Command>& commands();
    /// The command of that name; none for a name the console does not know.
    static const Command* find(std::string_view name);
    static bool knows(std::string_view name);
    static bool isCostly(std::string_view name);
    /// "usage: mac lid open|close" for one command; every command's line for none or an unknown one.
    static std::string usage(std::optional<std::string_view> name = std::nullopt);
    /// The usage error for arguments a command of the console does not take; none when it takes them
    /// or is none of the console's. The client and the handlers both check with this.
    static std::optional<ConsoleReply> checkArguments(std::string_view name,
                                                      const std::vector<std::string>& arguments);
    /// A usage error of a known command: what is wrong with its arguments, then its usage.
    static ConsoleReply wrongArguments(std::string_view name);

    static std::filesystem::path socketPath(const std::filesystem::path& stateFolder) {
        return stateFolder / socketName;
    }

    /// A whole request; none when there are no words, too many, a NUL in one, text that is not
    /// UTF-8, or more bytes than a request may have.
    static std::optional<std::string> encodeRequest(const std::vector<std::string>& words);
    /// The words of a request's body (the bytes after the length); none when it is malformed.
    static std::optional<std::vector<std::string>> decodeRequestBody(std::string_view body);
    static std::string encodeReply(const ConsoleReply& reply);
    /// The status and the two lengths of a reply's header; none for a status or length out of range.
    struct ReplyHeader {
        ConsoleReply::Status status = ConsoleReply::Status::ok;
        std::size_t textBytes = 0;
        std::size_t dataBytes = 0;
    };
    static std::optional<ReplyHeader> decodeReplyHeader(std::string_view header);
    static std::uint32_t readLength(std::string_view fourBytes);

    static bool isUtf8(std::string_view text);

    /// A number of seconds as messages write it, to the millisecond: "1 second", "30 seconds", "2.5 seconds".
    static std::string seconds(double seconds);

    using Deadline = std::chrono::steady_clock::time_point;
    /// The moment `seconds` after `from`.
    static Deadline after(double seconds, Deadline from) {
        return from + std::chrono::duration_cast<Deadline::duration>(std::chrono::duration<double>(seconds));
    }

    /// Binds or connects the socket to a path, also one longer than a socket address holds (through
    /// the folder's descriptor in /proc); 0, or the error number.
    static int bindTo(int socket, const std::filesystem::path& path);
    /// With a deadline, the socket waits at most until then while the listener's queue is full, and the
    /// error is then ETIMEDOUT; without, a blocking socket waits for room as long as it takes and a
    /// non-blocking one not at all (EAGAIN). A deadline needs a blocking socket, since only a blocking
    /// connect is woken when there is room: with a non-blocking one the error is EINVAL, at once.
    static int connectTo(int socket, const std::filesystem::path& path,
                         std::optional<Deadline> deadline = std::nullopt);

    /// How moving bytes through a socket ended.
    enum class Transfer { done, closed, timedOut, interrupted };
    /// Moves all bytes through a non-blocking socket before the deadline; stops early when `wake` (a
    /// descriptor, -1 for none) becomes readable. Sending never raises SIGPIPE.
    static Transfer sendAll(int socket, std::string_view bytes, Deadline deadline, int wake = -1);
    /// Appends exactly `count` bytes to `into`; `closed` when the peer ends first.
    static Transfer receiveExactly(int socket, std::size_t count, std::string& into, Deadline deadline,
                                   int wake = -1);
};

} // namespace macsim
