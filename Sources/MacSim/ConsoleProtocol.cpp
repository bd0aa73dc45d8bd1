/*
 * Implements the console's wire and its command table: argument checks and usage text, request and
 * reply frames, UTF-8 validation, the seconds wording of messages, and socket helpers. Frames
 * carry 4-byte big-endian lengths written by appendLength and read by readLength. checkArguments
 * uses a command's fits function, or else matchesUsage against its usage string. bindTo and
 * connectTo both build the address through withAddress, which reaches long paths through /proc.
 * sendAll and receiveExactly loop over non-blocking calls and, when the socket is not ready, wait
 * in waitFor on the socket and an optional wake descriptor until the deadline.
 */
#include "MacSim/ConsoleProtocol.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "MacSim/ConsoleArguments.hpp"
#include "MacSim/KeyCombo.hpp"
#include "MacSim/UniqueFile.hpp"

namespace macsim {

namespace fs = std::filesystem;

namespace {

using Words = std::vector<std::string>;

// Screenshot's check: the file name stays with the client, so the request must carry no words
// after the name.
bool noArguments(const Words& arguments) {
    return arguments.empty();
}

/// A word naming a right or Control-click at `place`, or no word there.
bool endsAsClick(const Words& arguments, std::size_t place) {
    // True when the words stop at `place`, or exactly one more word names a click kind: ("10",
    // "20", "right") with place 2 passes, ("10", "20", "right", "x") fails on its size.
    return arguments.size() == place ||
           (arguments.size() == place + 1 && ConsoleArguments::click(arguments[place]));
}

bool isPoint(const Words& arguments) {
    return arguments.size() >= 2 && ConsoleArguments::number(arguments[0]) &&
           ConsoleArguments::number(arguments[1]) && endsAsClick(arguments, 2);
}

bool isLabel(const Words& arguments) {
    // An empty first word is refused, so a label of "" never reaches clickLabel.
    return !arguments.empty() && !arguments[0].empty() && endsAsClick(arguments, 1);
}

bool isKeyCombo(const Words& arguments) {
    return arguments.size() == 1 && KeyCombo::parse(arguments[0]).has_value();
}

/// A percentage, then the power source or nothing.
bool isCharge(const Words& arguments) {
    // The count is checked first, then the percentage: "55 ac" passes, "55 mains" and "55 ac x"
    // fail.
    return (arguments.size() == 1 ||
            (arguments.size() == 2 && ConsoleArguments::oneOf(arguments[1], {"ac", "battery"}))) &&
           ConsoleArguments::percentage(arguments[0]);
}

/// Whether the arguments are the usage's words: as many, each one of the choices its place lists
/// ("reduce-motion|contrast on|off").
bool matchesUsage(std::string_view usage, const Words& arguments) {
    std::size_t place = 0;
    // Each pass takes one space-separated place of the usage and one argument; an empty usage runs
    // no pass, so it matches only no arguments, as for lock or labels.
    for (std::size_t start = 0; start < usage.size(); ++place) {
        const std::size_t end = std::min(usage.find(' ', start), usage.size());
        // Fewer arguments than places fail here.
        if (place >= arguments.size())
            return false;
        bool chosen = false;
        // The condition from <= end lets the last choice, which ends at the place's end instead of
        // at a bar, still be tried; for "contrast" against "reduce-motion|contrast" the second
        // choice matches.
        for (std::size_t from = start; from <= end && !chosen;) {
            const std::size_t bar = std::min(usage.find('|', from), end);
            chosen = usage.substr(from, bar - from) == arguments[place];
            from = bar + 1;
        }
        if (!chosen)
            return false;
        start = end + 1;
    }
    // More arguments than places fail here: with "on|off", ("on", "x") passes the loop with place
    // 1 and is refused.
    return place == arguments.size();
}

// Four bytes, most significant first: 300 becomes 00 00 01 2C. The callers' limits keep every
// length within 32 bits.
void appendLength(std::string& bytes, std::size_t length) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
}

template <typename Call> int withAddress(const fs::path& path, Call call) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string name = path.string();
    // A long path is reached through a descriptor of its folder, whose /proc name is short.
    UniqueFile folder;
    // The path must fit with its terminating NUL, hence >=.
    if (name.size() >= sizeof address.sun_path) {
        // O_PATH gives a descriptor usable only for resolving names; it stays open in folder for
        // the whole call, so the /proc name resolves while bind or connect runs.
        folder.reset(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder)
            return errno;
        // For example "/proc/self/fd/7/console.sock"; a file name too long even this way gives
        // ENAMETOOLONG below.
        name = "/proc/self/fd/" + std::to_string(folder.get()) + "/" + path.filename().string();
        if (name.size() >= sizeof address.sun_path)
            return ENAMETOOLONG;
    }
    std::memcpy(address.sun_path, name.data(), name.size());
    // The length counts the NUL after the name, which is there because the address was
    // zero-initialised.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    // errno is read right after the call, before anything can change it.
    return call(reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
}

/// Sets the socket's send time-out to the time left until the deadline, or to none without one; 0,
/// ETIMEDOUT when the deadline has passed, or the error number.
int limitSends(int socket, std::optional<ConsoleProtocol::Deadline> deadline) {
    // A zero timeval means no time-out for SO_SNDTIMEO, which is what no deadline asks for.
    timeval left{};
    if (deadline) {
        // Rounding up keeps a deadline less than a microsecond away from becoming zero, which
        // would mean no time-out at all; 2.5 seconds left gives tv_sec 2, tv_usec 500000.
        const auto micro =
            std::chrono::ceil<std::chrono::microseconds>(*deadline - std::chrono::steady_clock::now())
                .count();
        if (micro <= 0)
            return ETIMEDOUT;
        left.tv_sec = static_cast<time_t>(micro / 1'000'000);
        left.tv_usec = static_cast<suseconds_t>(micro % 1'000'000);
    }
    return ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &left, sizeof left) == 0 ? 0 : errno;
}

