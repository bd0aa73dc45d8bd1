#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Dispatch/QualityOfService.hpp"
#include "Dispatch/RunLoop.hpp"
#include "Dispatch/SerialQueue.hpp"
#include "QuorvelCore/Lid/LidQueue.hpp"

namespace quorvel {

/// The lid queue of the running application: one serial queue on a thread of its own, with the
/// hand-back to the main run loop. Destruction runs all queued lid work first.
class SerialLidQueue final : public LidQueue {
public:
    static constexpr const char* queueLabel = "example.quorvel.lid";

    explicit SerialLidQueue(std::shared_ptr<dispatch::RunLoop> mainLoop);

    void async(std::function<void()> work) override;
    void sync(const std::function<void()>& work) override;
    /// Posts the work to the main run loop; it asserts there that it runs on the main thread.
    void main(std::function<void()> work) override;

    const std::string& label() const { return queue.label(); }
    dispatch::QualityOfService quality() const { return queue.quality(); }

private:
    // Declared before the queue so that it outlives the queue's last work, which may still hand back.
    std::shared_ptr<dispatch::RunLoop> mainLoop;
    dispatch::SerialQueue queue{queueLabel, dispatch::QualityOfService::userInitiated};
};

} // namespace quorvel
