#include "QuorvelCore/Lid/SerialLidQueue.hpp"

#include <utility>

namespace quorvel {

SerialLidQueue::SerialLidQueue(std::shared_ptr<dispatch::RunLoop> mainLoop) : mainLoop(std::move(mainLoop)) {}

void SerialLidQueue::async(std::function<void()> work) {
    queue.async(std::move(work));
}

void SerialLidQueue::sync(const std::function<void()>& work) {
    queue.sync(work);
}

void SerialLidQueue::main(std::function<void()> work) {
    // The loop runs its own posted work, so it is alive whenever this runs.
    dispatch::RunLoop* loop = mainLoop.get();
    mainLoop->post([loop, work = std::move(work)] {
        loop->assertMainThread();
        if (work)
            work();
    });
}

} // namespace quorvel
