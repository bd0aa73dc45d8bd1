#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MacSim/Sandbox.hpp"

namespace macsim {

struct SimDistributedNotification {
    std::string name;
    std::optional<std::string> object;

    bool operator==(const SimDistributedNotification&) const = default;
};

/// The default distributed notification centre: a post reaches the matching observers of every
/// process that shares the sandbox, this one included. Each centre that observes owns a mailbox, a
/// named pipe in the sandbox's "distributed" folder, read by a thread of its own; a post writes one
/// record into every mailbox there (see README.md). The simulated Mac suspends no application, so
/// every post is delivered at once, whatever it asks for.
class SimDistributedCenter {
public:
    using Observer = std::function<void(const SimDistributedNotification&)>;
    /// Runs one delivery; the application hands its main queue here.
    using Executor = std::function<void(std::function<void()>)>;
    using ObserverID = std::uint64_t;

    /// Without an executor, observers run on the centre's receiving thread.
    explicit SimDistributedCenter(Sandbox sandbox, Executor deliver = {});
    ~SimDistributedCenter();
    SimDistributedCenter(const SimDistributedCenter&) = delete;
    SimDistributedCenter& operator=(const SimDistributedCenter&) = delete;

    // The platform's calls.

    /// No user info. A record longer than a pipe's atomic write (4096 bytes) is not sent.
    void postNotificationName(const std::string& name, const std::optional<std::string>& object,
                              bool deliverImmediately);
    /// `object` none observes every sender. None when the mailbox could not be opened.
    std::optional<ObserverID> addObserver(const std::string& name, const std::optional<std::string>& object,
                                          Observer observer);
    void removeObserver(ObserverID id);

    // The simulated machine.

    /// Opens the mailbox before any observer is added, so that a process found by others through the
    /// running-applications list already hears them: what arrives before the first observer is kept
    /// (the last `keptLimit` records) and handed to the first observer added later that matches it,
    /// through the executor (without one, on the thread that adds the observer). False when the
    /// mailbox could not be opened.
    bool listen();
    static constexpr std::size_t keptLimit = 64;
    /// What arrived before the first observer and still waits for one that matches it.
    std::vector<SimDistributedNotification> waiting() const;

    struct Post {
        SimDistributedNotification notification;
        bool deliverImmediately = false;
        bool operator==(const Post&) const = default;
    };
    /// Everything this centre posted, in order.
    std::vector<Post> posted() const;

private:
    struct Registration {
        std::string name;
        std::optional<std::string> object;
        Observer observer;
    };

    static bool matches(const Registration& registration, const SimDistributedNotification& notification);
    bool openMailbox();
    void receive();
    void deliver(const SimDistributedNotification& notification);
    void run(const Observer& observer, const SimDistributedNotification& notification);

    Sandbox box;
    Executor executor;
    mutable std::mutex lock;
    std::map<ObserverID, Registration> observers;
    ObserverID nextID = 1;
    bool observed = false; // an observer was added at some time
    std::vector<SimDistributedNotification> kept;
    std::vector<Post> posts;
    std::filesystem::path mailbox;
    int mailboxFile = -1;
    int wakeFile = -1;
    std::thread receiver;
};

} // namespace macsim
