// The reference for the application's wake-up cost: a program that does nothing but wake at a fixed
// rate on an Asio steady timer, as lean as such a program can be. SIGTERM ends it.

#include <chrono>
#include <csignal>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>

#ifndef BARE_TIMER_HZ
#error "BARE_TIMER_HZ names the wake-ups per second"
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Ticker {
    asio::steady_timer timer;
    Clock::duration period;
    unsigned long long ticks = 0;

    void next() {
        timer.expires_at(timer.expiry() + period);
        timer.async_wait([this](const asio::error_code& error) {
            if (error)
                return;
            ++ticks;
            next();
        });
    }
};

} // namespace

int main() {
    asio::io_context io;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / BARE_TIMER_HZ));
    Ticker ticker{asio::steady_timer(io, Clock::now()), period};
    ticker.next();
    asio::signal_set signals(io, SIGTERM, SIGINT);
    signals.async_wait([&](const asio::error_code&, int) { io.stop(); });
    io.run();
    return ticker.ticks > 0 ? 0 : 1;
}
