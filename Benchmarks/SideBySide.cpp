// Runs programs side by side for the same wall time and compares the processor time each spent.
//
//   SideBySide SECONDS WARMUP RSS_EVERY NAME COMMAND [NAME COMMAND]...
//
// Each COMMAND is a shell command; it is started with `exec`, so the process measured is the program
// itself. All start together. After WARMUP seconds (start-up over) the processor time of every thread
// of each program is read from /proc/PID/task/*/schedstat (nanoseconds, exact), and again at the end,
// SECONDS after the start; the difference is the steady cost (mean). It is also read every second in
// between, and the median of those one-second costs is given too: on a busy machine a few wake-ups
// that land on a cold processor cost many times the usual, and the median is not swayed by them. The
// process's own memory (RssAnon), by which memory is judged, and beside it the resident size (VmRSS),
// which also counts shared library pages, are sampled every RSS_EVERY seconds (whole seconds) after
// the warm-up. Then
// every program gets SIGTERM and its whole use of the processor, start-up and reaped children
// included, comes from wait4. The first program is the reference: each line shows its cost as a
// multiple of the reference's, by median and by mean.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;
    std::string command;
    pid_t pid = -1;
    std::map<std::string, unsigned long long> startNanos; // per thread, at the end of the warm-up
    double windowSeconds = 0;
    unsigned long long windowNanos = 0;
    int threadsGone = 0;
    long childTicksStart = 0;
    long childTicksEnd = 0;
    std::vector<std::pair<double, long>> rss;  // VmRSS: seconds since the warm-up, kB
    std::vector<std::pair<double, long>> anon; // RssAnon: seconds since the warm-up, kB
    unsigned long long lastTotal = 0;
    std::vector<double> secondNanos; // processor time of each second of the window
    rusage usage{};
    int status = 0;
};

std::map<std::string, unsigned long long> threadNanos(pid_t pid) {
    std::map<std::string, unsigned long long> result;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream file(entry.path() / "schedstat");
        unsigned long long nanos = 0;
        if (file >> nanos)
            result[entry.path().filename().string()] = nanos;
    }
    return result;
}

// The processor time of the program's reaped children (fields cutime and cstime), in clock ticks.
long childTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long cutime = 0, cstime = 0;
    // After the name: state is field 3; cutime and cstime are fields 16 and 17.
    for (int index = 3; index <= 17 && fields >> field; ++index) {
        if (index == 16)
            cutime = std::atol(field.c_str());
        if (index == 17)
            cstime = std::atol(field.c_str());
    }
    return cutime + cstime;
}

/// A field of /proc/PID/status in kB ("VmRSS:", "RssAnon:"); -1 when it cannot be read.
long statusKB(pid_t pid, const std::string& field) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + field.size());
    }
    return -1;
}

void sampleMemory(Program& program, double at) {
    program.rss.emplace_back(at, statusKB(program.pid, "VmRSS:"));
    program.anon.emplace_back(at, statusKB(program.pid, "RssAnon:"));
}

