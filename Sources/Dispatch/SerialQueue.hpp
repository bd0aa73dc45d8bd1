#pragma once

#include <string>

#include "Dispatch/QualityOfService.hpp"
#include "Dispatch/WorkQueue.hpp"
#include "Dispatch/WorkerPool.hpp"

namespace dispatch {

/// A serial queue on a thread of its own. Destruction runs everything queued, then ends the thread.
class SerialQueue final : public WorkQueue {
public:
    explicit SerialQueue(std::string label, QualityOfService quality = QualityOfService::standard);

    const std::string& label() const override { return label_; }
    QualityOfService quality() const { return quality_; }
    void async(Work work) override;
    void sync(const Work& work) override;
    bool isCurrent() const override;
    /// Returns once all work queued before the call has run; at once from the queue's own work.
    void waitUntilDrained();

private:
    std::string label_;
    QualityOfService quality_ = QualityOfService::standard;
    WorkerPool pool_{1};
};

} // namespace dispatch
