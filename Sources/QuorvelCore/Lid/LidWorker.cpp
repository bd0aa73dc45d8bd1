#include "QuorvelCore/Lid/LidWorker.hpp"

namespace quorvel {

namespace {

LidWorker::Snapshot snapshot(const LidMode& mode) {
    return LidWorker::Snapshot{mode.state(), mode.lastStop(), mode.restorePending(), mode.guardMissing(),
                               mode.lastEnd()};
}

} // namespace

LidWorker::LidWorker(Private, std::shared_ptr<LidMode> mode, std::shared_ptr<LidQueue> queue)
    : queue(std::move(queue)), mode(std::move(mode)) {}

LidWorker::~LidWorker() {
    run([](LidMode& mode) { mode.onChange = nullptr; });
}

std::shared_ptr<LidWorker> LidWorker::create(std::shared_ptr<LidMode> mode, std::shared_ptr<LidQueue> queue) {
    auto worker = std::make_shared<LidWorker>(Private{}, std::move(mode), std::move(queue));
    std::weak_ptr<LidWorker> weakWorker = worker;
    // Raw pointers: the mode calls onChange only from its own operations, which run on this queue.
    LidQueue* lidQueue = worker->queue.get();
    worker->run([weakWorker, lidQueue](LidMode& mode) {
        LidMode* publisher = &mode;
        mode.onChange = [weakWorker, lidQueue, publisher] {
            // The worker is looked at only on the main thread, so it is never released here.
            lidQueue->main([weakWorker, state = snapshot(*publisher)] {
                auto worker = weakWorker.lock();
                if (worker && worker->onSnapshot)
                    worker->onSnapshot(state);
            });
        };
    });
    return worker;
}

} // namespace quorvel
