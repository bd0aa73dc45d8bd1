#include "Dispatch/AsioRunLoop.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <optional>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "Dispatch/TimerQueue.hpp"

namespace dispatch {

namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait for a timer; a longer one is split, the loop simply waits again.
constexpr double longestTimerWait = 3600;
// The longest runFor, which keeps the deadline far from the clock's range.
constexpr double longestRun = 1e8;

Clock::duration duration(double seconds, double longest) {
    double bounded = seconds > 0 ? std::min(seconds, longest) : 0;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bounded));
}

} // namespace

struct AsioRunLoop::Impl {
    explicit Impl(AsioRunLoop& owner) : loop(owner) {}

    void armIfNeeded();
    void wake();
    void readSignal();
    void endRun();

    AsioRunLoop& loop;
    // Not the single-thread concurrency hint: with it, work posted by a handler would queue apart
    // from work posted by other threads meanwhile, and posted work would lose its order.
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning = asio::make_work_guard(io);
    // The one system timer: armed for the next wake-up, and moved only when that changes.
    asio::steady_timer wakeTimer{io};
    std::optional<double> armedFor;
    // Counts arms, so that a wait that completed just before it was moved is known as stale.
    std::uint64_t armings = 0;
    std::uint64_t systemTimerSets = 0;
    // Set when the timers may have changed; the wait is armed again before the loop next waits, once
    // for all the changes that a piece of work made.
    bool needsArm = true;
    std::optional<asio::posix::stream_descriptor> signalStream;
    sigset_t signalMask{};
    std::map<int, Work> signalHandlers;
    signalfd_siginfo signalInfo{};
    std::atomic<bool> stopRequested = false;
    int runDepth = 0;
};

// Waits for the timers' wake time, which lets timers whose tolerances overlap fire together. For
// wall-date timers the wait is no longer than wallClockRecheck, because the steady clock cannot see the
// wall clock being set, unless a timer falls due shortly after that anyway.
void AsioRunLoop::Impl::armIfNeeded() {
    if (!needsArm) {
        return;
    }
    needsArm = false;
    auto next = loop.timers().wakeTime();
    if (!next) {
        if (armedFor) {
            armedFor.reset();
            ++armings;
            wakeTimer.cancel();
        }
        return;
    }
    double now = loop.now();
    double target = std::min(*next, now + longestTimerWait);
    if (loop.timers().hasWallTimers() && target - now > wallClockRecheck + wallClockRecheckSlack) {
        target = now + wallClockRecheck;
    }
    if (armedFor == target) {
        return;
    }
    armedFor = target;
    std::uint64_t arming = ++armings;
    ++systemTimerSets;
    wakeTimer.expires_at(Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(target))));
    wakeTimer.async_wait([this, arming](const asio::error_code& error) {
        if (!error && arming == armings) {
            wake();
        }
    });
}

// Fires every timer due at the instant of the wake-up, each at most once, so that a timer that keeps
// itself due cannot hold the loop; posted work and signals run between wake-ups. A run of the loop
// inside an action arms the wait for the rest before it waits.
void AsioRunLoop::Impl::wake() {
    armedFor.reset();
    needsArm = true;
    if (loop.timers().hasWallTimers()) {
        loop.timers().rebaseWall(loop.wallNow().secondsSinceReference - loop.now());
    }
    double instant = loop.now();
    for (std::size_t left = loop.timers().count(); left > 0; --left) {
        auto action = loop.timers().takeDue(instant);
        if (!action) {
            break;
        }
        if (*action) {
            (*action)();
        }
    }
}

void AsioRunLoop::Impl::readSignal() {
    signalStream->async_read_some(asio::buffer(&signalInfo, sizeof signalInfo),
                                  [this](const asio::error_code& error, std::size_t size) {
                                      if (error) {
                                          return;
                                      }
                                      int signal = size == sizeof signalInfo
                                                       ? static_cast<int>(signalInfo.ssi_signo)
                                                       : 0;
                                      readSignal();
                                      auto found = signalHandlers.find(signal);
                                      if (found != signalHandlers.end() && found->second) {
                                          // A copy: the handler may replace itself.
                                          Work handler = found->second;
                                          handler();
                                      }
                                  });
}

void AsioRunLoop::Impl::endRun() {
    if (--runDepth == 0) {
        stopRequested = false;
    }
}

AsioRunLoop::AsioRunLoop() : impl_(std::make_unique<Impl>(*this)) {
    sigemptyset(&impl_->signalMask);
}

AsioRunLoop::~AsioRunLoop() = default;

void AsioRunLoop::post(Work work) {
    if (work) {
        asio::post(impl_->io, std::move(work));
    }
}

double AsioRunLoop::now() const {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

Date AsioRunLoop::wallNow() const {
    return Date::now();
}

void AsioRunLoop::run() {
    assertMainThread();
    ++impl_->runDepth;
    while (!impl_->stopRequested) {
        impl_->armIfNeeded();
        impl_->io.run_one();
    }
    impl_->endRun();
}

void AsioRunLoop::runFor(double seconds) {
    assertMainThread();
    auto deadline = Clock::now() + duration(seconds, longestRun);
    ++impl_->runDepth;
    while (!impl_->stopRequested && Clock::now() < deadline) {
        impl_->armIfNeeded();
        impl_->io.run_one_until(deadline);
    }
    impl_->endRun();
}

void AsioRunLoop::stop() {
    impl_->stopRequested = true;
    // Wakes a loop that waits for work.
    asio::post(impl_->io, [] {});
}

bool AsioRunLoop::onSignal(int signal, Work handler) {
    assertMainThread();
    sigset_t mask = impl_->signalMask;
    sigset_t single;
    sigemptyset(&single);
    if (sigaddset(&mask, signal) != 0 || sigaddset(&single, signal) != 0) {
        return false;
    }
    // Blocked, not ignored: an ignored signal is discarded and never reaches the signalfd.
    if (pthread_sigmask(SIG_BLOCK, &single, nullptr) != 0) {
        return false;
    }
    if (impl_->signalStream) {
        if (signalfd(impl_->signalStream->native_handle(), &mask, 0) < 0) {
            return false;
        }
    } else {
        int descriptor = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
        if (descriptor < 0) {
            return false;
        }
        asio::error_code error;
        impl_->signalStream.emplace(impl_->io);
        impl_->signalStream->assign(descriptor, error);
        if (error) {
            impl_->signalStream.reset();
            close(descriptor);
            return false;
        }
        impl_->readSignal();
    }
    impl_->signalMask = mask;
    impl_->signalHandlers[signal] = std::move(handler);
    return true;
}

std::uint64_t AsioRunLoop::systemTimerSets() const {
    return impl_->systemTimerSets;
}

void AsioRunLoop::timersChanged() {
    if (isMainThread()) {
        impl_->needsArm = true;
    } else {
        asio::post(impl_->io, [impl = impl_.get()] { impl->needsArm = true; });
    }
}

} // namespace dispatch
