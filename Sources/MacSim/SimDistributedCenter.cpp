/*
 * Passes notifications between processes of one simulated machine through named pipes in the state
 * folder's "distributed" folder. Each listening center makes its own FIFO, named after its process
 * id, and a thread of its own reads it. Posting records the post and writes one framed record to
 * every mailbox in the folder, its own included, removing mailboxes whose owning process has
 * ended. The reading thread splits the byte stream into records and gives each to the matching
 * observers through the executor, or keeps up to `keptLimit` of them until the first observer
 * comes. One mutex guards the observers, the kept and posted lists and the opening of the mailbox;
 * observers run outside it.
 */
#include "MacSim/SimDistributedCenter.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace macsim {

namespace fs = std::filesystem;

namespace {

constexpr const char* mailboxExtension = ".fifo";

// A record: a header line "<name bytes> <object bytes, or - for none>\n", then the name and object.
std::string record(const SimDistributedNotification& notification) {
    // Example: name "Ping" with object "ab" gives "4 2\nPingab", with no object "4 -\nPing", and
    // with an empty object "4 0\nPing", so an empty object differs from none.
    std::string header = std::to_string(notification.name.size()) + " " +
                         (notification.object ? std::to_string(notification.object->size()) : "-") + "\n";
    return header + notification.name + notification.object.value_or("");
}

/// Takes whole records off the front of `buffer`; what is left is an incomplete record.
std::vector<SimDistributedNotification> takeRecords(std::string& buffer) {
    std::vector<SimDistributedNotification> records;
    std::size_t start = 0;
    while (true) {
        // Each pass needs a complete header line; without a newline the rest is kept for the next
        // read.
        std::size_t newline = buffer.find('\n', start);
        if (newline == std::string::npos)
            break;
        std::string_view header(buffer.data() + start, newline - start);
        std::size_t blank = header.find(' ');
        std::size_t nameLength = 0;
        std::optional<std::size_t> objectLength;
        bool valid = blank != std::string_view::npos;
        if (valid) {
            // The number must end exactly at the blank, so stray characters make the header
            // invalid.
            auto [end, error] = std::from_chars(header.data(), header.data() + blank, nameLength);
            valid = error == std::errc() && end == header.data() + blank;
        }
        // Anything but "-" must parse as a length that fills the rest of the header.
        if (valid && header.substr(blank + 1) != "-") {
            std::size_t length = 0;
            auto [end, error] =
                std::from_chars(header.data() + blank + 1, header.data() + header.size(), length);
            valid = error == std::errc() && end == header.data() + header.size();
            objectLength = length;
        }
        if (!valid || nameLength > PIPE_BUF || objectLength.value_or(0) > PIPE_BUF) {
            // Every record arrives whole, so a bad header means a bad writer: drop what it sent.
            buffer.clear();
            return records;
        }
        std::size_t body = newline + 1;
        // A body not yet fully read stops the loop; `start` still points at this header, so the
        // header stays in the buffer.
        if (buffer.size() - body < nameLength + objectLength.value_or(0))
            break;
        SimDistributedNotification notification{buffer.substr(body, nameLength), std::nullopt};
        if (objectLength)
            notification.object = buffer.substr(body + nameLength, *objectLength);
        records.push_back(std::move(notification));
        start = body + nameLength + objectLength.value_or(0);
    }
    // Example: "4 -\nPing3 -\nPo" yields Ping and leaves "3 -\nPo" for the next read.
    buffer.erase(0, start);
    return records;
}

std::optional<pid_t> ownerOf(const fs::path& mailbox) {
    std::string name = mailbox.stem().string();
    pid_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // A pid of 0 or less is refused, since `kill` would then address a process group rather than
    // the mailbox's owner.
    if (error != std::errc() || end == name.data() || *end != '-' || pid <= 0)
        return std::nullopt;
    return pid;
}

/// Writes without letting a reader that just went away end this process with SIGPIPE.
bool writeWithoutSigpipe(int file, const std::string& bytes) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already pending is left alone; only the one this write raises is taken
    // off by a zero-timeout wait before the old mask returns.
    bool alreadyPending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ssize_t written = ::write(file, bytes.data(), bytes.size());
    if (written < 0 && errno == EPIPE && !alreadyPending) {
        timespec none{};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // A short write counts as a failure; posting ignores the result.
    return written == static_cast<ssize_t>(bytes.size());
}

} // namespace

