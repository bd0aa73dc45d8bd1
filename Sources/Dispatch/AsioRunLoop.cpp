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

    void armWake();
    void wake();
    void readSignal();
    void endRun();

    AsioRunLoop& loop;
    // Not the single-thread concurrency hint: with it, work posted by a handler would queue apart
    // from work posted by other threads meanwhile, and posted work would lose its order.
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning = asio::make_work_guard(io);
    asio::steady_timer wakeTimer{io};
    std::optional<asio::posix::stream_descriptor> signalStream;
    sigset_t signalMask{};
    std::map<int, Work> signalHandlers;
    signalfd_siginfo signalInfo{};
    std::atomic<bool> stopRequested = false;
    int runDepth = 0;
};

// Waits for the earliest timer; for wall-date timers no longer than wallClockRecheck, because the
// steady clock cannot see the wall clock being set.
void AsioRunLoop::Impl::armWake() {
    auto next = loop.timers().nextFireTime();
    if (!next) {
        wakeTimer.cancel();
        return;
    }
    double wait = *next - loop.now();
    if (loop.timers().hasWallTimers()) {
        wait = std::min(wait, wallClockRecheck);
    }
    wakeTimer.expires_after(duration(wait, longestTimerWait));
    wakeTimer.async_wait([this](const asio::error_code& error) {
        if (!error) {
            wake();
        }
    });
}

// Fires one due timer per wake-up and arms the next wait before the action runs, so that a run of
// the loop inside the action still sees the other timers.
void AsioRunLoop::Impl::wake() {
    loop.timers().rebaseWall(loop.wallNow().secondsSinceReference - loop.now());
    auto action = loop.timers().takeDue(loop.now());
    armWake();
    if (action && *action) {
        (*action)();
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
        impl_->io.run_one();
    }
    impl_->endRun();
}

void AsioRunLoop::runFor(double seconds) {
    assertMainThread();
    auto deadline = Clock::now() + duration(seconds, longestRun);
    ++impl_->runDepth;
    while (!impl_->stopRequested && Clock::now() < deadline) {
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

void AsioRunLoop::timersChanged() {
    if (isMainThread()) {
        impl_->armWake();
    } else {
        asio::post(impl_->io, [impl = impl_.get()] { impl->armWake(); });
    }
}

} // namespace dispatch
