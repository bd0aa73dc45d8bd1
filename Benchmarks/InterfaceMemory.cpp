// The interface's memory: the application driven through its windows by the owner's console, its
// own pages and its resident size read from /proc at each moment of the walk.
//
//   InterfaceMemory APP CONSOLE [CYCLES [TRIM_TIMING]]
//
// APP is the application's executable, CONSOLE the console client (macsim-console), TRIM_TIMING the
// library that times the application's malloc_trim calls (libTrimTiming.so). Two runs, each
// on a fresh simulated Mac in a temporary HOME. The first has been through the first run and shows
// only its status item. The second starts fresh: the first-run window is open; "Done" closes it and
// opens the popover; a click on the desktop takes the cursor back from the visible movement "Done"
// started, and another closes the popover. Then the popover is opened and closed CYCLES
// times (default 20), and the settings window as often (one round first, which makes the window),
// each closed by its close button, found in a screenshot. Each moment's resident size (VmRSS), the
// process's own part of it (RssAnon) and its own pages written to (Private_Dirty, from smaps_rollup)
// are printed in kB, and the growth over the cycles; then how often the second run handed its free
// pages back and what each time cost. The process's own pages are what counts: VmRSS also holds pages
// of shared libraries and data files, which the system can take back at any time.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Tests/Support/TemporaryFolder.hpp"
#include "ViewKit/Graphics/Image.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// The simulated MacBook's display: 1440 × 900 points at 2 pixels per point.
constexpr double displayScale = 2;
/// A point on the desktop, away from the windows and the popover (the console counts from the
/// display's top-left corner).
constexpr double desktopX = 200, desktopY = 600;
/// What the status item's label reads in each state the walk may meet.
const std::vector<std::string> statusLabels{"Quorvel \u2014 Active", "Quorvel \u2014 Needs attention",
                                            "Quorvel \u2014 Paused", "Quorvel \u2014 Screen locked"};
/// The close button of an active window.
constexpr unsigned closeRed = 0xFF5F57;

struct Memory {
    long residentKB = -1;
    long anonymousKB = -1;
    long privateDirtyKB = -1;
};

long fieldKB(const fs::path& file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name, 0) == 0)
            return std::atol(line.c_str() + name.size());
    }
    return -1;
}

Memory memoryOf(pid_t pid) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    return {fieldKB(proc / "status", "VmRSS:"), fieldKB(proc / "status", "RssAnon:"),
            fieldKB(proc / "smaps_rollup", "Private_Dirty:")};
}

