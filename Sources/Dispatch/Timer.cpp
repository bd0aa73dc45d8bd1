/*
 * A Timer is a move-only handle: a weak reference to its loop's TimerQueue plus the id the queue
 * assigned. Every query and stop goes through the queue under its lock, so a handle that outlives
 * its loop simply reports nothing. Moving hands the id over and leaves the source with id 0, which
 * the queue never assigns.
 */
#include "Dispatch/Timer.hpp"

#include <utility>

#include "Dispatch/TimerQueue.hpp"

namespace dispatch {

Timer::Timer(std::weak_ptr<TimerQueue> queue, std::uint64_t id, double interval, double tolerance)
    : queue_(std::move(queue)), id_(id), interval_(interval), tolerance_(tolerance) {}

Timer::~Timer() {
    invalidate();
}

Timer::Timer(Timer&& other) noexcept
    : queue_(std::move(other.queue_)), id_(std::exchange(other.id_, 0)), interval_(other.interval_),
      tolerance_(other.tolerance_) {}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        // Assigning over a handle first stops the timer it held.
        invalidate();
        queue_ = std::move(other.queue_);
        id_ = std::exchange(other.id_, 0);
        interval_ = other.interval_;
        tolerance_ = other.tolerance_;
    }
    return *this;
}

void Timer::invalidate() {
    // cancel ignores unknown ids, so a second invalidate, or one after a one-shot timer fired,
    // does nothing.
    if (auto queue = queue_.lock()) {
        queue->cancel(id_);
    }
    queue_.reset();
}

void Timer::disarm() {
    if (auto queue = queue_.lock()) {
        queue->disarm(id_);
    }
}

// Valid means armed: a disarmed reusable timer reports false even though it still exists.
bool Timer::isValid() const {
    return fireTime().has_value();
}

std::optional<double> Timer::fireTime() const {
    auto queue = queue_.lock();
    if (!queue) {
        return std::nullopt;
    }
    auto info = queue->info(id_);
    return info ? std::optional(info->fireTime) : std::nullopt;
}

std::optional<Date> Timer::fireDate() const {
    auto queue = queue_.lock();
    if (!queue) {
        return std::nullopt;
    }
    auto info = queue->info(id_);
    return info ? info->fireDate : std::nullopt;
}

} // namespace dispatch