/// Waits until the socket can move bytes in the direction asked; `interrupted` when `wake` fires.
ConsoleProtocol::Transfer waitFor(int socket, short direction, ConsoleProtocol::Deadline deadline, int wake) {
    while (true) {
        // Recomputed on each pass; less than a millisecond left already counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ConsoleProtocol::Transfer::timedOut;
        pollfd files[2] = {{socket, direction, 0}, {wake, POLLIN, 0}};
        // The wait is capped at a minute so the int time-out cannot overflow for a far deadline;
        // the loop then waits again.
        const int ready =
            ::poll(files, wake >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (ready < 0 && errno != EINTR)
            return ConsoleProtocol::Transfer::closed;
        // A signal or a capped wait that ended with nothing ready goes round again with the time
        // recomputed.
        if (ready <= 0)
            continue;
        // The wake descriptor is checked first, so interruption wins when both are ready.
        if (wake >= 0 && files[1].revents != 0)
            return ConsoleProtocol::Transfer::interrupted;
        // Any event on the socket, hang-up and error included, counts as done; the following send
        // or recv then reports the failure.
        if (files[0].revents != 0)
            return ConsoleProtocol::Transfer::done;
    }
}

} // namespace

ConsoleReply ConsoleReply::ok(std::string text, std::string data) {
    return {Status::ok, std::move(text), std::move(data)};
}

ConsoleReply ConsoleReply::failed(std::string text) {
    return {Status::failed, std::move(text), {}};
}

ConsoleReply ConsoleReply::usage(std::string text) {
    return {Status::usage, std::move(text), {}};
}

// Built once on first use; each entry gives name, usage arguments, check function, problem text
// and costliness in the order of Command's fields. Entries with nullptr are checked by
// matchesUsage against their usage string.
const std::vector<ConsoleProtocol::Command>& ConsoleProtocol::commands() {
    // Name, arguments, how they are checked when the usage's words alone do not say, what is wrong
    // with them then, whether the answer is costly.
    static const std::vector<Command> list{
        // The client keeps the file's name to itself: the request carries no argument.
        {"screenshot", "FILE.png", noArguments, {}, true},
        {"click", "X Y [right|ctrl]", isPoint,
         "X and Y are numbers: a point of the display in points from its top-left corner; right (the right "
         "button) or ctrl (a Control-click) may follow.",
         false},
        {"click-label", "TEXT [right|ctrl]", isLabel,
         "Give the label as one argument (quote a label with blanks); right or ctrl may follow.", false},
        {"key", "COMBO", isKeyCombo,
         "COMBO is modifiers and one key joined by \"+\": cmd+q, tab, opt+shift+m.", false},
        {"lid", "open|close", nullptr, {}, false},
        {"battery", "PERCENT [ac|battery]", isCharge,
         "PERCENT is a whole number from 0 to 100; the power source is ac or battery.", false},
        {"owner", "idle|active", nullptr, {}, false},
        {"lock", "", nullptr, {}, false},
        {"unlock", "", nullptr, {}, false},
        {"access", "on|off", nullptr, {}, false},
        {"labels", "", nullptr, {}, false},
        {"appearance", "light|dark", nullptr, {}, false},
        {"display", "reduce-motion|contrast on|off", nullptr, {}, false},
    };
    return list;
}

