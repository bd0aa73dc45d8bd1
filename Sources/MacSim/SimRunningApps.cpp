/*
 * Shares a registry of running applications between processes through files in the sandbox state
 * folder "apps". Each registered process writes "<pid>.entry" with its pid, its start time from
 * /proc, a launch order and its bundle fields. entries() merges those files with this object's
 * simulated copies, marks ended processes by checking /proc, and sorts by launch order.
 * Registration removes its entry file when destroyed. activate and terminate record every request,
 * and setFrontmost writes the chosen pid to the shared file "frontmost".
 */
#include "MacSim/SimRunningApps.hpp"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unistd.h>

#include "MacSim/FileLock.hpp"

namespace macsim {

namespace fs = std::filesystem;

namespace {

constexpr const char* entryExtension = ".entry";

// Monotonic nanoseconds give the launch order. They are comparable between processes of the same
// boot.
std::int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The whole text must parse, so "12x" and "" both give none.
template <typename Number> std::optional<Number> number(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

struct ProcessStatus {
    char state = '?';
    std::uint64_t startTime = 0;
};

/// The state and start time (field 22) of /proc/<pid>/stat; none when there is no such process.
std::optional<ProcessStatus> processStatus(ProcessID pid) {
    std::ifstream stream("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stream, line))
        return std::nullopt;
    // The command name may hold blanks and parentheses: the fields follow the last ")".
    std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    ProcessStatus status;
    std::string field;
    fields >> status.state;
    // After the last ")", the first field is the state (field 3), and the counting starts at 4.
    // Field 22 is the start time in clock ticks since boot. Together with the pid, it tells a
    // process apart from a later one that reuses the pid.
    for (int index = 4; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            auto start = number<std::uint64_t>(field);
            if (!start)
                return std::nullopt;
            status.startTime = *start;
            return status;
        }
    }
    return std::nullopt;
}

bool processLives(ProcessID pid, std::uint64_t startTime) {
    auto status = processStatus(pid);
    // A different start time means the pid now belongs to another process. A zombie ('Z') or dead
    // ('X') state counts as ended.
    return status && status->startTime == startTime && status->state != 'Z' && status->state != 'X';
}

} // namespace

// The moved-from object keeps an empty path, so its destructor removes nothing.
SimRunningApps::Registration::Registration(Registration&& other) noexcept : entry(std::move(other.entry)) {
    other.entry.clear();
}

// The entry file this object held is removed before it takes the other's.
SimRunningApps::Registration& SimRunningApps::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        std::error_code ignored;
        if (!entry.empty())
            fs::remove(entry, ignored);
        entry = std::move(other.entry);
        other.entry.clear();
    }
    return *this;
}

SimRunningApps::Registration::~Registration() {
    std::error_code ignored;
    if (!entry.empty())
        fs::remove(entry, ignored);
}

SimRunningApps::SimRunningApps(Sandbox sandbox, ProcessID current)
    : box(std::move(sandbox)), current(current) {}

SimRunningApps::SimRunningApps(Sandbox sandbox) : SimRunningApps(std::move(sandbox), ::getpid()) {}

std::vector<SimRunningApps::Entry> SimRunningApps::entries() const {
    // Simulated copies come first and have no start time.
    std::vector<Entry> all = simulated;
    std::error_code error;
    // With the error overload, a missing folder just yields no files.
    for (const auto& file : fs::directory_iterator(box.stateFolder() / "apps", error)) {
        if (file.path().extension() != entryExtension)
            continue;
        std::ifstream stream(file.path());
        Entry entry;
        std::optional<ProcessID> pid;
        std::string line;
        while (std::getline(stream, line)) {
            std::size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            std::string key = line.substr(0, equals);
            std::string value = line.substr(equals + 1);
            // Unknown keys are ignored, and a repeated key keeps its last value. A launch order
            // that does not parse becomes 0, which sorts first.
            if (key == "pid")
                pid = number<ProcessID>(value);
            else if (key == "start")
                entry.startTime = number<std::uint64_t>(value);
            else if (key == "launched")
                entry.launched = number<std::int64_t>(value).value_or(0);
            else if (key == "bundleIdentifier")
                entry.application.bundleIdentifier = value;
            else if (key == "bundlePath")
                entry.application.bundlePath = value;
        }
        if (!pid || !entry.startTime)
            continue; // half written or damaged
        entry.application.processIdentifier = *pid;
        entry.application.isTerminated = !processLives(*pid, *entry.startTime);
        all.push_back(std::move(entry));
    }
    // The stable sort keeps simulated copies ahead of file entries with the same launch order.
    std::stable_sort(all.begin(), all.end(),
                     [](const Entry& a, const Entry& b) { return a.launched < b.launched; });
    return all;
}

std::optional<SimRunningApps::Entry> SimRunningApps::entry(ProcessID pid) const {
    // A process listed twice (an old entry whose identifier was taken over) counts by its newest entry.
    std::optional<Entry> found;
    // The list is in launch order, so the last match is the newest.
    for (auto& entry : entries()) {
        if (entry.application.processIdentifier == pid)
            found = entry;
    }
    return found;
}

