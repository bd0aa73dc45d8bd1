/*
 * Holds work in a locked deque until the test drains it with runNext or runAll; each item runs on
 * the calling thread through runHere, which marks that thread as the runner so isCurrent is true
 * inside the work. takeNext moves work out under the lock and runs it after release, so work may
 * queue more. sync drains the backlog, then runs its own work in place.
 */
#include "Dispatch/ManualQueue.hpp"

#include <utility>

namespace dispatch {

ManualQueue::ManualQueue(std::string label) : label_(std::move(label)) {}

void ManualQueue::async(Work work) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(work));
}

void ManualQueue::sync(const Work& work) {
    // From inside queued work the backlog is left alone, so a nested sync runs its work at once.
    if (!isCurrent()) {
        runAll();
    }
    runHere(work);
}

bool ManualQueue::isCurrent() const {
    return runner_.load() == std::this_thread::get_id();
}

bool ManualQueue::runNext() {
    auto work = takeNext();
    if (!work) {
        return false;
    }
    runHere(*work);
    return true;
}

std::size_t ManualQueue::runAll() {
    std::size_t count = 0;
    while (runNext()) {
        ++count;
    }
    return count;
}

std::size_t ManualQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return queued_.size();
}

std::optional<WorkQueue::Work> ManualQueue::takeNext() {
    std::lock_guard lock(mutex_);
    if (queued_.empty()) {
        return std::nullopt;
    }
    Work work = std::move(queued_.front());
    queued_.pop_front();
    return work;
}

// Marks the calling thread as the queue's while the work runs, so the work sees itself on the queue.
void ManualQueue::runHere(const Work& work) {
    auto previous = runner_.exchange(std::this_thread::get_id());
    if (work) {
        work();
    }
    runner_ = previous;
}

} // namespace dispatch