// A linear search over the table; nullptr for a name it lacks.
const ConsoleProtocol::Command* ConsoleProtocol::find(std::string_view name) {
    const auto& list = commands();
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const Command& command) { return command.name == name; });
    return found != list.end() ? &*found : nullptr;
}

bool ConsoleProtocol::knows(std::string_view name) {
    return find(name) != nullptr;
}

bool ConsoleProtocol::isCostly(std::string_view name) {
    const Command* command = find(name);
    // An unknown name is never costly.
    return command && command->costly;
}

std::string ConsoleProtocol::usage(std::optional<std::string_view> name) {
    std::string text;
    for (const auto& command : commands()) {
        // With a known name only its line is kept; with none or an unknown one every command is
        // listed.
        if (name && knows(*name) && command.name != *name)
            continue;
        // The first line opens with "usage: mac ", the others are indented to line up under it, as
        // in "usage: mac lid open|close".
        text += text.empty() ? "usage: mac " : "\n       mac ";
        text += command.name;
        // A command without arguments gets no trailing blank: "usage: mac lock".
        if (!command.arguments.empty()) {
            text += ' ';
            text += command.arguments;
        }
    }
    return text;
}

std::optional<ConsoleReply> ConsoleProtocol::checkArguments(std::string_view name,
                                                            const std::vector<std::string>& arguments) {
    const Command* command = find(name);
    // An unknown name gives none; a known one passes either through its own check or through its
    // usage's words.
    if (!command || (command->fits ? command->fits(arguments) : matchesUsage(command->arguments, arguments)))
        return std::nullopt;
    return wrongArguments(name);
}

ConsoleReply ConsoleProtocol::wrongArguments(std::string_view name) {
    const Command* command = find(name);
    // An unknown name, or a command without a problem text, gets the plain message; for an unknown
    // name the usage that follows lists every command.
    const std::string problem = command && !command->problem.empty()
                                    ? std::string(command->problem)
                                    : "Wrong arguments for \"" + std::string(name) + "\".";
    return ConsoleReply::usage(problem + "\n" + usage(name));
}

// ("lid", "open") gives the body "lid\0open\0" of 9 bytes, sent after the prefix 00 00 00 09. An
// empty word is allowed and becomes a lone NUL.
std::optional<std::string> ConsoleProtocol::encodeRequest(const std::vector<std::string>& words) {
    if (words.empty() || words.size() > maxWords)
        return std::nullopt;
    std::string body;
    for (const auto& word : words) {
        if (word.find('\0') != std::string::npos || !isUtf8(word))
            return std::nullopt;
        body += word;
        body.push_back('\0');
    }
    // The limit applies to the body without its prefix, as decodeRequestBody checks it.
    if (body.size() > maxRequestBytes)
        return std::nullopt;
    std::string bytes;
    appendLength(bytes, body.size());
    return bytes + body;
}

std::optional<std::vector<std::string>> ConsoleProtocol::decodeRequestBody(std::string_view body) {
    // The body must end in NUL, so every word has its terminator and find below never returns
    // npos.
    if (body.empty() || body.size() > maxRequestBytes || body.back() != '\0')
        return std::nullopt;
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < body.size()) {
        const auto end = body.find('\0', start);
        const auto word = body.substr(start, end - start);
        // The cap is checked before adding, so the 65th word refuses the whole body.
        if (!isUtf8(word) || words.size() == maxWords)
            return std::nullopt;
        words.emplace_back(word);
        start = end + 1;
    }
    return words;
}

std::string ConsoleProtocol::encodeReply(const ConsoleReply& reply) {
    // Text and data are cut to their limits instead of failing, so the lengths written always pass
    // decodeReplyHeader.
    const std::string_view text = std::string_view(reply.text).substr(0, maxTextBytes);
    const std::string_view data = std::string_view(reply.data).substr(0, maxDataBytes);
    // The status byte, then the two lengths, make the 9 header bytes.
    std::string bytes(1, static_cast<char>(reply.status));
    appendLength(bytes, text.size());
    appendLength(bytes, data.size());
    bytes.reserve(bytes.size() + text.size() + data.size());
    bytes += text;
    bytes += data;
    return bytes;
}

std::uint32_t ConsoleProtocol::readLength(std::string_view fourBytes) {
    std::uint32_t length = 0;
    // Only the first four bytes count; a shorter view yields fewer: 01 2C gives 300.
    for (std::size_t i = 0; i < 4 && i < fourBytes.size(); ++i)
        length = (length << 8) | static_cast<unsigned char>(fourBytes[i]);
    return length;
}

