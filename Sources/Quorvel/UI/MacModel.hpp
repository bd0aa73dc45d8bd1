#pragma once

#include <mutex>

#include "Quorvel/Platform/Shell.hpp"

namespace quorvel {

/// What the lid-mode permission panel needs to know of the Mac's hardware.
struct MacModel {
    static constexpr const char* systemProfiler = "/usr/sbin/system_profiler";
    static constexpr const char* bridgeDataType = "SPiBridgeDataType";
    static constexpr double profilerTimeout = 10;

    /// One look at the hardware: the system profiler runs on the first read (any thread); reads
    /// that arrive while it runs wait for it, later ones get the kept answer.
    class T2Check {
    public:
        bool value();

    private:
        std::once_flag once;
        bool answer = false;
    };

    /// Whether the Mac has a T2 chip, found once for the process.
    static bool hasT2();

    /// Reads the profiler's answer: a T2 only when it ended with status 0 and names the chip.
    static bool reportsT2(const Shell::Result& result);
};

} // namespace quorvel