SimDistributedCenter::SimDistributedCenter(Sandbox sandbox, Executor deliver)
    : box(std::move(sandbox)), executor(std::move(deliver)) {}

SimDistributedCenter::~SimDistributedCenter() {
    if (receiver.joinable()) {
        std::uint64_t one = 1;
        // The eventfd write wakes the receiver's poll so it returns and can be joined; the files
        // are closed only after the join, so they stay valid while it reads.
        [[maybe_unused]] ssize_t ignored = ::write(wakeFile, &one, sizeof one);
        receiver.join();
    }
    if (mailboxFile >= 0) {
        ::close(mailboxFile);
        std::error_code ignored;
        fs::remove(mailbox, ignored);
    }
    if (wakeFile >= 0)
        ::close(wakeFile);
}

void SimDistributedCenter::postNotificationName(const std::string& name,
                                                const std::optional<std::string>& object,
                                                bool deliverImmediately) {
    SimDistributedNotification notification{name, object};
    {
        std::lock_guard guard(lock);
        // Posts are recorded even when they are too long to send or no mailbox exists.
        posts.push_back(Post{notification, deliverImmediately});
    }
    std::string bytes = record(notification);
    if (bytes.size() > PIPE_BUF)
        return; // only a write of at most PIPE_BUF bytes reaches a shared pipe in one piece
    std::error_code error;
    // A missing folder sets `error`, and the loop runs no times.
    for (const auto& file : fs::directory_iterator(box.stateFolder() / "distributed", error)) {
        if (file.path().extension() != mailboxExtension)
            continue;
        // A non-blocking open fails with ENXIO when the FIFO has no reader, instead of waiting for
        // one.
        int pipe = ::open(file.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (pipe < 0) {
            // No reader: a mailbox left behind by a process that is gone.
            int reason = errno;
            auto owner = ownerOf(file.path());
            // Only a mailbox whose owner no longer exists (ESRCH) is removed; a live owner that
            // merely has no reader keeps its file.
            if (reason == ENXIO && owner && ::kill(*owner, 0) != 0 && errno == ESRCH) {
                std::error_code ignored;
                fs::remove(file.path(), ignored);
            }
            continue;
        }
        // The record fits in PIPE_BUF, so it arrives in one piece; when the pipe is full the
        // non-blocking write fails and that mailbox misses this notification.
        writeWithoutSigpipe(pipe, bytes);
        ::close(pipe);
    }
}

std::optional<SimDistributedCenter::ObserverID>
SimDistributedCenter::addObserver(const std::string& name, const std::optional<std::string>& object,
                                  Observer observer) {
    std::vector<SimDistributedNotification> waiting;
    ObserverID id = 0;
    {
        std::lock_guard guard(lock);
        // The first observer opens the mailbox and starts the receiver; when that fails nothing is
        // registered.
        if (mailboxFile < 0 && !openMailbox())
            return std::nullopt;
        id = nextID++;
        const auto& added = observers[id] = Registration{name, object, observer};
        observed = true;
        // What arrived before anyone observed goes to the first observer that wants it.
        const auto wanted = std::stable_partition(kept.begin(), kept.end(), [&](const auto& notification) {
            return !matches(added, notification);
        });
        waiting.assign(wanted, kept.end());
        kept.erase(wanted, kept.end());
    }
    // Kept notifications are run after the lock is released, once the observer is registered.
    for (const auto& notification : waiting)
        run(observer, notification);
    return id;
}

std::vector<SimDistributedNotification> SimDistributedCenter::waiting() const {
    std::lock_guard guard(lock);
    return kept;
}

bool SimDistributedCenter::listen() {
    std::lock_guard guard(lock);
    // Opens the mailbox without an observer, so arriving notifications are kept until one is
    // added.
    return mailboxFile >= 0 || openMailbox();
}

void SimDistributedCenter::removeObserver(ObserverID id) {
    std::lock_guard guard(lock);
    observers.erase(id);
}

std::vector<SimDistributedCenter::Post> SimDistributedCenter::posted() const {
    std::lock_guard guard(lock);
    return posts;
}

bool SimDistributedCenter::openMailbox() {
    fs::path folder = box.stateFolder() / "distributed";
    std::error_code error;
    fs::create_directories(folder, error);
    char name[64];
    // The process id and this object's address make the name, so two centers in one process get
    // separate mailboxes and `ownerOf` can read the pid.
    std::snprintf(name, sizeof name, "%d-%llx%s", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)), mailboxExtension);
    fs::path path = folder / name;
    // A file left at the same path is removed first, because mkfifo fails on an existing name.
    fs::remove(path, error);
    if (::mkfifo(path.c_str(), 0600) != 0)
        return false;
    // Opened for reading and writing, the pipe never reports end of file when posters close it.
    int file = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (file < 0 || wake < 0) {
        if (file >= 0)
            ::close(file);
        if (wake >= 0)
            ::close(wake);
        fs::remove(path, error);
        return false;
    }
    mailbox = path;
    mailboxFile = file;
    wakeFile = wake;
    // The thread starts last, after the mailbox and wake files are stored, since `receive` reads
    // them.
    receiver = std::thread([this] { receive(); });
    return true;
}

