#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace macsim {

struct SimNotification {
    std::string name;
    /// The sender's object; distributed notifications carry a text, or nothing.
    std::optional<std::string> object;

    bool operator==(const SimNotification&) const = default;
};

/// What a distributed-notification observer wants while the application is inactive.
enum class SuspensionBehavior { drop, deliverImmediately };

/// A notification centre of the simulated Mac (the workspace's, or the distributed one). Observers are
/// called on the posting thread, which in the simulated machine is the main thread.
class SimNotificationCenter {
public:
    using Token = std::uint64_t;
    using Handler = std::function<void(const SimNotification&)>;

    // The platform's calls.

    /// A block observation of one name; `object` none means any sender. The token removes it.
    Token addObserver(const std::string& name, std::optional<std::string> object, Handler handler);
    void removeObserver(Token token);
    /// An observer object's registration (the selector form): `observer` identifies it for removal.
    void addObserver(const void* observer, Handler handler, const std::string& name,
                     std::optional<std::string> object,
                     SuspensionBehavior behavior = SuspensionBehavior::drop);
    /// Removes every registration of the observer object.
    void removeObserver(const void* observer);

    // The simulated machine.

    /// Delivers to every observer of the name and object at the moment of posting.
    void post(const std::string& name, std::optional<std::string> object = std::nullopt);
    /// An inactive application only hears observers that asked for immediate delivery.
    void setSuspended(bool suspended) { isSuspended = suspended; }
    /// Registrations for the name, of either form.
    std::size_t observerCount(const std::string& name) const;

private:
    struct Observation {
        Token token = 0;
        const void* observer = nullptr;
        std::string name;
        std::optional<std::string> object;
        SuspensionBehavior behavior = SuspensionBehavior::drop;
        Handler handler;
    };

    std::vector<Observation> observations;
    Token nextToken = 1;
    bool isSuspended = false;
};

} // namespace macsim
