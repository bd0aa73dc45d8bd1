#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/WorkQueue.hpp"
#include "MacSim/KeptFile.hpp"
#include "MacSim/ServiceError.hpp"

namespace macsim {

class SimMac;

/// The user-notification centre of this application. Permission answers and add completions arrive
/// on the centre's own serial queue, never on the caller's thread. The permission is the system's: it
/// keeps the owner's answer when the application ends.
class SimUserNotificationCenter {
public:
    /// Authorization options.
    static constexpr unsigned optionBadge = 1;
    static constexpr unsigned optionSound = 2;
    static constexpr unsigned optionAlert = 4;

    static constexpr const char* errorDomain = "UNErrorDomain";
    /// The error of an add while the owner has not allowed notifications.
    static constexpr long long notificationsNotAllowed = 1;

    enum class AuthorizationStatus { notDetermined, denied, authorized };

    struct Content {
        std::string title;
        std::string body;

        bool operator==(const Content&) const = default;
    };

    /// A request without a trigger: shown at once.
    struct Request {
        std::string identifier;
        Content content;

        bool operator==(const Request&) const = default;
    };

    /// The owner's answer to the permission prompt, and an error the service may add to any answer.
    struct AuthorizationAnswer {
        bool granted = true;
        std::optional<ServiceError> error;

        bool operator==(const AuthorizationAnswer&) const = default;
    };

    struct Response {
        Request request;
        std::string actionIdentifier;
    };

    /// Receives the owner's action on a delivered notification, on the thread that delivered it.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void didReceive(const Response& response, std::function<void()> completionHandler) = 0;
    };

    using AuthorizationCompletion = std::function<void(bool granted, std::optional<ServiceError> error)>;
    using AddCompletion = std::function<void(std::optional<ServiceError> error)>;

    static constexpr const char* defaultActionIdentifier = "com.apple.UNNotificationDefaultActionIdentifier";

    /// The centre answers on `queue`: by default a serial queue of its own; tests may hand in a
    /// queue they run by hand.
    explicit SimUserNotificationCenter(std::shared_ptr<dispatch::WorkQueue> queue = nullptr);
    /// A centre whose permission the Mac keeps in `file`: read now and saved at each change, so a later
    /// start of the application finds the owner's answer. `reports` hear of a file that is damaged or
    /// unreadable (the permission is then not determined) and of a failed save.
    SimUserNotificationCenter(std::filesystem::path file, StoreReports reports,
                              std::shared_ptr<dispatch::WorkQueue> queue = nullptr);
    /// Where a Mac keeps the notification permission of the application `identifier`, in its state
    /// folder; none for an identifier that names no file of its own.
    static std::optional<std::filesystem::path> fileFor(const SimMac& mac, const std::string& identifier);
    SimUserNotificationCenter(const SimUserNotificationCenter&) = delete;
    SimUserNotificationCenter& operator=(const SimUserNotificationCenter&) = delete;

    /// The first request prompts the owner, whose scripted answer is kept; later ones answer what
    /// was kept without a prompt.
    void requestAuthorization(unsigned options, AuthorizationCompletion completion);
    /// Shows the request at once, replacing a delivered one with the same identifier; fails while
    /// notifications are not authorized or while adding is made to fail.
    void add(Request request, AddCompletion completion);
    std::vector<Request> deliveredNotifications() const;
    void setDelegate(std::weak_ptr<Delegate> delegate);

    // The world around the application.

    /// The owner's answer at the prompt (granted by default), and an error to send along.
    void scriptAuthorization(AuthorizationAnswer answer);
    /// The owner changes the permission in the system settings.
    void setAuthorizationStatus(AuthorizationStatus status);
    void failAdding(std::optional<ServiceError> error);

    AuthorizationStatus authorizationStatus() const;
    int authorizationRequests() const;
    int prompts() const;
    /// Every request handed to `add`, in order, whether it was shown or not.
    std::vector<Request> addedRequests() const;

    /// The owner clicks a delivered notification: it leaves the list and the delegate receives the
    /// default action on the calling thread. False when no such notification is delivered.
    bool click(const std::string& identifier);
    int completedResponses() const;

    /// Blocks until the centre's queue has run everything the centre handed to it, including work
    /// handed over by that work. Only for a queue that runs by itself.
    void waitUntilIdle();
    /// Whether the calling thread runs the centre's queue.
    bool onServiceQueue() const;

private:
    struct Outstanding;

    void post(std::function<void()> work);
    /// Saves the permission as it stands now.
    void keep();

    std::shared_ptr<dispatch::WorkQueue> queue;
    std::shared_ptr<Outstanding> outstanding;

    mutable std::mutex lock;
    AuthorizationAnswer scripted;
    AuthorizationStatus status = AuthorizationStatus::notDetermined;
    std::optional<ServiceError> addFailure;
    std::vector<Request> delivered;
    std::vector<Request> added;
    std::weak_ptr<Delegate> delegate;
    int requests = 0;
    int promptCount = 0;
    // Saves run under a lock of their own, so the reports never run under the centre's.
    std::mutex keptLock;
    std::optional<KeptFile> kept;
    // Shared with the completion handlers, which may run after the centre is gone.
    std::shared_ptr<std::atomic<int>> responses = std::make_shared<std::atomic<int>>(0);
};

} // namespace macsim
