#pragma once

#include "Quorvel/Platform/Shell.hpp"

namespace quorvel {

/// What the lid-mode permission panel needs to know of the Mac's hardware.
struct MacModel {
    static constexpr const char* systemProfiler = "/usr/sbin/system_profiler";
    static constexpr const char* bridgeDataType = "SPiBridgeDataType";
    static constexpr double profilerTimeout = 10;

    /// Whether the Mac has a T2 chip. The system profiler runs once, on the first read (any thread);
    /// later reads, and reads that arrive while it runs, get the kept answer.
    static bool hasT2();

    /// Reads the profiler's answer: a T2 only when it ended with status 0 and names the chip.
    static bool reportsT2(const Shell::Result& result);
};

} // namespace quorvel
