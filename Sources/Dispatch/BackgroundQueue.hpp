#pragma once

#include <cstddef>
#include <functional>

#include "Dispatch/QualityOfService.hpp"
#include "Dispatch/WorkerPool.hpp"

namespace dispatch {

/// One-off work off the main thread on a small pool of threads, in no promised order. Destruction
/// runs everything queued, then joins the threads, so no work outlives the queue.
class BackgroundQueue {
public:
    using Work = std::function<void()>;

    explicit BackgroundQueue(QualityOfService quality = QualityOfService::utility,
                             std::size_t threadCount = 2);

    QualityOfService quality() const { return quality_; }
    /// Safe from any thread.
    void async(Work work);
    /// Waits until no work is queued or running. Never call it from the queue's own work.
    void waitUntilIdle();

private:
    QualityOfService quality_ = QualityOfService::utility;
    WorkerPool pool_;
};

} // namespace dispatch