std::optional<ConsoleProtocol::ReplyHeader> ConsoleProtocol::decodeReplyHeader(std::string_view header) {
    if (header.size() != replyHeaderBytes)
        return std::nullopt;
    const auto status = static_cast<unsigned char>(header[0]);
    // A status above unreachable (3) is refused, as are lengths over the limits encodeReply cuts
    // to.
    if (status > static_cast<unsigned char>(ConsoleReply::Status::unreachable))
        return std::nullopt;
    ReplyHeader result{static_cast<ConsoleReply::Status>(status), readLength(header.substr(1, 4)),
                       readLength(header.substr(5, 4))};
    if (result.textBytes > maxTextBytes || result.dataBytes > maxDataBytes)
        return std::nullopt;
    return result;
}

bool ConsoleProtocol::isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t smallest = 0;
        // Lead bytes 80 to BF (continuation bytes) and F8 and above fall through to the final else
        // and fail.
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
        if (code < smallest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

std::string ConsoleProtocol::seconds(double seconds) {
    // Saturated, so that no value (not even an infinite or missing one) overflows the count.
    const double milliseconds = std::isfinite(seconds) ? std::clamp(seconds * 1000, 0.0, 1e15) : 1e15;
    const auto count = static_cast<long long>(std::llround(milliseconds));
    std::string text = std::to_string(count / 1000);
    if (const long long fraction = count % 1000; fraction != 0) {
        // Adding 1000 pads the fraction to three digits: 50 ms gives "1050", then "050", trimmed
        // to "05", so 0.05 reads "0.05 seconds"; 2500 ms gives "500", trimmed to "5", so "2.5
        // seconds".
        std::string digits = std::to_string(1000 + fraction).substr(1);
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    // Only exactly 1000 ms is singular; 1.5 reads "1.5 seconds".
    return text + (count == 1000 ? " second" : " seconds");
}

int ConsoleProtocol::bindTo(int socket, const fs::path& path) {
    return withAddress(
        path, [&](const sockaddr* address, socklen_t length) { return ::bind(socket, address, length); });
}

int ConsoleProtocol::connectTo(int socket, const fs::path& path, std::optional<Deadline> deadline) {
    if (deadline) {
        // Only a deadline needs the blocking check; without one the socket's own mode decides.
        const int flags = ::fcntl(socket, F_GETFL);
        if (flags < 0)
            return errno;
        // It would only try again and again until the deadline.
        if ((flags & O_NONBLOCK) != 0)
            return EINVAL;
    }
    return withAddress(path, [&](const sockaddr* address, socklen_t length) {
        while (true) {
            // A blocking connect waits while the listener's queue is full, at most for the socket's send
            // time-out: it is woken the moment there is room, and gives up at the deadline.
            if (const int error = deadline ? limitSends(socket, deadline) : 0; error != 0) {
                errno = error;
                return -1;
            }
            if (::connect(socket, address, length) == 0) {
                // The time-out is cleared so later sends on the socket are not limited by it; its
                // result is ignored because the connection is already made.
                if (deadline)
                    limitSends(socket, std::nullopt);
                return 0;
            }
            // A signal always retries; EAGAIN retries only with a deadline, so a non-blocking
            // socket without one gets EAGAIN at once.
            if (errno != EINTR && !(deadline && errno == EAGAIN))
                return -1;
        }
    });
}

ConsoleProtocol::Transfer ConsoleProtocol::sendAll(int socket, std::string_view bytes, Deadline deadline,
                                                   int wake) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and MSG_DONTWAIT keeps each call
        // from blocking even on a blocking socket.
        const ssize_t count =
            ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // A send that returned 0 reaches the wait below like EAGAIN.
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return Transfer::closed;
        if (const auto waited = waitFor(socket, POLLOUT, deadline, wake); waited != Transfer::done)
            return waited;
    }
    return Transfer::done;
}

ConsoleProtocol::Transfer ConsoleProtocol::receiveExactly(int socket, std::size_t count, std::string& into,
                                                          Deadline deadline, int wake) {
    // The goal counts from what `into` already holds, so a header and then a body can be appended
    // to the same string; after a failure `into` keeps what arrived.
    const std::size_t goal = into.size() + count;
    char chunk[64 * 1024];
    while (into.size() < goal) {
        const ssize_t received =
            ::recv(socket, chunk, std::min(sizeof chunk, goal - into.size()), MSG_DONTWAIT);
        if (received > 0) {
            into.append(chunk, static_cast<std::size_t>(received));
            continue;
        }
        // The peer closed before the goal was reached.
        if (received == 0)
            return Transfer::closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Transfer::closed;
        if (const auto waited = waitFor(socket, POLLIN, deadline, wake); waited != Transfer::done)
            return waited;
    }
    return Transfer::done;
}

} // namespace macsim
