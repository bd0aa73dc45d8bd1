#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace dispatch {

/// Threads that take work from one first-in, first-out list; the machinery of SerialQueue (one
/// thread) and BackgroundQueue. The threads accept no process signals, so that the main loop can
/// read them as events. Destruction runs everything queued, then joins the threads.
class WorkerPool {
public:
    using Work = std::function<void()>;

    explicit WorkerPool(std::size_t threadCount);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// Safe from any thread.
    void add(Work work);
    bool runsOnCurrentThread() const;
    /// Waits until no work is queued or running. Never call it from the pool's own work.
    void waitUntilIdle();

private:
    struct State;
    static void serve(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::vector<std::thread> threads_;
};

} // namespace dispatch