pid_t start(const std::string& command) {
    pid_t pid = fork();
    if (pid == 0) {
        std::string script = "exec " + command;
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void sleepUntil(Clock::time_point when) {
    std::this_thread::sleep_until(when);
}

double slopeKBPerSecond(const std::vector<std::pair<double, long>>& samples) {
    if (samples.size() < 2)
        return 0;
    double n = static_cast<double>(samples.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : samples) {
        sx += x;
        sy += static_cast<double>(y);
        sxx += x * x;
        sxy += x * static_cast<double>(y);
    }
    double denominator = n * sxx - sx * sx;
    return denominator > 0 ? (n * sxy - sx * sy) / denominator : 0;
}

unsigned long long total(const std::map<std::string, unsigned long long>& threads) {
    unsigned long long sum = 0;
    for (const auto& [thread, nanos] : threads)
        sum += nanos;
    return sum;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double seconds(const timeval& value) {
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (argc - 4) % 2 != 0) {
        std::fprintf(stderr, "usage: %s SECONDS WARMUP RSS_EVERY NAME COMMAND [NAME COMMAND]...\n", argv[0]);
        return 2;
    }
    const double totalSeconds = std::atof(argv[1]);
    const double warmup = std::atof(argv[2]);
    const double rssEvery = std::atof(argv[3]);
    if (!(totalSeconds > warmup) || !(warmup >= 0) || !(rssEvery > 0)) {
        std::fprintf(stderr, "SideBySide: SECONDS must exceed WARMUP, and RSS_EVERY must be positive.\n");
        return 2;
    }
    std::vector<Program> programs;
    for (int index = 4; index < argc; index += 2) {
        Program program;
        program.name = argv[index];
        program.command = argv[index + 1];
        programs.push_back(std::move(program));
    }

    auto began = Clock::now();
    for (auto& program : programs)
        program.pid = start(program.command);
    auto span = [](double value) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
    };

    sleepUntil(began + span(warmup));
    auto windowStart = Clock::now();
    for (auto& program : programs) {
        program.startNanos = threadNanos(program.pid);
        program.childTicksStart = childTicks(program.pid);
        sampleMemory(program, 0);
    }
    for (auto& program : programs)
        program.lastTotal = total(program.startNanos);
    auto end = began + span(totalSeconds);
    const long rssStep = std::max(1L, std::lround(rssEvery));
    for (long at = 1; windowStart + span(static_cast<double>(at)) < end; ++at) {
        sleepUntil(windowStart + span(static_cast<double>(at)));
        for (auto& program : programs) {
            unsigned long long now = total(threadNanos(program.pid));
            // A thread that ended takes its time along: such a second is left out.
            if (now >= program.lastTotal)
                program.secondNanos.push_back(static_cast<double>(now - program.lastTotal));
            program.lastTotal = now;
            if (at % rssStep == 0)
                sampleMemory(program, static_cast<double>(at));
        }
    }
    sleepUntil(end);
    auto windowEnd = Clock::now();
    for (auto& program : programs) {
        auto now = threadNanos(program.pid);
        program.childTicksEnd = childTicks(program.pid);
        sampleMemory(program, std::chrono::duration<double>(windowEnd - windowStart).count());
        for (const auto& [thread, nanos] : now) {
            auto before = program.startNanos.find(thread);
            program.windowNanos += nanos - (before == program.startNanos.end() ? 0 : before->second);
        }
        for (const auto& [thread, nanos] : program.startNanos)
            program.threadsGone += now.contains(thread) ? 0 : 1;
        program.windowSeconds = std::chrono::duration<double>(windowEnd - windowStart).count();
    }
    for (auto& program : programs)
        kill(program.pid, SIGTERM);
    for (auto& program : programs) {
        auto deadline = Clock::now() + std::chrono::seconds(15);
        while (wait4(program.pid, &program.status, WNOHANG, &program.usage) == 0) {
            if (Clock::now() > deadline) {
                kill(program.pid, SIGKILL);
                wait4(program.pid, &program.status, 0, &program.usage);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const Program& reference = programs.front();
    const double referenceMean = reference.windowNanos / reference.windowSeconds;
    const double referenceMedian = median(reference.secondNanos);
    std::printf("%-22s %9s %10s %10s %7s %7s %12s %13s %9s %9s %11s %9s %9s %11s\n", "program", "window s",
                "mean ms/s", "median", "ratio", "(mean)", "children ms", "whole-run ms", "anon0 kB",
                "anon1 kB", "anon kB/h", "rss0 kB", "rss1 kB", "rss kB/h");
    for (const auto& program : programs) {
        double mean = program.windowNanos / program.windowSeconds;
        double middle = median(program.secondNanos);
        double childMs = 1000.0 * static_cast<double>(program.childTicksEnd - program.childTicksStart) /
                         static_cast<double>(ticksPerSecond);
        double whole = 1000.0 * (seconds(program.usage.ru_utime) + seconds(program.usage.ru_stime));
        std::printf("%-22s %9.1f %10.4f %10.4f %7.2f %7.2f %12.0f %13.1f %9ld %9ld %11.0f %9ld %9ld %11.0f\n",
                    program.name.c_str(), program.windowSeconds, mean / 1e6, middle / 1e6,
                    referenceMedian > 0 ? middle / referenceMedian : 0,
                    referenceMean > 0 ? mean / referenceMean : 0, childMs, whole, program.anon.front().second,
                    program.anon.back().second, slopeKBPerSecond(program.anon) * 3600,
                    program.rss.front().second, program.rss.back().second,
                    slopeKBPerSecond(program.rss) * 3600);
        if (program.threadsGone > 0)
            std::printf("  (%s: %d thread(s) ended during the window; their time is not counted)\n",
                        program.name.c_str(), program.threadsGone);
    }
    return 0;
}
