#include "Dispatch/SerialQueue.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace dispatch {

SerialQueue::SerialQueue(std::string label, QualityOfService quality)
    : label_(std::move(label)), quality_(quality) {}

void SerialQueue::async(Work work) {
    pool_.add(std::move(work));
}

void SerialQueue::sync(const Work& work) {
    if (isCurrent()) {
        if (work) {
            work();
        }
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    pool_.add([&] {
        if (work) {
            work();
        }
        // Notified under the lock: the waiter may return and destroy all three as soon as it can
        // lock again.
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const {
    return pool_.runsOnCurrentThread();
}

void SerialQueue::waitUntilDrained() {
    sync([] {});
}

} // namespace dispatch
