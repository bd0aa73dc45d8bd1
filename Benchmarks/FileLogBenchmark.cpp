// The cost of one log line: time stamp, rotation check and the append, as the engine writes them.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "QuorvelCore/Support/Calendar.hpp"
#include "QuorvelCore/Support/FileLog.hpp"
#include "QuorvelCore/Support/LogTimeStamp.hpp"
#include "Tests/Support/TemporaryFolder.hpp"

namespace {

using namespace quorvel;
using Folder = testsupport::TemporaryFolder;

void logLine(benchmark::State& state, const char* zone) {
    Folder folder("quorvel-bench");
    FileLog log(folder.path / "Logs", FileLog::defaultFileName, FileLog::defaultMaxBytes,
                Calendar(zone, "en_US"));
    const std::string message = "Visible movement: flicks, 94 ms, pause 309 ms.";
    for (auto _ : state)
        log.info(message);
    state.SetItemsProcessed(state.iterations());
}

// The file work alone, as each line does it (size, open, append, close) without time stamp or
// rotation: the floor of a line's cost on this machine.
void fileWorkAlone(benchmark::State& state) {
    Folder folder("quorvel-bench");
    const std::string path = (folder.path / FileLog::defaultFileName).string();
    const std::string line =
        "2025-03-07 14:05:09.120 +01:00 INFO Visible movement: flicks, 94 ms, pause 309 ms.\n";
    for (auto _ : state) {
        struct stat attributes {};
        if (::stat(path.c_str(), &attributes) == 0 && attributes.st_size >= FileLog::defaultMaxBytes)
            ::unlink(path.c_str());
        int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(::write(file, line.data(), line.size()));
        ::close(file);
    }
}

// The time stamp alone: the platform's formatter made for each line, as the calendar's general
// formatting does, against the log's own.
void timeStampFormatterPerLine(benchmark::State& state) {
    Calendar calendar("Europe/Berlin", "en_US");
    Date date = Date::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(calendar.format(date, "yyyy-MM-dd HH:mm:ss.SSS ZZZZZ"));
        date = date.addingSeconds(0.016);
    }
}

void timeStamp(benchmark::State& state) {
    LogTimeStamp stamp("Europe/Berlin");
    Date date = Date::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(stamp.format(date));
        date = date.addingSeconds(0.016);
    }
}

} // namespace

BENCHMARK_CAPTURE(logLine, berlin, "Europe/Berlin")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(logLine, utc, "UTC")->Unit(benchmark::kMicrosecond);
BENCHMARK(fileWorkAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(timeStampFormatterPerLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(timeStamp)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
