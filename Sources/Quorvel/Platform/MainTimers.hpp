#pragma once

#include <functional>
#include <memory>

namespace quorvel {

/// A one-shot timer on the main run loop. Invalidating it twice, or after it fired, is harmless.
class MainTimer {
public:
    virtual ~MainTimer() = default;
    virtual void invalidate() = 0;
};

/// Makes one-shot timers on the main run loop in the common modes.
class MainTimers {
public:
    virtual ~MainTimers() = default;
    /// `block` runs once, `delay` seconds from now, unless the timer is invalidated first.
    virtual std::shared_ptr<MainTimer> schedule(double delay, double tolerance,
                                                std::function<void()> block) = 0;
};

} // namespace quorvel
