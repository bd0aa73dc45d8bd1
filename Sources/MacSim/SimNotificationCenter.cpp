#include "MacSim/SimNotificationCenter.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "Dispatch/SerialQueue.hpp"

namespace macsim {

// Counts the centre's work that has not finished yet, so a waiter also sees work queued by work.
struct SimNotificationCenter::Outstanding {
    std::mutex mutex;
    std::condition_variable finished;
    int count = 0;
};

SimNotificationCenter::SimNotificationCenter(std::shared_ptr<dispatch::WorkQueue> queue)
    : queue(queue ? std::move(queue)
                  : std::make_shared<dispatch::SerialQueue>("com.apple.usernotifications")),
      outstanding(std::make_shared<Outstanding>()) {}

void SimNotificationCenter::post(std::function<void()> work) {
    {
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

void SimNotificationCenter::requestAuthorization(unsigned, AuthorizationCompletion completion) {
    bool granted = false;
    std::optional<ServiceError> error;
    {
        std::lock_guard guard(lock);
        ++requests;
        if (status == AuthorizationStatus::notDetermined) {
            ++promptCount;
            status = scripted.granted ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
        }
        granted = status == AuthorizationStatus::authorized;
        error = scripted.error;
    }
    post([completion = std::move(completion), granted, error] {
        if (completion)
            completion(granted, error);
    });
}

void SimNotificationCenter::add(Request request, AddCompletion completion) {
    std::optional<ServiceError> error;
    {
        std::lock_guard guard(lock);
        added.push_back(request);
        if (status != AuthorizationStatus::authorized)
            error = ServiceError{errorDomain, notificationsNotAllowed,
                                 "Notifications are not allowed for this application"};
        else if (addFailure)
            error = addFailure;
        else {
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

std::vector<SimNotificationCenter::Request> SimNotificationCenter::deliveredNotifications() const {
    std::lock_guard guard(lock);
    return delivered;
}

void SimNotificationCenter::setDelegate(std::weak_ptr<Delegate> newDelegate) {
    std::lock_guard guard(lock);
    delegate = std::move(newDelegate);
}

void SimNotificationCenter::scriptAuthorization(AuthorizationAnswer answer) {
    std::lock_guard guard(lock);
    scripted = std::move(answer);
}

void SimNotificationCenter::setAuthorizationStatus(AuthorizationStatus newStatus) {
    std::lock_guard guard(lock);
    status = newStatus;
}

void SimNotificationCenter::failAdding(std::optional<ServiceError> error) {
    std::lock_guard guard(lock);
    addFailure = std::move(error);
}

SimNotificationCenter::AuthorizationStatus SimNotificationCenter::authorizationStatus() const {
    std::lock_guard guard(lock);
    return status;
}

int SimNotificationCenter::authorizationRequests() const {
    std::lock_guard guard(lock);
    return requests;
}

int SimNotificationCenter::prompts() const {
    std::lock_guard guard(lock);
    return promptCount;
}

std::vector<SimNotificationCenter::Request> SimNotificationCenter::addedRequests() const {
    std::lock_guard guard(lock);
    return added;
}

bool SimNotificationCenter::click(const std::string& identifier) {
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
    if (receiver)
        receiver->didReceive({*request, defaultActionIdentifier}, [counter = responses] { ++*counter; });
    return true;
}

int SimNotificationCenter::completedResponses() const {
    return responses->load();
}

void SimNotificationCenter::waitUntilIdle() {
    std::unique_lock guard(outstanding->mutex);
    outstanding->finished.wait(guard, [this] { return outstanding->count == 0; });
}

bool SimNotificationCenter::onServiceQueue() const {
    return queue->isCurrent();
}

} // namespace macsim