/// The application on a simulated Mac in its own HOME.
class Application {
public:
    Application(std::string app, std::string console, const fs::path& home, const std::string& trimTiming)
        : console(std::move(console)), home(home) {
        pid = fork();
        if (pid == 0) {
            setenv("HOME", home.c_str(), 1);
            if (!trimTiming.empty()) {
                setenv("LD_PRELOAD", trimTiming.c_str(), 1);
                setenv("QUORVEL_TRIM_LOG", trimLog().c_str(), 1);
            }
            const int quiet = ::open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execl(app.c_str(), app.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Application() {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
            if (waited == 750) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// Runs a console command; whether it succeeded. What it printed goes to `said` when given.
    bool mac(const std::vector<std::string>& arguments, std::string* said = nullptr) const {
        int output[2] = {-1, -1};
        if (said && pipe(output) != 0)
            return false;
        pid_t child = fork();
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            dup2(said ? output[1] : quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            std::vector<std::string> words{console, (home / ".quorvel-sim").string()};
            words.insert(words.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (auto& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(console.c_str(), argv.data());
            _exit(127);
        }
        if (said) {
            ::close(output[1]);
            said->clear();
            char buffer[4096];
            for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;)
                said->append(buffer, static_cast<std::size_t>(got));
            ::close(output[0]);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    /// Waits until the console answers (the application is up); false after a minute.
    bool waitUntilServing() const {
        for (int attempt = 0; attempt < 300; ++attempt) {
            if (mac({"owner", "idle"}))
                return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    bool clickStatusItem() const {
        for (const auto& label : statusLabels) {
            if (mac({"click-label", label}))
                return true;
        }
        return false;
    }

    bool clickDesktop(std::string* said = nullptr) const {
        return mac({"click", std::to_string(desktopX), std::to_string(desktopY)}, said);
    }

    /// "Done" starts visible movement by hand a moment later, and the owner's first click during it only
    /// takes the cursor back: clicks on the desktop until one has done that, and then one more if none
    /// before it reached the popover to close it. An application whose console clicks are not the
    /// owner's input (built before they were) never gives a click back: its first one closed the popover.
    bool takeTheCursorBackAndCloseThePopover() const {
        bool closed = false;
        for (int attempt = 0; attempt < 120; ++attempt) {
            std::string said;
            if (!clickDesktop(&said))
                return false;
            if (said.find("reached nothing") != std::string::npos)
                return closed || clickDesktop();
            closed = true;
            std::this_thread::sleep_for(250ms);
        }
        return closed;
    }

    bool click(double x, double y) const { return mac({"click", std::to_string(x), std::to_string(y)}); }

    Memory memory() const { return memoryOf(pid); }
    /// Where the trim timing library writes.
    fs::path trimLog() const { return home / "trims.log"; }

    pid_t pid = -1;

private:
    std::string console;
    fs::path home;
};

/// The centre of the active window's close button in a screenshot, in the display's points.
std::optional<std::pair<double, double>> closeButton(const fs::path& screenshot) {
    auto image = viewkit::Image::readPNG(screenshot, displayScale);
    if (!image)
        return std::nullopt;
    const viewkit::Color red = viewkit::Color::hex(closeRed);
    double sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        for (int x = 0; x < image->pixelWidth(); ++x) {
            const viewkit::Color pixel = image->pixel(x, y);
            if (pixel.alpha > 0.99 && std::abs(pixel.red - red.red) < 0.01 &&
                std::abs(pixel.green - red.green) < 0.01 && std::abs(pixel.blue - red.blue) < 0.01) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    if (count == 0)
        return std::nullopt;
    return std::pair{(sumX / count + 0.5) / displayScale, (sumY / count + 0.5) / displayScale};
}

void printRow(const char* moment, const Memory& memory) {
    std::printf("%-58s %9ld %10ld %16ld\n", moment, memory.residentKB, memory.anonymousKB,
                memory.privateDirtyKB);
    std::fflush(stdout);
}

void printGrowth(const char* what, const Memory& before, const Memory& after) {
    std::printf("%-58s %+9ld %+10ld %+16ld\n", what, after.residentKB - before.residentKB,
                after.anonymousKB - before.anonymousKB, after.privateDirtyKB - before.privateDirtyKB);
    std::fflush(stdout);
}

/// The count of the application's malloc_trim calls, the processor and wall time each took (median
/// and most) and the resident size they gave back in all.
void printTrims(const fs::path& log) {
    std::ifstream in(log);
    std::vector<long> cpu, wall;
    long freedKB = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long cpuUs = 0, wallUs = 0, before = 0, after = 0;
        if (!(fields >> cpuUs >> wallUs >> before >> after))
            continue;
        cpu.push_back(cpuUs);
        wall.push_back(wallUs);
        freedKB += before - after;
    }
    std::printf("malloc_trim calls in the second run: %zu\n", cpu.size());
    if (cpu.empty())
        return;
    auto median = [](std::vector<long> values) {
        std::sort(values.begin(), values.end());
        return static_cast<double>(values[values.size() / 2]) / 1000;
    };
    auto most = [](const std::vector<long>& values) {
        return static_cast<double>(*std::max_element(values.begin(), values.end())) / 1000;
    };
    std::printf("  each: processor %.2f ms median, %.2f ms most; wall %.2f ms median, %.2f ms most\n",
                median(cpu), most(cpu), median(wall), most(wall));
    std::printf("  resident size given back in all: %ld kB\n", freedKB);
    std::fflush(stdout);
}

int fail(const char* step) {
    std::fprintf(stderr, "InterfaceMemory: %s failed.\n", step);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s APP CONSOLE [CYCLES [TRIM_TIMING]]\n", argv[0]);
        return 2;
    }
    const std::string app = argv[1], console = argv[2];
    const int cycles = argc >= 4 ? std::atoi(argv[3]) : 20;
    const std::string trimTiming = argc == 5 ? argv[4] : "";
    if (cycles < 1) {
        std::fprintf(stderr, "InterfaceMemory: CYCLES must be a positive whole number.\n");
        return 2;
    }
    std::printf("%-58s %9s %10s %16s\n", "moment", "VmRSS kB", "RssAnon kB", "Private_Dirty kB");

    {
        testsupport::TemporaryFolder home("quorvel-bench");
        const fs::path settings = home.path / ".quorvel-sim/Users/owner/Library/Application Support/Quorvel";
        fs::create_directories(settings);
        std::ofstream(settings / "settings.json") << "{\"firstRunDone\": true}\n";
        Application settled(app, console, home.path, trimTiming);
        if (!settled.waitUntilServing())
            return fail("Starting the application");
        std::this_thread::sleep_for(5s);
        printRow("started, first run done: only the status item", settled.memory());
    }

    testsupport::TemporaryFolder home("quorvel-bench");
    Application fresh(app, console, home.path, trimTiming);
    if (!fresh.waitUntilServing())
        return fail("Starting the application");
    std::this_thread::sleep_for(3s);
    printRow("fresh HOME: the first-run window open", fresh.memory());
    if (!fresh.mac({"click-label", "Done"}))
        return fail("Clicking Done");
    std::this_thread::sleep_for(3s);
    printRow("after \"Done\": the popover open", fresh.memory());
    if (!fresh.takeTheCursorBackAndCloseThePopover())
        return fail("Clicking the desktop");
    std::this_thread::sleep_for(5s);
    const Memory closed = fresh.memory();
    printRow("popover closed (a click on the desktop), 5 s later", closed);

    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (!fresh.clickStatusItem())
            return fail("Opening the popover");
        std::this_thread::sleep_for(1s);
        if (!fresh.clickDesktop())
            return fail("Closing the popover");
        std::this_thread::sleep_for(300ms);
    }
    std::this_thread::sleep_for(5s);
    const Memory afterPopover = fresh.memory();
    const std::string popoverRow = std::to_string(cycles) + " popover open/close cycles, 5 s later";
    printRow(popoverRow.c_str(), afterPopover);

    // One round makes the settings window; its close button is found then.
    std::optional<std::pair<double, double>> close;
    Memory settingsOnce;
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        if (!fresh.clickStatusItem())
            return fail("Opening the popover");
        std::this_thread::sleep_for(500ms);
        if (!fresh.mac({"click-label", "Settings\u2026"}))
            return fail("Opening the settings window");
        std::this_thread::sleep_for(1s);
        if (!close) {
            const fs::path shot = home.path / "settings.png";
            if (!fresh.mac({"screenshot", shot.string()}) || !(close = closeButton(shot)))
                return fail("Finding the settings window's close button");
        }
        if (!fresh.click(close->first, close->second))
            return fail("Closing the settings window");
        std::this_thread::sleep_for(300ms);
        if (cycle == 0) {
            std::this_thread::sleep_for(5s);
            settingsOnce = fresh.memory();
            printRow("the settings window opened and closed once, 5 s later", settingsOnce);
        }
    }
    std::this_thread::sleep_for(5s);
    const Memory afterSettings = fresh.memory();
    const std::string settingsRow = std::to_string(cycles) + " more settings window cycles, 5 s later";
    printRow(settingsRow.c_str(), afterSettings);
    printGrowth("growth over the popover's cycles", closed, afterPopover);
    printGrowth("growth over the settings window's cycles", settingsOnce, afterSettings);
    if (!trimTiming.empty())
        printTrims(fresh.trimLog());
    return 0;
}
