#include "Dispatch/WorkerPool.hpp"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <pthread.h>

namespace dispatch {

struct WorkerPool::State {
    std::mutex mutex;
    std::condition_variable workArrived;
    std::condition_variable becameIdle;
    std::deque<Work> queued;
    std::size_t running = 0;
    bool closing = false;
};

namespace {

// A thread starts with the signal mask of its creator, so the mask is narrowed around the creation.
// Faults stay deliverable so that a crash in the work still reports where it happened.
std::thread startWithoutSignals(std::function<void()> body) {
    sigset_t blocked;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) {
        sigdelset(&blocked, fault);
    }
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

} // namespace

WorkerPool::WorkerPool(std::size_t threadCount) : state_(std::make_shared<State>()) {
    for (std::size_t index = 0; index < std::max<std::size_t>(threadCount, 1); ++index) {
        threads_.push_back(startWithoutSignals([state = state_] { serve(state); }));
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
    }
    state_->workArrived.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.get_id() == std::this_thread::get_id()) {
            // The pool's own work released it. This thread cannot join itself; it finishes the
            // queued work and ends on its own, keeping the shared state alive until then.
            thread.detach();
        } else {
            thread.join();
        }
    }
}

void WorkerPool::add(Work work) {
    {
        std::lock_guard lock(state_->mutex);
        state_->queued.push_back(std::move(work));
    }
    state_->workArrived.notify_one();
}

bool WorkerPool::runsOnCurrentThread() const {
    auto self = std::this_thread::get_id();
    return std::any_of(threads_.begin(), threads_.end(),
                       [self](const std::thread& thread) { return thread.get_id() == self; });
}

void WorkerPool::waitUntilIdle() {
    std::unique_lock lock(state_->mutex);
    state_->becameIdle.wait(lock, [this] { return state_->queued.empty() && state_->running == 0; });
}

void WorkerPool::serve(const std::shared_ptr<State>& state) {
    while (true) {
        Work work;
        {
            std::unique_lock lock(state->mutex);
            state->workArrived.wait(lock, [&] { return !state->queued.empty() || state->closing; });
            if (state->queued.empty()) {
                return;
            }
            work = std::move(state->queued.front());
            state->queued.pop_front();
            ++state->running;
        }
        if (work) {
            work();
        }
        // The work's captures go before the count drops, so a waiter sees them released.
        work = nullptr;
        std::lock_guard lock(state->mutex);
        if (--state->running == 0 && state->queued.empty()) {
            state->becameIdle.notify_all();
        }
    }
}

} // namespace dispatch
