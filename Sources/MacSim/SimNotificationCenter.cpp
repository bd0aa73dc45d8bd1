#include "MacSim/SimNotificationCenter.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>

namespace macsim {

// A serial queue on one thread. The thread holds the queue, so a task may release the centre
// itself: the loop then drains what is left and ends on its own.
class SimNotificationCenter::Queue {
public:
    void post(std::function<void()> task) {
        {
            std::lock_guard guard(mutex);
            tasks.push_back(std::move(task));
        }
        changed.notify_all();
    }

    void run() {
        std::unique_lock guard(mutex);
        while (true) {
            changed.wait(guard, [this] { return stopping || !tasks.empty(); });
            if (tasks.empty())
                return;
            auto task = std::move(tasks.front());
            tasks.pop_front();
            busy = true;
            guard.unlock();
            task();
            task = nullptr; // its captures go before the queue counts as idle
            guard.lock();
            busy = false;
            changed.notify_all();
        }
    }

    void waitUntilIdle() {
        std::unique_lock guard(mutex);
        changed.wait(guard, [this] { return tasks.empty() && !busy; });
    }

    void stop() {
        {
            std::lock_guard guard(mutex);
            stopping = true;
        }
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    bool busy = false;
    bool stopping = false;
};

SimNotificationCenter::SimNotificationCenter() : queue(std::make_shared<Queue>()) {
    worker = std::thread([queue = queue] { queue->run(); });
    workerId = worker.get_id();
}

SimNotificationCenter::~SimNotificationCenter() {
    queue->stop();
    if (std::this_thread::get_id() == workerId)
        worker.detach();
    else
        worker.join();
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
    queue->post([completion = std::move(completion), granted, error] {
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
    queue->post([completion = std::move(completion), error] {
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
    queue->waitUntilIdle();
}

bool SimNotificationCenter::onServiceQueue() const {
    return std::this_thread::get_id() == workerId;
}

} // namespace macsim
