#pragma once

#include <cstdint>
#include <memory>

#include "Dispatch/RunLoop.hpp"

namespace dispatch {

/// The application's main run loop on Asio: posted work, one steady timer that waits for the earliest
/// pending timer, and process signals read as events.
class AsioRunLoop final : public RunLoop {
public:
    /// While wall-date timers are pending the loop looks at the system clock at least this often
    /// (seconds), so that a change of the wall clock is honoured within this time; or up to
    /// wallClockRecheckSlack later when a timer falls due then, so as not to wake twice.
    static constexpr double wallClockRecheck = 1.0;
    static constexpr double wallClockRecheckSlack = 0.25;

    AsioRunLoop();
    ~AsioRunLoop() override;

    void post(Work work) override;
    double now() const override;
    Date wallNow() const override;
    void run() override;
    void runFor(double seconds) override;
    void stop() override;

    /// Delivers the signal as an event: handler runs on the loop's thread, never in signal context.
    /// The signal is blocked in the calling thread (threads started later inherit that) and read
    /// through a signalfd, so call this on the main thread before other threads start. Child
    /// processes inherit the blocked signal too; a process runner must unblock it in the child.
    /// False when the signal cannot be read this way.
    bool onSignal(int signal, Work handler);

    /// How many times the loop has set its system timer; timers that move without changing the next
    /// wake-up leave it alone. For tests and benchmarks.
    std::uint64_t systemTimerSets() const;

protected:
    void timersChanged() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace dispatch
