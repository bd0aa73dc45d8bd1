// The main loop's cost of one timer wake-up on Asio: the timer armed for now, the loop run until it
// fires. Replacing the timer each time (a new timer, the old one cancelled) against moving the same
// reusable timer in place, as the engine host does after every step.

#include <benchmark/benchmark.h>

#include "Dispatch/AsioRunLoop.hpp"

namespace {

void wakeReplacingTheTimer(benchmark::State& state) {
    dispatch::AsioRunLoop loop;
    dispatch::Timer timer;
    for (auto _ : state) {
        timer.invalidate();
        timer = loop.scheduleOnce(0, [&loop] { loop.stop(); });
        loop.run();
    }
    state.counters["system timer sets/wake"] =
        benchmark::Counter(static_cast<double>(loop.systemTimerSets()), benchmark::Counter::kAvgIterations);
}

void wakeReschedulingTheTimer(benchmark::State& state) {
    dispatch::AsioRunLoop loop;
    dispatch::Timer timer = loop.makeReusableTimer([&loop] { loop.stop(); });
    for (auto _ : state) {
        loop.reschedule(timer, 0);
        loop.run();
    }
    state.counters["system timer sets/wake"] =
        benchmark::Counter(static_cast<double>(loop.systemTimerSets()), benchmark::Counter::kAvgIterations);
}

// Moving a timer that is not the next to fire, as a re-arm behind a nearer timer: no system call.
void rescheduleBehindTheNextTimer(benchmark::State& state) {
    dispatch::AsioRunLoop loop;
    dispatch::Timer next = loop.scheduleOnce(3600, [] {});
    dispatch::Timer timer = loop.makeReusableTimer([] {});
    double delay = 7200;
    for (auto _ : state) {
        loop.reschedule(timer, delay, 0.02);
        delay = delay == 7200 ? 7201 : 7200;
    }
}

} // namespace

BENCHMARK(wakeReplacingTheTimer);
BENCHMARK(wakeReschedulingTheTimer);
BENCHMARK(rescheduleBehindTheNextTimer);

BENCHMARK_MAIN();
