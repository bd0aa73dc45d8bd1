#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Quorvel/Platform/MainTimers.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel::platformtest {

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-platform-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::filesystem::path path;
};

/// A log in its own temporary folder, whose lines tests read back without their dates.
class TestLog {
public:
    TestLog()
        : log(std::make_shared<FileLog>(folder.path, FileLog::defaultFileName, FileLog::defaultMaxBytes,
                                        Calendar("UTC", "en_US"), [] { return Date{0}; })) {}

    /// "LEVEL message" for each line written so far.
    std::vector<std::string> lines() const {
        std::ifstream file(log->fileURL());
        std::vector<std::string> result;
        std::string line;
        while (std::getline(file, line)) {
            // The date takes the first three blank-separated fields.
            std::size_t cut = 0;
            for (int field = 0; field < 3 && cut != std::string::npos; ++field)
                cut = line.find(' ', cut + (field == 0 ? 0 : 1));
            result.push_back(cut == std::string::npos ? line : line.substr(cut + 1));
        }
        return result;
    }

    TemporaryFolder folder;
    std::shared_ptr<FileLog> log;
};

/// One-shot main-loop timers on a hand-driven clock.
class ManualTimers final : public MainTimers {
public:
    class Timer final : public MainTimer {
    public:
        void invalidate() override { valid = false; }
        double fireAt = 0;
        double tolerance = 0;
        std::function<void()> block;
        bool valid = true;
    };

    std::shared_ptr<MainTimer> schedule(double delay, double tolerance,
                                        std::function<void()> block) override {
        auto timer = std::make_shared<Timer>();
        timer->fireAt = now + delay;
        timer->tolerance = tolerance;
        timer->block = std::move(block);
        timers.push_back(timer);
        return timer;
    }

    /// Moves time on, firing due timers in order; a fired timer is invalid before its block runs.
    void advance(double seconds) {
        double until = now + seconds;
        while (auto next = earliest(until)) {
            now = next->fireAt;
            next->valid = false;
            next->block();
        }
        now = until;
    }

    std::size_t pending() const {
        std::size_t count = 0;
        for (const auto& timer : timers)
            count += timer->valid ? 1 : 0;
        return count;
    }

    double now = 0;

private:
    std::shared_ptr<Timer> earliest(double until) const {
        std::shared_ptr<Timer> best;
        for (const auto& timer : timers) {
            if (timer->valid && timer->fireAt <= until && (!best || timer->fireAt < best->fireAt))
                best = timer;
        }
        return best;
    }

    std::vector<std::shared_ptr<Timer>> timers;
};

} // namespace quorvel::platformtest