void SimDistributedCenter::receive() {
    std::string buffer;
    while (true) {
        pollfd files[2] = {{mailboxFile, POLLIN, 0}, {wakeFile, POLLIN, 0}};
        // Waits without a timeout; an interrupted poll is retried and any other error ends the
        // thread.
        if (::poll(files, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake file is checked before the data, so a stop wins over unread notifications.
        if (files[1].revents != 0)
            return;
        char chunk[4096];
        ssize_t count = ::read(mailboxFile, chunk, sizeof chunk);
        // After poll the non-blocking read can still give nothing; the loop just waits again.
        if (count <= 0)
            continue;
        buffer.append(chunk, static_cast<std::size_t>(count));
        for (const auto& notification : takeRecords(buffer))
            deliver(notification);
    }
}

bool SimDistributedCenter::matches(const Registration& registration,
                                   const SimDistributedNotification& notification) {
    // A registration without an object matches any object, none included; one with an object
    // matches only an equal object.
    return registration.name == notification.name &&
           (!registration.object || registration.object == notification.object);
}

void SimDistributedCenter::deliver(const SimDistributedNotification& notification) {
    std::vector<Observer> matching;
    {
        std::lock_guard guard(lock);
        if (!observed) {
            // When the list is full the oldest kept notification is dropped to make room for the
            // new one.
            if (kept.size() == keptLimit)
                kept.erase(kept.begin());
            kept.push_back(notification);
            return;
        }
        // Matching observers are copied under the lock and run after it is released, so an
        // observer removed meanwhile can still get this notification.
        for (const auto& [id, registration] : observers) {
            if (matches(registration, notification))
                matching.push_back(registration.observer);
        }
    }
    for (auto& observer : matching)
        run(observer, notification);
}

void SimDistributedCenter::run(const Observer& observer, const SimDistributedNotification& notification) {
    // Without an executor the observer runs on the calling thread: the receiver, or the thread
    // that called `addObserver`.
    if (executor)
        executor([observer, notification] { observer(notification); });
    else
        observer(notification);
}

} // namespace macsim
