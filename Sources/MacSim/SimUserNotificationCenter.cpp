/*
 * Simulates the notification centre. Authorization, added and delivered requests and the scripted
 * answers sit under one mutex, and every completion runs later on a work queue through post.
 * Outstanding counts the posted work, so waitUntilIdle can block until it drains, including work
 * posted by other work. The permission status is read from a kept file at construction and written
 * back when a prompt or setAuthorizationStatus changes it. Clicking removes a delivered request
 * and hands it to the delegate outside the lock.
 */
#include "MacSim/SimUserNotificationCenter.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <utility>

#include "Dispatch/SerialQueue.hpp"
#include "MacSim/SimMac.hpp"

namespace macsim {

namespace {

// The file holds one of these words on a line.
constexpr std::pair<SimUserNotificationCenter::AuthorizationStatus, std::string_view> permissionWords[] = {
    {SimUserNotificationCenter::AuthorizationStatus::notDetermined, "not-determined"},
    {SimUserNotificationCenter::AuthorizationStatus::denied, "denied"},
    {SimUserNotificationCenter::AuthorizationStatus::authorized, "authorized"},
};

} // namespace

// Counts the centre's work that has not finished yet, so a waiter also sees work queued by work.
struct SimUserNotificationCenter::Outstanding {
    std::mutex mutex;
    std::condition_variable finished;
    int count = 0;
};

SimUserNotificationCenter::SimUserNotificationCenter(std::shared_ptr<dispatch::WorkQueue> queue)
    : queue(queue ? std::move(queue)
                  : std::make_shared<dispatch::SerialQueue>("com.apple.usernotifications")),
      outstanding(std::make_shared<Outstanding>()) {}

SimUserNotificationCenter::SimUserNotificationCenter(std::filesystem::path file, StoreReports reports,
                                                     std::shared_ptr<dispatch::WorkQueue> queue)
    : SimUserNotificationCenter(std::move(queue)) {
    std::string name = file.string();
    kept.emplace(std::move(file), std::move(name), "the permission is asked for again", std::move(reports));
    // Without a readable kept word, the status stays as initialised.
    if (const auto keptValue = readKeptWord(*kept, permissionWords))
        status = *keptValue;
}

std::optional<std::filesystem::path> SimUserNotificationCenter::fileFor(const SimMac& mac,
                                                                        const std::string& identifier) {
    return mac.state().applicationFile("notifications", identifier);
}

void SimUserNotificationCenter::keep() {
    // keptLock serialises saves apart from lock; authorizationStatus takes lock inside, so the
    // saved word is the status at save time.
    std::lock_guard guard(keptLock);
    // A save that fails is told by the file; the permission holds for as long as this centre lives.
    if (kept)
        kept->save(keptWordText(permissionWords, authorizationStatus()));
}

void SimUserNotificationCenter::post(std::function<void()> work) {
    {
        // The count rises before queueing, so a waiter called right after post cannot see zero
        // before the work runs.
        std::lock_guard guard(outstanding->mutex);
        ++outstanding->count;
    }
    queue->async([counter = outstanding, work = std::move(work)]() mutable {
        work();
        work = nullptr; // its captures go before the work counts as finished
        std::lock_guard guard(counter->mutex);
        if (--counter->count == 0)
            counter->finished.notify_all();
    });
}

// Only the first request while the status is notDetermined prompts and stores the scripted answer;
// later requests report the settled status, so after a denial they report false without prompting.
// The scripted error is passed on either way.
void SimUserNotificationCenter::requestAuthorization(unsigned, AuthorizationCompletion completion) {
    bool granted = false;
    bool prompted = false;
    std::optional<ServiceError> error;
    {
        std::lock_guard guard(lock);
        ++requests;
        if (status == AuthorizationStatus::notDetermined) {
            ++promptCount;
            prompted = true;
            status = scripted.granted ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
        }
        granted = status == AuthorizationStatus::authorized;
        error = scripted.error;
    }
    // The save happens after lock is released.
    if (prompted)
        keep();
    post([completion = std::move(completion), granted, error] {
        if (completion)
            completion(granted, error);
    });
}

void SimUserNotificationCenter::add(Request request, AddCompletion completion) {
    std::optional<ServiceError> error;
    {
        std::lock_guard guard(lock);
        added.push_back(request);
        // Every request is recorded in added, even a refused one; only an authorized add without a
        // scripted failure is delivered.
        if (status != AuthorizationStatus::authorized)
            error = ServiceError{errorDomain, notificationsNotAllowed,
                                 "Notifications are not allowed for this application"};
        else if (addFailure)
            error = addFailure;
        else {
            // A new request replaces a delivered one with the same identifier, moving it to the
            // end.
            std::erase_if(delivered,
                          [&](const Request& shown) { return shown.identifier == request.identifier; });
            delivered.push_back(std::move(request));
        }
    }
    post([completion = std::move(completion), error] {
        if (completion)
            completion(error);
    });
}

std::vector<SimUserNotificationCenter::Request> SimUserNotificationCenter::deliveredNotifications() const {
    std::lock_guard guard(lock);
    return delivered;
}

void SimUserNotificationCenter::setDelegate(std::weak_ptr<Delegate> newDelegate) {
    std::lock_guard guard(lock);
    delegate = std::move(newDelegate);
}

void SimUserNotificationCenter::scriptAuthorization(AuthorizationAnswer answer) {
    std::lock_guard guard(lock);
    scripted = std::move(answer);
}

void SimUserNotificationCenter::setAuthorizationStatus(AuthorizationStatus newStatus) {
    {
        std::lock_guard guard(lock);
        if (std::exchange(status, newStatus) == newStatus)
            return;
    }
    keep();
}

void SimUserNotificationCenter::failAdding(std::optional<ServiceError> error) {
    std::lock_guard guard(lock);
    addFailure = std::move(error);
}

SimUserNotificationCenter::AuthorizationStatus SimUserNotificationCenter::authorizationStatus() const {
    std::lock_guard guard(lock);
    return status;
}

int SimUserNotificationCenter::authorizationRequests() const {
    std::lock_guard guard(lock);
    return requests;
}

int SimUserNotificationCenter::prompts() const {
    std::lock_guard guard(lock);
    return promptCount;
}

std::vector<SimUserNotificationCenter::Request> SimUserNotificationCenter::addedRequests() const {
    std::lock_guard guard(lock);
    return added;
}

// Returns false for an identifier that is not delivered, such as one already clicked.
bool SimUserNotificationCenter::click(const std::string& identifier) {
    std::optional<Request> request;
    std::shared_ptr<Delegate> receiver;
    {
        std::lock_guard guard(lock);
        auto found = std::find_if(delivered.begin(), delivered.end(),
                                  [&](const Request& shown) { return shown.identifier == identifier; });
        if (found == delivered.end())
            return false;
        request = *found;
        delivered.erase(found);
        receiver = delegate.lock();
    }
    // The delegate is called outside the lock so it may call back into the centre; its completion
    // handler captures the response counter and bumps it.
    if (receiver)
        receiver->didReceive({*request, defaultActionIdentifier}, [counter = responses] { ++*counter; });
    return true;
}

int SimUserNotificationCenter::completedResponses() const {
    return responses->load();
}

// Waits on the count rather than on the queue, so completions posted from inside other work are
// waited for too.
void SimUserNotificationCenter::waitUntilIdle() {
    std::unique_lock guard(outstanding->mutex);
    outstanding->finished.wait(guard, [this] { return outstanding->count == 0; });
}

bool SimUserNotificationCenter::onServiceQueue() const {
    return queue->isCurrent();
}

} // namespace macsim