std::vector<SimRunningApplication>
SimRunningApps::runningApplications(const std::string& bundleIdentifier) const {
    std::vector<SimRunningApplication> found;
    for (auto& entry : entries()) {
        if (entry.application.bundleIdentifier == bundleIdentifier)
            found.push_back(entry.application);
    }
    return found;
}

bool SimRunningApps::isTerminated(ProcessID pid) const {
    auto found = entry(pid);
    // A pid with no entry counts as terminated.
    return !found || found->application.isTerminated;
}

bool SimRunningApps::activate(ProcessID pid) {
    // The request is recorded even when activation fails.
    activated.push_back(pid);
    if (isTerminated(pid))
        return false;
    setFrontmost(pid);
    return true;
}

bool SimRunningApps::terminate(ProcessID pid) {
    quitRequests.push_back(pid);
    auto found = entry(pid);
    if (!found || found->application.isTerminated)
        return false;
    // Simulated copies have no start time, so no signal is sent to them.
    if (!found->startTime)
        return true; // a simulated copy quits when its test says so
    // True once SIGTERM is sent; the call does not wait for the process to end.
    return ::kill(pid, SIGTERM) == 0;
}

std::optional<SimRunningApps::Registration>
SimRunningApps::registerCurrentProcess(const std::optional<std::string>& bundleIdentifier,
                                       const std::optional<std::string>& bundlePath) {
    auto status = processStatus(current);
    if (!status)
        return std::nullopt;
    // The entry format is one key=value per line, so a newline in a value would add lines of its
    // own.
    auto unsafe = [](const std::optional<std::string>& text) {
        return text && text->find('\n') != std::string::npos;
    };
    if (unsafe(bundleIdentifier) || unsafe(bundlePath))
        return std::nullopt;
    fs::path folder = box.stateFolder() / "apps";
    std::error_code error;
    fs::create_directories(folder, error);
    // Copies that start together register one after the other, each later in the launch order than
    // every entry already there: a copy then always sees every copy that launched before it.
    FileLock registry(folder / "registry.lock");
    std::int64_t launched = monotonicNanoseconds();
    // The new order is the later of now and one past the newest live file entry. Example: now is
    // 100 and a live entry has 150, so this entry gets 151. Simulated copies have no start time
    // and are neither removed nor counted.
    for (auto& old : entries()) {
        // Entries of processes that have ended are of no use to anyone.
        if (old.startTime && old.application.isTerminated)
            fs::remove(folder / (std::to_string(old.application.processIdentifier) + entryExtension), error);
        else if (old.startTime)
            launched = std::max(launched, old.launched + 1);
    }
    std::ostringstream text;
    text << "pid=" << current << "\nstart=" << status->startTime << "\nlaunched=" << launched << "\n";
    if (bundleIdentifier)
        text << "bundleIdentifier=" << *bundleIdentifier << "\n";
    if (bundlePath)
        text << "bundlePath=" << *bundlePath << "\n";
    fs::path entry = folder / (std::to_string(current) + entryExtension);
    // The ".partial" extension keeps a half-written file out of entries(), and the rename makes
    // the whole entry appear at once.
    fs::path partial = folder / (std::to_string(current) + ".partial");
    {
        std::ofstream stream(partial, std::ios::trunc);
        stream << text.str();
        if (!stream.flush())
            return std::nullopt;
    }
    // The rename replaces any older entry for the same pid.
    fs::rename(partial, entry, error);
    if (error)
        return std::nullopt;
    return Registration(entry);
}

void SimRunningApps::addSimulated(ProcessID pid, const std::optional<std::string>& bundleIdentifier,
                                  const std::optional<std::string>& bundlePath) {
    // The fields are the application, the launch order, and no start time, so this copy is never
    // checked against /proc.
    simulated.push_back(Entry{SimRunningApplication{pid, bundleIdentifier, bundlePath, false},
                              monotonicNanoseconds(), std::nullopt});
}

void SimRunningApps::endSimulated(ProcessID pid) {
    // Every simulated copy with this pid is marked ended.
    for (auto& entry : simulated) {
        if (entry.application.processIdentifier == pid)
            entry.application.isTerminated = true;
    }
}

std::optional<ProcessID> SimRunningApps::frontmost() const {
    std::ifstream stream(box.stateFolder() / "apps" / "frontmost");
    std::string text;
    if (!std::getline(stream, text))
        return std::nullopt;
    // A missing file or text that is not a number gives none.
    return number<ProcessID>(text);
}

void SimRunningApps::setFrontmost(ProcessID pid) {
    fs::path folder = box.stateFolder() / "apps";
    std::error_code error;
    fs::create_directories(folder, error);
    // The temporary name carries this process's pid, so concurrent writers do not share it, and
    // the last rename wins. Errors are ignored.
    fs::path partial = folder / ("frontmost." + std::to_string(current));
    {
        std::ofstream stream(partial, std::ios::trunc);
        stream << pid << "\n";
    }
    fs::rename(partial, folder / "frontmost", error);
}

} // namespace macsim
