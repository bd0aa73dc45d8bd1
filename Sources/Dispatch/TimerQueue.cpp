/*
 * Keeps each timer's record in a map by id and its schedule position in a set ordered by
 * (fireTime, id), so the set's first entry is the next due. Ids rise from 1, which breaks ties in
 * creation order. wallTimers_ lists wall-date timers for rebaseWall. A parked re-armable timer
 * keeps its set node in its record, and arm puts that node back with extract/insert. takeDue hands
 * out a shared pointer, so the action runs and can be destroyed outside the one mutex that every
 * entry point takes.
 */
#include "Dispatch/TimerQueue.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dispatch {

namespace {

// Example: fireTime 10, interval 3, now 20. Then 13 is not after 20, missed is floor(10/3) = 3,
// and next is 10 + 4·3 = 22. The last guard covers rounding that lands on or before now.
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

std::uint64_t TimerQueue::add(const TimerInfo& info, Action action, bool rearmable, bool armed) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextId_++;
    records_.emplace(id, Record{info, std::move(action), rearmable, armed, {}});
    if (armed) {
        order_.emplace(info.fireTime, id);
        if (info.fireDate) {
            wallTimers_.insert(id);
        }
    }
    return id;
}

bool TimerQueue::arm(std::uint64_t id, const TimerInfo& info) {
    std::lock_guard lock(mutex_);
    auto found = records_.find(id);
    if (found == records_.end()) {
        return false;
    }
    Record& record = found->second;
    if (record.armed) {
        // An armed timer's node is pulled out for reuse; a parked one already holds its node from
        // park.
        record.parked = order_.extract({record.info.fireTime, id});
    }
    wallTimers_.erase(id);
    // Wall membership follows the new info, so arming without a date drops an earlier wall date.
    if (info.fireDate) {
        wallTimers_.insert(id);
    }
    record.info = info;
    record.armed = true;
    if (record.parked) {
        // The node's key is overwritten and the node reinserted without allocating. A timer
        // created unarmed has no node yet and gets a fresh entry.
        record.parked.value() = {info.fireTime, id};
        order_.insert(std::move(record.parked));
    } else {
        order_.emplace(info.fireTime, id);
    }
    return true;
}

void TimerQueue::disarm(std::uint64_t id) {
    // Declared before the lock for the same reason as in cancel.
    Action released;
    std::lock_guard lock(mutex_);
    auto found = records_.find(id);
    if (found == records_.end()) {
        return;
    }
    // A re-armable timer only parks: its record and action stay so that arm can find it again.
    if (found->second.rearmable) {
        park(found->second, id);
        return;
    }
    // Erasing a key that is not in the order does nothing, so no armed check is needed here.
    order_.erase({found->second.info.fireTime, id});
    wallTimers_.erase(id);
    released = std::move(found->second.action);
    records_.erase(found);
}

// Takes an armed re-armable timer off the schedule, keeping its entry of the order.
void TimerQueue::park(Record& record, std::uint64_t id) {
    // Without this check, extracting a missing key would overwrite a parked node with an empty
    // one.
    if (!record.armed) {
        return;
    }
    record.parked = order_.extract({record.info.fireTime, id});
    wallTimers_.erase(id);
    record.armed = false;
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
    if (found->second.armed) {
        order_.erase({found->second.info.fireTime, id});
    }
    wallTimers_.erase(id);
    released = std::move(found->second.action);
    records_.erase(found);
}

// Disarmed timers report none, which makes Timer::isValid false for a parked reusable timer.
std::optional<TimerInfo> TimerQueue::info(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    auto found = records_.find(id);
    if (found == records_.end() || !found->second.armed) {
        return std::nullopt;
    }
    return found->second.info;
}

std::vector<TimerInfo> TimerQueue::pending() const {
    std::lock_guard lock(mutex_);
    std::vector<TimerInfo> result;
    result.reserve(order_.size());
    // Walking the set yields the infos in firing order.
    for (const auto& [fireTime, id] : order_) {
        result.push_back(records_.at(id).info);
    }
    return result;
}

std::size_t TimerQueue::count() const {
    std::lock_guard lock(mutex_);
    return order_.size();
}

std::optional<double> TimerQueue::nextFireTime() const {
    std::lock_guard lock(mutex_);
    if (order_.empty()) {
        return std::nullopt;
    }
    return order_.begin()->first;
}

// Example: timers at 10 with tolerance 5, at 12 with tolerance 0, and at 14. The first sets wake
// 10 and deadline 15; the second sets wake 12 and deadline 12; 14 is past 12, so the result is 12.
std::optional<double> TimerQueue::wakeTime() const {
    std::lock_guard lock(mutex_);
    std::optional<double> wake;
    double deadline = std::numeric_limits<double>::infinity();
    for (const auto& [fireTime, id] : order_) {
        if (fireTime > deadline) {
            break;
        }
        wake = fireTime;
        deadline = std::min(deadline, fireTime + records_.at(id).info.tolerance);
    }
    return wake;
}

bool TimerQueue::hasWallTimers() const {
    std::lock_guard lock(mutex_);
    return !wallTimers_.empty();
}

void TimerQueue::rebaseWall(double wallLead) {
    // A NaN or infinite lead is ignored, so fire times stay finite.
    if (!std::isfinite(wallLead)) {
        return;
    }
    std::lock_guard lock(mutex_);
    for (std::uint64_t id : wallTimers_) {
        TimerInfo& info = records_.at(id).info;
        // Example: date 1100 with lead 960 gives 140; after the wall clock is set 50 ahead (lead
        // 1010) it gives 90.
        double fireTime = info.fireDate->secondsSinceReference - wallLead;
        if (fireTime != info.fireTime) {
            auto node = order_.extract({info.fireTime, id});
            info.fireTime = fireTime;
            node.value() = {fireTime, id};
            order_.insert(std::move(node));
        }
    }
}

TimerQueue::Action TimerQueue::takeDue(double monotonicNow) {
    std::lock_guard lock(mutex_);
    // At most one timer per call; the caller keeps calling while actions come back.
    if (order_.empty() || order_.begin()->first > monotonicNow) {
        return nullptr;
    }
    auto [fireTime, id] = *order_.begin();
    auto found = records_.find(id);
    Record& record = found->second;
    TimerInfo& info = record.info;
    if (info.interval <= 0) {
        if (record.rearmable) {
            // The record keeps its own pointer to the action, so the action survives for the next
            // arm.
            park(record, id);
            return record.action;
        }
        // A plain one-shot timer is removed before its action runs, so inside the action isValid
        // is false and rescheduling finds no timer.
        order_.erase(order_.begin());
        Action action = std::move(record.action);
        wallTimers_.erase(id);
        records_.erase(found);
        return action;
    }
    // The repeating timer's node is reused under its new fire time.
    auto node = order_.extract(order_.begin());
    info.fireTime = nextRepeat(fireTime, info.interval, monotonicNow);
    node.value() = {info.fireTime, id};
    order_.insert(std::move(node));
    return record.action;
}

} // namespace dispatch
