/*
 * Hands each piece of work to a WorkerPool of the given thread count; the quality is only kept and
 * returned.
 */
#include "Dispatch/BackgroundQueue.hpp"

#include <utility>

namespace dispatch {

BackgroundQueue::BackgroundQueue(QualityOfService quality, std::size_t threadCount)
    : quality_(quality), pool_(threadCount) {}

void BackgroundQueue::async(Work work) {
    pool_.add(std::move(work));
}

void BackgroundQueue::waitUntilIdle() {
    pool_.waitUntilIdle();
}

} // namespace dispatch
