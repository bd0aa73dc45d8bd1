#include "Quorvel/Platform/EngineHost.hpp"

#include <algorithm>

namespace quorvel {

EngineHost::EngineHost(std::shared_ptr<ActivityEngine> engine, std::shared_ptr<FileLog> log,
                       std::shared_ptr<dispatch::RunLoop> mainLoop)
    : driven(std::move(engine)), log(std::move(log)), mainLoop(std::move(mainLoop)) {}

void EngineHost::start(const EngineSettings& settings) {
    mainLoop->assertMainThread();
    driven->start(settings);
    rearm();
}

void EngineHost::rearm() {
    mainLoop->assertMainThread();
    timer.invalidate();
    double delay = driven->tick();
    auto fire = [weak = weak_from_this(), loop = mainLoop] {
        loop->assertMainThread();
        if (auto host = weak.lock())
            host->rearm();
    };
    timer = mainLoop->scheduleOnce(delay, std::move(fire), std::min(delay / 10, 0.02));
}

void EngineHost::stop() {
    mainLoop->assertMainThread();
    timer.invalidate();
    driven->stop();
}

} // namespace quorvel
