// The application's steady work per wake-up, in process: the engine host's re-arm, the engine's tick
// and the simulated Mac's answers, on virtual time so that only the work itself is measured.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/Platform/EngineHost.hpp"
#include "Quorvel/Platform/MacPlatform.hpp"
#include "QuorvelCore/Activity/ActivityEngine.hpp"
#include "Tests/Support/TemporaryFolder.hpp"

// Every allocation of the program is counted, so the figures show what a wake-up allocates.
std::atomic<unsigned long long> allocations = 0;

// Out of line, so that the compiler does not pair an inlined free with the replaced operator new.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++allocations;
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* block) noexcept {
    std::free(block);
}

[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

using namespace quorvel;
using Folder = testsupport::TemporaryFolder;

void countAllocations(benchmark::State& state, unsigned long long before) {
    state.counters["allocations/iteration"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
}

/// The real adapters over the simulated laptop, whose owner is idle from the start.
struct Machine {
    explicit Machine(EngineTiming timing) {
        world.clock->follow([loop = loop] { return loop->now(); });
        engine = std::make_shared<ActivityEngine>(MacPlatform::make(log, world, loop), timing, log);
        host = std::make_shared<EngineHost>(engine, log, loop, world);
    }
    ~Machine() { host->stop(); }

    Folder folder{"quorvel-bench"};
    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    macsim::SimEngineWorld world = macsim::SimEngineWorld::laptop();
    std::shared_ptr<FileLog> log = std::make_shared<FileLog>(
        folder.path, FileLog::defaultFileName, FileLog::defaultMaxBytes, Calendar("Europe/Berlin", "en_US"));
    std::shared_ptr<ActivityEngine> engine;
    std::shared_ptr<EngineHost> host;
};

EngineSettings settings(bool movement, double idleThreshold) {
    EngineSettings result;
    result.enabled = true;
    result.cursorMovement = movement;
    result.idleThreshold = idleThreshold;
    return result;
}

// Waiting for the owner to be idle long enough: one wake-up a second.
void waitingWake(benchmark::State& state) {
    Machine machine{EngineTiming{}};
    machine.host->start(settings(true, 1e7));
    unsigned long long before = allocations;
    for (auto _ : state)
        machine.loop->advance(1.0);
    countAllocations(state, before);
}

// Visible movement as `--test-timing=5:10` shows it: steps of moves every 1/60 s with pauses, their
// log lines included. One iteration is one frame's time.
void movementFrame(benchmark::State& state) {
    Machine machine{EngineTiming::forTest(5, 10)};
    machine.host->start(settings(true, 5));
    machine.loop->advance(6);
    unsigned long long before = allocations;
    for (auto _ : state)
        machine.loop->advance(1.0 / 60);
    countAllocations(state, before);
    // What the simulated input keeps per frame: nothing, unless a test switches its recorder on.
    state.counters["input records/iteration"] = benchmark::Counter(
        static_cast<double>(machine.world.input->posted().size() + machine.world.input->deliveries().size()),
        benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(waitingWake)->Unit(benchmark::kMicrosecond);
BENCHMARK(movementFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
