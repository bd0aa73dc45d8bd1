#include "Dispatch/TimerQueue.hpp"

#include <cmath>

namespace dispatch {

namespace {

double nextRepeat(double fireTime, double interval, double monotonicNow) {
    double next = fireTime + interval;
    if (next > monotonicNow) {
        return next;
    }
    // A loop that was held up fires once for all the firings it missed, like a late alarm clock.
    double missed = std::floor((monotonicNow - fireTime) / interval);
    next = fireTime + (missed + 1) * interval;
    return next > monotonicNow ? next : monotonicNow + interval;
}

} // namespace

std::uint64_t TimerQueue::add(const TimerInfo& info, Action action) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextId_++;
    records_.emplace(id, Record{info, std::move(action)});
    order_.emplace(info.fireTime, id);
    if (info.fireDate) {
        wallTimers_.insert(id);
    }
    return id;
}

void TimerQueue::cancel(std::uint64_t id) {
    // Declared before the lock so that it is destroyed after the lock is released: the action's
    // captures may own timers of this queue.
    Action released;
    std::lock_guard lock(mutex_);
    auto found = records_.find(id);
    if (found == records_.end()) {
        return;
    }
    order_.erase({found->second.info.fireTime, id});
    wallTimers_.erase(id);
    released = std::move(found->second.action);
    records_.erase(found);
}

std::optional<TimerInfo> TimerQueue::info(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    auto found = records_.find(id);
    if (found == records_.end()) {
        return std::nullopt;
    }
    return found->second.info;
}

std::vector<TimerInfo> TimerQueue::pending() const {
    std::lock_guard lock(mutex_);
    std::vector<TimerInfo> result;
    result.reserve(order_.size());
    for (const auto& [fireTime, id] : order_) {
        result.push_back(records_.at(id).info);
    }
    return result;
}

std::size_t TimerQueue::count() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

std::optional<double> TimerQueue::nextFireTime() const {
    std::lock_guard lock(mutex_);
    if (order_.empty()) {
        return std::nullopt;
    }
    return order_.begin()->first;
}

bool TimerQueue::hasWallTimers() const {
    std::lock_guard lock(mutex_);
    return !wallTimers_.empty();
}

void TimerQueue::rebaseWall(double wallLead) {
    if (!std::isfinite(wallLead)) {
        return;
    }
    std::lock_guard lock(mutex_);
    for (std::uint64_t id : wallTimers_) {
        TimerInfo& info = records_.at(id).info;
        double fireTime = info.fireDate->secondsSinceReference - wallLead;
        if (fireTime != info.fireTime) {
            order_.erase({info.fireTime, id});
            info.fireTime = fireTime;
            order_.emplace(fireTime, id);
        }
    }
}

TimerQueue::Action TimerQueue::takeDue(double monotonicNow) {
    std::lock_guard lock(mutex_);
    if (order_.empty() || order_.begin()->first > monotonicNow) {
        return nullptr;
    }
    auto [fireTime, id] = *order_.begin();
    order_.erase(order_.begin());
    auto found = records_.find(id);
    TimerInfo& info = found->second.info;
    if (info.interval <= 0) {
        Action action = std::move(found->second.action);
        wallTimers_.erase(id);
        records_.erase(found);
        return action;
    }
    info.fireTime = nextRepeat(fireTime, info.interval, monotonicNow);
    order_.emplace(info.fireTime, id);
    return found->second.action;
}

} // namespace dispatch
