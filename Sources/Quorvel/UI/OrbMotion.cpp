/*
 * Builds the orb's shared animated state on a run loop, clears each ring some time after its end,
 * and joins the change notices of all five published fields into one callback. The handle it
 * returns clears every inner subscription together.
 */
#include "Quorvel/UI/OrbMotion.hpp"

#include <algorithm>
#include <vector>

namespace quorvel {

std::shared_ptr<OrbMotion> OrbMotion::make(std::shared_ptr<dispatch::RunLoop> loop) {
    return std::make_shared<OrbMotion>(Private{}, std::move(loop));
}

OrbMotion::OrbMotion(Private, std::shared_ptr<dispatch::RunLoop> runLoop) : loop(std::move(runLoop)) {
    breathStart.set(loop->wallNow());
}

void OrbMotion::startRing(Date at) {
    ringEnd.set(at);
    // Example: a ring ending 2 s from now is checked after 2.35 s, while one that ended 1 s ago is
    // checked after 0.35 s.
    const double delay = std::max(at.secondsSince(loop->wallNow()), 0.0) + ringLinger;
    std::weak_ptr<OrbMotion> weak = weak_from_this();
    loop->postAfter(delay, [weak, at] {
        // A later ring with another end is left alone.
        if (auto motion = weak.lock(); motion && motion->ringEnd.get() == at)
            motion->ringEnd.set(std::nullopt);
    });
}

Subscription OrbMotion::subscribe(std::function<void()> changed) {
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto call = [shared](const auto&) { (*shared)(); };
    auto all = std::make_shared<std::vector<Subscription>>();
    all->push_back(hovering.subscribe(call));
    all->push_back(level.subscribe(call));
    all->push_back(breathStart.subscribe(call));
    all->push_back(ringEnd.subscribe(call));
    all->push_back(seen.subscribe(call));
    // The inner subscriptions live in one shared vector, so clearing it through the returned
    // handle releases all five together.
    return Subscription([all] { all->clear(); });
}

} // namespace quorvel
