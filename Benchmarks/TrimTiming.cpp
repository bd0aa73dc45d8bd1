// Times each malloc_trim of the process it is loaded into first (LD_PRELOAD): one line per call,
// appended to the file named by QUORVEL_TRIM_LOG, with the calling thread's processor time and the wall
// time it took in microseconds, and the resident size before and after in kB.

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

long microseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1000000L + now.tv_nsec / 1000;
}

long residentKB() {
    long size = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

extern "C" int malloc_trim(std::size_t pad) noexcept {
    using Trim = int (*)(std::size_t);
    static const auto real = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    if (!real)
        return 0;
    const long residentBefore = residentKB();
    const long cpu = microseconds(CLOCK_THREAD_CPUTIME_ID), wall = microseconds(CLOCK_MONOTONIC);
    const int released = real(pad);
    const long cpuTaken = microseconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
    const long wallTaken = microseconds(CLOCK_MONOTONIC) - wall;
    if (const char* path = std::getenv("QUORVEL_TRIM_LOG")) {
        if (FILE* log = std::fopen(path, "a")) {
            std::fprintf(log, "%ld %ld %ld %ld\n", cpuTaken, wallTaken, residentBefore, residentKB());
            std::fclose(log);
        }
    }
    return released;
}
