// The built application as a real process, on a simulated Mac in a fresh home folder of its own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "MacSim/ConsoleClient.hpp"
#include "MacSim/Sandbox.hpp"
#include "MacSim/UniqueFile.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"
#include "Tests/Support/Patience.hpp"
#include "ViewKit/Graphics/Image.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using simtest::readFile;

// The tests' patience with each step of the application: generous, as the sanitizer build starts
// slowly and the machine may be busy with other tests.
constexpr auto startLimit = testsupport::patience;
// Pulses come 5 s after the owner goes idle and every 10 s after that under the tests' timing.
constexpr auto pulseLimit = testsupport::patience + std::chrono::seconds(30);

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < giveUp) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

/// A home folder for the application; its simulated Mac lives in it, as it would in the owner's.
class Home {
public:
    Home() = default;
    /// A home folder of that name, for names the host allows but a shell or a search path would misread.
    explicit Home(const std::string& name) : home(folder.path / name) { fs::create_directory(home); }

    fs::path path() const { return home; }
    fs::path machine() const { return home / ".quorvel-sim"; }
    fs::path log() const { return home / ".quorvel-sim/Users/owner/Library/Logs/Quorvel/quorvel.log"; }
    fs::path settings() const {
        return home / ".quorvel-sim/Users/owner/Library/Application Support/Quorvel/settings.json";
    }

    /// The log's messages without their dates: "INFO Quorvel quit.".
    std::vector<std::string> messages() const {
        std::vector<std::string> found;
        std::istringstream lines(readFile(log()));
        for (std::string line; std::getline(lines, line);) {
            // "yyyy-MM-dd HH:mm:ss.SSS ZZZZZ LEVEL message": the level follows the third blank.
            std::size_t at = 0;
            for (int blanks = 0; blanks < 3 && at != std::string::npos; ++blanks)
                at = line.find(' ', at == 0 ? 0 : at + 1);
            found.push_back(at == std::string::npos ? line : line.substr(at + 1));
        }
        return found;
    }
    bool logs(const std::string& message) const {
        for (const auto& line : messages()) {
            if (line == message)
                return true;
        }
        return false;
    }
    std::size_t countStartingWith(const std::string& prefix) const {
        std::size_t count = 0;
        for (const auto& line : messages())
            count += line.starts_with(prefix) ? 1 : 0;
        return count;
    }

private:
    simtest::TemporaryFolder folder;
    fs::path home = folder.path;
};

/// The owner's settings past the first run, with the fields given (JSON members): the first-run
/// window's orb keeps the application drawing as long as it is open, which tests that are not about it
/// need not pay for, least of all several at once on a busy machine.
void writeSettingsPastTheFirstRun(const Home& home, const std::string& fields = "") {
    simtest::writeFile(home.settings(),
                       "{\"firstRunDone\": true" + (fields.empty() ? "" : ", " + fields) + "}");
}

/// One run of the application with HOME set to the test's home; what it prints goes to a file.
class App {
public:
    App(const Home& home, const std::vector<std::string>& switches, const std::string& name = "app",
        const std::string& program = QUORVEL_APP)
        : output(home.path() / (name + ".out")) {
        std::vector<std::string> words{program};
        words.insert(words.end(), switches.begin(), switches.end());
        std::vector<std::string> environment{"HOME=" + home.path().string()};
        for (char** entry = environ; *entry; ++entry) {
            if (!std::string_view(*entry).starts_with("HOME="))
                environment.emplace_back(*entry);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        started = posix_spawn(&pid, words[0].c_str(), &actions, nullptr, pointers(words).data(),
                              pointers(environment).data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~App() {
        if (started && !status) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    void terminate() const { ::kill(pid, SIGTERM); }
    /// The exit status once the process ended by itself within the limit; -1 for a signal, none for
    /// a process that is still running (it is then killed).
    std::optional<int> exitStatus(std::chrono::seconds limit = startLimit) {
        waitFor([&] { return ended(); }, limit);
        return status;
    }
    /// Whether the process has ended; its status is then known.
    bool ended() {
        int raw = 0;
        if (!status && waitpid(pid, &raw, WNOHANG) == pid)
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return status.has_value();
    }
    std::string printed() const { return readFile(output); }

    bool started = false;
    pid_t pid = 0;

private:
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (auto& text : texts)
            list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    }

    fs::path output;
    std::optional<int> status;
};

/// What one run of the owner's console (scripts/mac) printed, and how it ended.
struct ConsoleRun {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs scripts/mac with the test's home, against this build's console client.
ConsoleRun mac(const Home& home, const std::vector<std::string>& words) {
    static int runs = 0;
    const auto name = "mac-" + std::to_string(++runs);
    const fs::path out = home.path() / (name + ".out");
    const fs::path err = home.path() / (name + ".err");
    std::vector<std::string> argv{"/bin/bash", QUORVEL_MAC_SCRIPT};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<std::string> environment{"HOME=" + home.path().string(), "QUORVEL_BUILD=" QUORVEL_BUILD_DIR};
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        if (!text.starts_with("HOME=") && !text.starts_with("QUORVEL_BUILD="))
            environment.emplace_back(text);
    }
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (auto& text : texts)
            list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers(argv).data(),
                                     pointers(environment).data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ConsoleRun run;
    if (!started)
        return run;
    int raw = 0;
    if (!waitFor([&] { return waitpid(pid, &raw, WNOHANG) == pid; }, startLimit)) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return run;
    }
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
}

const std::string startLine =
    "INFO Quorvel 1.0.0 (1) started on macOS Version 14.5 (Build 23F79); Accessibility access on "
    "(AXIsProcessTrusted: yes).";
/// The last line of a launch: the interface is up by then.
const std::string launchedLine = "INFO Update checks on: once a day.";

/// What the owner's console shows of the interface, read from its screenshots (2 pixels per point,
/// y downwards from the display's top-left corner).
namespace screen {

constexpr double width = 1440;
constexpr double menuBarHeight = 25;
/// The popover keeps this far from the screen's edges.
constexpr double popoverMargin = 6;
constexpr double popoverWidth = 320;
/// The popover's body begins below its arrow.
constexpr double popoverTop = menuBarHeight + 10;

/// A screenshot taken through the console, also kept in $QUORVEL_SHEETS under the name when it is set.
std::optional<viewkit::Image> take(const Home& home, const std::string& name) {
    const fs::path file = home.path() / (name + ".png");
    if (mac(home, {"screenshot", file.string()}).status != 0)
        return std::nullopt;
    if (const char* sheets = std::getenv("QUORVEL_SHEETS"); sheets && *sheets) {
        fs::create_directories(sheets);
        fs::copy_file(file, fs::path(sheets) / ("end-to-end-" + name + ".png"),
                      fs::copy_options::overwrite_existing);
    }
    return viewkit::Image::readPNG(file, 2);
}

double luminance(const viewkit::Color& color) {
    return 0.2126 * color.red + 0.7152 * color.green + 0.0722 * color.blue;
}

/// The menu-bar image as the bundle holds it, at 2x: its alpha is the icon's shape.
viewkit::Image icon(const std::string& name) {
    const fs::path resources = fs::path(QUORVEL_APP).parent_path().parent_path() / "Resources";
    return viewkit::Image::readPNG(resources / (name + "@2x.png"), 2).value_or(viewkit::Image{});
}

/// The left edge (points) of the status icon in the menu bar: where the icon's shape is drawn dark on
/// the lighter bar (or light on a dark one), as nothing else there is; none when it is nowhere.
std::optional<double> findIcon(const viewkit::Image& shot, const viewkit::Image& shape,
                               bool lightOnDark = false) {
    // Centred in the 25-point bar on whole pixels: 7 pixels from the top.
    const int top = 7;
    std::vector<std::pair<int, int>> inside, outside;
    for (int y = 0; y < shape.pixelHeight(); ++y)
        for (int x = 0; x < shape.pixelWidth(); ++x) {
            double alpha = shape.pixel(x, y).alpha;
            if (alpha > 0.95)
                inside.emplace_back(x, y);
            else if (alpha < 0.02)
                outside.emplace_back(x, y);
        }
    std::optional<double> found;
    double best = 0.4; // the least contrast that counts
    for (int left = shot.pixelWidth() / 2; left + shape.pixelWidth() <= shot.pixelWidth(); ++left) {
        double in = 0, out = 0;
        for (auto [x, y] : inside)
            in += luminance(shot.pixel(left + x, top + y));
        for (auto [x, y] : outside)
            out += luminance(shot.pixel(left + x, top + y));
        double contrast = out / static_cast<double>(outside.size()) - in / static_cast<double>(inside.size());
        if (lightOnDark)
            contrast = -contrast;
        if (contrast > best) {
            best = contrast;
            found = left / 2.0;
        }
    }
    return found;
}

/// A point inside the popover's body, near its right edge, for an icon at `iconLeft`: the popover is
/// centred under the icon and kept on the screen.
std::pair<int, int> popoverProbe(double iconLeft) {
    double right = std::min(iconLeft + 9 + popoverWidth / 2, width - popoverMargin);
    return {static_cast<int>((right - 6) * 2), static_cast<int>((popoverTop + 40) * 2)};
}

/// Whether the popover's light material covers the probe (the desktop behind it is coloured).
bool popoverShown(const viewkit::Image& shot, double iconLeft) {
    auto [x, y] = popoverProbe(iconLeft);
    auto color = shot.pixel(x, y);
    auto near = [](double a, double b) { return std::abs(a - b) < 6.0 / 255; };
    return near(color.red, 0xF6 / 255.0) && near(color.green, 0xF6 / 255.0) && near(color.blue, 0xF6 / 255.0);
}

/// How light the popover's body is at the probe: its material is nearly opaque, #F6F6F6 in the light
/// appearance and #2B2B2B in the dark one, whatever the desktop behind it.
double popoverLuminance(const viewkit::Image& shot, double iconLeft) {
    auto [x, y] = popoverProbe(iconLeft);
    return luminance(shot.pixel(x, y));
}

bool near(const viewkit::Color& color, std::uint32_t rgb) {
    const auto expected = viewkit::Color::hex(rgb);
    auto close = [](double a, double b) { return std::abs(a - b) < 8.0 / 255; };
    return close(color.red, expected.red) && close(color.green, expected.green) &&
           close(color.blue, expected.blue);
}

/// The mean luminance of the menu bar between the application's menus and the status items.
double menuBarLuminance(const viewkit::Image& shot) {
    double sum = 0;
    int count = 0;
    for (int y = 2; y < 2 * menuBarHeight - 2; y += 4)
        for (int x = 2 * 400; x < 2 * 900; x += 8, ++count)
            sum += luminance(shot.pixel(x, y));
    return sum / count;
}

/// A point on the orb's ball, left of the label in its centre, for an icon at `iconLeft`: the orb
/// stands centred at the top of the popover.
std::pair<int, int> orbProbe(double iconLeft) {
    double centre = std::min(iconLeft + 9, width - popoverMargin - popoverWidth / 2);
    return {static_cast<int>((centre - 30) * 2), static_cast<int>((popoverTop + 6 + 68) * 2)};
}

/// Which of the named menu-bar images the icon at `iconLeft` shows: the one whose shape explains the
/// picture best, as a background with the ink laid over it by the shape's alpha (least squares).
std::string shownIcon(const viewkit::Image& shot, double iconLeft, const std::vector<std::string>& names) {
    std::string shown;
    double best = 0;
    for (const auto& name : names) {
        const auto shape = icon(name);
        std::vector<std::pair<double, double>> samples;
        for (int y = 0; y < shape.pixelHeight(); ++y)
            for (int x = 0; x < shape.pixelWidth(); ++x)
                samples.emplace_back(shape.pixel(x, y).alpha,
                                     luminance(shot.pixel(static_cast<int>(iconLeft * 2) + x, 7 + y)));
        double n = static_cast<double>(samples.size()), sumA = 0, sumL = 0, sumAA = 0, sumAL = 0;
        for (auto [a, l] : samples)
            sumA += a, sumL += l, sumAA += a * a, sumAL += a * l;
        const double slope = (n * sumAL - sumA * sumL) / (n * sumAA - sumA * sumA);
        const double base = (sumL - slope * sumA) / n;
        double residual = 0;
        for (auto [a, l] : samples)
            residual += (l - base - slope * a) * (l - base - slope * a);
        if (shown.empty() || residual < best) {
            best = residual;
            shown = name;
        }
    }
    return shown;
}

/// Takes screenshots until one satisfies the condition.
std::optional<viewkit::Image> waitForShot(const Home& home, const std::string& name,
                                          const std::function<bool(const viewkit::Image&)>& condition) {
    std::optional<viewkit::Image> last;
    waitFor(
        [&] {
            last = take(home, name);
            return last && condition(*last);
        },
        startLimit);
    return last && condition(*last) ? last : std::nullopt;
}

/// A screenshot that shows the popover under the status icon, and the icon's left edge in it.
struct PopoverShot {
    viewkit::Image image;
    double iconLeft = 0;
};

/// Takes screenshots until one shows the popover under the active status icon.
std::optional<PopoverShot> waitForPopover(const Home& home, const std::string& name) {
    const auto on = icon("menubar-on");
    std::optional<double> left;
    auto shot = waitForShot(home, name, [&](const viewkit::Image& image) {
        left = findIcon(image, on);
        return left && popoverShown(image, *left);
    });
    if (!shot)
        return std::nullopt;
    return PopoverShot{std::move(*shot), *left};
}

/// Whether the running copy shows its popover under its status icon.
bool showsPopover(const Home& home, const std::string& name) {
    return waitForPopover(home, name).has_value();
}

} // namespace screen

TEST(EndToEnd, StartsAndQuitsInOrderOnSigterm) {
    // Under test timing the engine's routine lines show the model's stop as well.
    Home home;
    App app(home, {"--test-timing=5:10"});
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(waitFor([&] { return home.logs(startLine); }, startLimit)) << readFile(home.log());
    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);

    // The model's stop first adds the run time through the settings road, whose engine tick may still
    // move the engine on (begin its movement, or the next step of it) when the quit comes at such a
    // moment; then the keep-awake request ends.
    const auto lines = home.messages();
    const auto received = std::find(lines.begin(), lines.end(), "INFO Received SIGTERM; quitting.");
    ASSERT_GE(lines.end() - received, 3) << readFile(home.log());
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"INFO Keep-awake off.", "INFO Quorvel quit."}))
        << readFile(home.log());
    for (auto line = received + 1; line < lines.end() - 2; ++line)
        EXPECT_TRUE(line->starts_with("INFO Visible movement") || line->starts_with("INFO State: ") ||
                    line->starts_with("INFO Pulse "))
            << readFile(home.log());
    EXPECT_TRUE(fs::exists(home.settings()));
}

TEST(EndToEnd, ASecondLaunchAsksTheRunningCopyToShowItselfAndEnds) {
    Home home;
    writeSettingsPastTheFirstRun(home);
    App first(home, {}, "first");
    // The show request is observed from just after the start line; the updater starts last.
    ASSERT_TRUE(waitFor([&] { return home.logs("INFO Update checks on: once a day."); }, startLimit))
        << readFile(home.log());

    App second(home, {}, "second");
    EXPECT_EQ(second.exitStatus(), 0);
    EXPECT_TRUE(home.logs("INFO Quorvel is already running (pid " + std::to_string(first.pid) +
                          "); asked it to show its window."))
        << readFile(home.log());
    EXPECT_TRUE(screen::showsPopover(home, "second-launch")) << first.printed();
    // The second launch built nothing: one start line, one model.
    EXPECT_EQ(home.countStartingWith("INFO Quorvel 1.0.0 (1) started"), 1u);

    first.terminate();
    EXPECT_EQ(first.exitStatus(), 0);
    EXPECT_EQ(home.messages().back(), "INFO Quorvel quit.");
}

TEST(EndToEnd, TwoLaunchesAtTheSameMomentLeaveOneCopyThatShowsItself) {
    // Twenty pairs, four at a time. Each pair starts on a machine that is not laid out yet, so both
    // copies also set it up at once.
    struct Pair {
        Home home;
        // Past the first run: its window's running orb would keep eight copies busy drawing.
        bool pastTheFirstRun = (writeSettingsPastTheFirstRun(home), true);
        App a{home, {}, "a"};
        App b{home, {}, "b"};
    };
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<Pair>> pairs;
        for (int i = 0; i < 4; ++i)
            pairs.push_back(std::make_unique<Pair>());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", pair " + std::to_string(i));
            Home& home = pairs[i]->home;
            App& a = pairs[i]->a;
            App& b = pairs[i]->b;
            ASSERT_TRUE(a.started && b.started);
            ASSERT_TRUE(waitFor([&] { return a.ended() || b.ended(); }, startLimit)) << readFile(home.log());
            App& second = a.ended() ? a : b;
            App& survivor = a.ended() ? b : a;
            EXPECT_EQ(second.exitStatus(), 0) << second.printed();
            EXPECT_TRUE(home.logs("INFO Quorvel is already running (pid " + std::to_string(survivor.pid) +
                                  "); asked it to show its window."))
                << readFile(home.log()) << second.printed();
            EXPECT_FALSE(survivor.ended()) << survivor.printed();
            // The copy shows its popover: the popover's own Quit row is on screen within reach of a
            // click (a screenshot of every pair would take the time of many launches). The owner quits
            // through it.
            EXPECT_TRUE(waitFor(
                [&] {
                    return mac(home, {"click-label", "Quit Quorvel"}).status == 0;
                },
                startLimit))
                << survivor.printed();
            EXPECT_EQ(survivor.exitStatus(), 0);
            EXPECT_EQ(home.countStartingWith("INFO Quorvel 1.0.0 (1) started"), 1u) << readFile(home.log());
            EXPECT_EQ(home.messages().back(), "INFO Quorvel quit.");
        }
    }
}

TEST(EndToEnd, SigtermAsSoonAsTheProcessRunsStillQuitsInOrder) {
    // Twenty launches, five at a time.
    struct Launch {
        Home home;
        App app{home, {}};
    };
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<Launch>> launches;
        for (int i = 0; i < 5; ++i) {
            launches.push_back(std::make_unique<Launch>());
            Home& home = launches.back()->home;
            App& app = launches.back()->app;
            ASSERT_TRUE(app.started);
            // The first thing the process does is find its machine: the signal comes the moment it has begun.
            ASSERT_TRUE(waitFor([&] { return fs::exists(home.machine()) || app.ended(); }, startLimit));
            app.terminate();
        }
        for (std::size_t i = 0; i < launches.size(); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", launch " + std::to_string(i));
            Home& home = launches[i]->home;
            App& app = launches[i]->app;
            EXPECT_EQ(app.exitStatus(), 0) << app.printed();
            const auto lines = home.messages();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO Received SIGTERM; quitting."), 1)
                << readFile(home.log());
            EXPECT_EQ(lines.empty() ? "" : lines.back(), "INFO Quorvel quit.") << readFile(home.log());
        }
    }
}

TEST(EndToEnd, AHomeFolderOfAnyNameTheHostAllowsHoldsTheMachine) {
    // Characters of patterns, search paths and shell text, and letters beyond ASCII.
    for (const std::string name :
         {"a^b", "a+b", "a:b", "it's \"hi\" $HOME `id` \\ *?[x]", "-x ~t;&|<>(){}#!=% na\u00EFve"}) {
        SCOPED_TRACE(name);
        Home home(name);
        writeSettingsPastTheFirstRun(home);
        App app(home, {"--test-timing=5:10"});
        ASSERT_TRUE(waitFor([&] { return home.logs(startLine) || app.ended(); }, startLimit))
            << app.printed() << readFile(home.log());
        EXPECT_FALSE(app.ended()) << app.printed();
        // The lid check asks the machine's own tools whether the owner is an administrator.
        EXPECT_NE(readFile(home.machine() / ".macsim/calls").find("dsmemberutil checkmembership"),
                  std::string::npos);
        app.terminate();
        EXPECT_EQ(app.exitStatus(), 0) << app.printed();
        EXPECT_EQ(home.messages().back(), "INFO Quorvel quit.") << readFile(home.log());
        if (const auto link = macsim::Sandbox(home.machine()).searchLink()) {
            EXPECT_EQ(fs::read_symlink(*link), home.machine());
            fs::remove(*link);
        }
    }
}

/// What snapshot mode draws: every scene light, then dark, as "<scene>-<appearance>.png".
namespace snapshots {

const std::vector<std::string> scenes{"popover-active",
                                      "popover-ring",
                                      "popover-paused",
                                      "popover-locked",
                                      "popover-stopped",
                                      "popover-problem-access",
                                      "popover-problem-unknown",
                                      "popover-lid-on",
                                      "popover-active-until",
                                      "popover-cursor-off-tip",
                                      "popover-shortcut-offer",
                                      "popover-rating",
                                      "popover-lid-on-timer",
                                      "popover-lid-held",
                                      "popover-lid-held-paused",
                                      "popover-lid-ended",
                                      "popover-paused-by-timer",
                                      "popover-desktop",
                                      "settings-desktop",
                                      "settings",
                                      "settings-update-available",
                                      "first-run",
                                      "first-run-granted",
                                      "lid-panel",
                                      "menubar-lid"};

std::vector<std::string> imageNames() {
    std::vector<std::string> names;
    for (const auto& scene : scenes)
        for (const char* appearance : {"-light.png", "-dark.png"})
            names.push_back(scene + appearance);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> folderContents(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// The width in points each screen is drawn at; every image is at the laptop's 2 pixels per point.
double widthOf(const std::string& image) {
    if (image.starts_with("popover-"))
        return 320;
    if (image.starts_with("settings") || image.starts_with("first-run"))
        return 460;
    if (image.starts_with("lid-panel"))
        return 440;
    return 118; // three 18-point icons, 18 points apart, 14 points around
}

/// A full run takes at least 50 × 0.3 s; the sanitizer build takes a good deal longer.
constexpr auto runLimit = std::chrono::seconds(240);

/// Pixels dark enough to be text in the light appearance, within a rectangle of pixels.
int darkPixels(const viewkit::Image& image, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += screen::luminance(image.pixel(x, y)) < 0.35 ? 1 : 0;
    return count;
}

} // namespace snapshots

TEST(EndToEnd, SnapshotModeDrawsEveryScreenLightAndDarkWithoutSavingOrStartingAnything) {
    Home home;
    // Owner settings the scenes contradict: a save of any of them would change the file.
    const std::string settings = "{\"cursorMovement\": false, \"enabled\": false, \"lidTimerHours\": 8}";
    simtest::writeFile(home.settings(), settings);
    // The folder and its missing parent are made.
    const fs::path shots = home.path() / "pictures" / "shots";
    App app(home, {"--snapshots=" + shots.string()});
    ASSERT_EQ(app.exitStatus(snapshots::runLimit), 0) << readFile(home.log());

    const auto names = snapshots::imageNames();
    ASSERT_EQ(snapshots::folderContents(shots), names);
    for (const auto& name : names) {
        const auto image = viewkit::Image::readPNG(shots / name, 2);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->pixelWidth(), static_cast<int>(snapshots::widthOf(name) * 2)) << name;
    }
    EXPECT_EQ(viewkit::Image::readPNG(shots / "menubar-lid-dark.png", 2)->pixelHeight(), 148);
    // The cursor-off tip stands over the idle block from the start: its text is there in full, where
    // the plain popover has nothing right of the block's title.
    const auto tip = viewkit::Image::readPNG(shots / "popover-cursor-off-tip-light.png", 2);
    const auto plain = viewkit::Image::readPNG(shots / "popover-active-light.png", 2);
    ASSERT_TRUE(tip && plain);
    EXPECT_EQ(snapshots::darkPixels(*plain, 420, 515, 590, 555), 0);
    EXPECT_GT(snapshots::darkPixels(*tip, 420, 515, 590, 555), 200);

    const auto lines = home.messages();
    EXPECT_EQ(lines.empty() ? "" : lines.back(),
              "INFO Snapshots: 50 images written to " + shots.string() + ".")
        << readFile(home.log());
    EXPECT_EQ(home.countStartingWith("ERROR"), 0u) << readFile(home.log());
    EXPECT_EQ(home.countStartingWith("WARN"), 0u) << readFile(home.log());
    EXPECT_EQ(home.countStartingWith("INFO Quorvel "), 0u); // neither started nor quit
    EXPECT_EQ(home.countStartingWith("INFO Activity engine started"), 0u);
    EXPECT_EQ(app.printed(), "");
    // Nothing saved, and lid mode never asked the machine for anything.
    EXPECT_EQ(readFile(home.settings()), settings);
    EXPECT_FALSE(fs::exists(home.settings().parent_path() / "lid-last-end.json"));
    EXPECT_EQ(readFile(home.machine() / ".macsim/calls").find("pmset"), std::string::npos);
}

TEST(EndToEnd, SnapshotModeLogsWhatItCannotWriteGoesOnAndExitsWithAFailure) {
    Home home;
    // A file where the folder should be: nothing is drawn.
    const fs::path taken = home.path() / "taken";
    simtest::writeFile(taken, "mine");
    {
        App app(home, {"--snapshots=" + taken.string()}, "taken");
        ASSERT_EQ(app.exitStatus(), 1) << readFile(home.log());
        EXPECT_EQ(readFile(taken), "mine");
        EXPECT_EQ(home.countStartingWith("ERROR Could not create the snapshot folder. ("), 1u)
            << readFile(home.log());
        EXPECT_EQ(home.countStartingWith("ERROR"), 1u) << readFile(home.log());
        EXPECT_EQ(home.countStartingWith("INFO Snapshots:"), 0u) << readFile(home.log());
    }

    // An existing folder: a folder in place of one image keeps that image from being written; a stale
    // image of the same name is replaced; what else is there stays. A line break in the folder's name
    // stays inside the closing line.
    const fs::path shots = home.path() / "new\nshots";
    fs::create_directories(shots / "popover-paused-dark.png" / "inside");
    simtest::writeFile(shots / "settings-light.png", "stale");
    simtest::writeFile(shots / "notes.txt", "keep me");
    App app(home, {"--snapshots=" + shots.string()}, "blocked");
    ASSERT_EQ(app.exitStatus(snapshots::runLimit), 1) << readFile(home.log());

    std::vector<std::string> expected = snapshots::imageNames();
    expected.push_back("notes.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(snapshots::folderContents(shots), expected);
    EXPECT_TRUE(fs::is_directory(shots / "popover-paused-dark.png" / "inside"));
    EXPECT_EQ(readFile(shots / "notes.txt"), "keep me");
    EXPECT_TRUE(viewkit::Image::readPNG(shots / "settings-light.png", 2));
    // The image after the failed one was written: the run went on.
    EXPECT_TRUE(viewkit::Image::readPNG(shots / "popover-locked-light.png", 2));

    EXPECT_EQ(home.countStartingWith("ERROR Could not write popover-paused-dark.png. ("), 1u)
        << readFile(home.log());
    EXPECT_EQ(home.countStartingWith("ERROR"), 2u) << readFile(home.log());
    const auto lines = home.messages();
    EXPECT_EQ(lines.empty() ? "" : lines.back(),
              "INFO Snapshots: 49 images written to " + (home.path() / "new\\nshots").string() + ".")
        << readFile(home.log());
}

TEST(EndToEnd, ABenchmarkSwitchWithoutANumberStartsNormallyWithoutTheHandOver) {
    Home home;
    writeSettingsPastTheFirstRun(home);
    App running(home, {}, "running");
    ASSERT_TRUE(waitFor([&] { return home.logs(startLine); }, startLimit)) << readFile(home.log());
    // A tool-mode launch never hands over, so this one starts beside the running copy.
    App app(home, {"--orb-bench=abc"}, "bench");
    ASSERT_TRUE(
        waitFor([&] { return home.countStartingWith("INFO Quorvel 1.0.0 (1) started") == 2; }, startLimit))
        << readFile(home.log());
    EXPECT_EQ(home.countStartingWith("INFO Quorvel is already running"), 0u);
    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
    EXPECT_EQ(home.messages().back(), "INFO Quorvel quit.");
    running.terminate();
    EXPECT_EQ(running.exitStatus(), 0);
}

TEST(EndToEnd, TheOrbBenchmarkPrintsItsThreePhasesWithTheLayersAfterTheFirstAndQuits) {
    Home home;
    // Phases of at least 5 s: 3 × (2 + 5) s and about 2.1 s of layer probes.
    App app(home, {"--orb-bench=2"}, "bench");
    ASSERT_EQ(app.exitStatus(std::chrono::seconds(180)), 0) << app.printed();
    std::vector<std::string> phases, layers;
    std::istringstream lines(app.printed());
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  "))
            layers.push_back(line);
        else if (line.find(" s CPU in ") != std::string::npos)
            phases.push_back(line);
    }
    const std::regex phase(
        R"(^(orb running|orb paused|window closed): \d+\.\d\d s CPU in ([5-9]|[1-9]\d+) s = \d+\.\d\d% of )"
        R"(one core \(window visible: (yes|no), displays asleep: no, locked: no\)$)");
    ASSERT_EQ(phases.size(), 3u) << app.printed();
    const std::vector<std::string> names{"orb running", "orb paused", "window closed"};
    const std::vector<std::string> visible{"yes", "yes", "no"};
    for (std::size_t index = 0; index < 3; ++index) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(phases[index], match, phase)) << phases[index];
        EXPECT_EQ(match[1], names[index]);
        EXPECT_EQ(match[3], visible[index]);
    }
    // Three passes over the four layers, between the first phase line and the second.
    ASSERT_EQ(layers.size(), 12u) << app.printed();
    const std::vector<std::string> parts{"ambient", "halo", "glow", "wave"};
    const std::regex layer(R"(^  (ambient|halo|glow|wave) 220×220 pt, \d+ lit px: opacity \d\.\d{3} \(curve )"
                           R"(\d\.\d{3}\), scale \d\.\d{3} \(curve \d\.\d{3}\)$)");
    for (std::size_t index = 0; index < layers.size(); ++index) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(layers[index], match, layer)) << layers[index];
        EXPECT_EQ(match[1], parts[index % 4]);
    }
    const std::string printed = app.printed();
    EXPECT_LT(printed.find(phases[0]), printed.find(layers.front()));
    EXPECT_LT(printed.find(layers.back()), printed.find(phases[1]));
    // A tool mode: no quit line.
    EXPECT_FALSE(home.logs("INFO Quorvel quit."));
}

TEST(EndToEnd, TheTestTimingLinesTellAValidOverrideFromAnInvalidOne) {
    struct Case {
        std::string text;
        std::string line;
    };
    const std::vector<Case> cases{
        {"1:10", "WARN Ignored an invalid test timing override \"1:10\" (expected <idle s>:<interval s>, "
                 "2\u2013600)."},
        {"5:10", "INFO Test timing override: start after 5 s idle, one pulse every 10 s."},
    };
    for (const auto& c : cases) {
        Home home;
        writeSettingsPastTheFirstRun(home);
        App app(home, {"--test-timing=" + c.text});
        ASSERT_TRUE(waitFor([&] { return home.logs(startLine); }, startLimit)) << readFile(home.log());
        EXPECT_TRUE(home.logs(c.line)) << readFile(home.log());
        app.terminate();
        EXPECT_EQ(app.exitStatus(), 0);
    }
}

TEST(EndToEnd, UnderTestTimingTheIdleOwnerGetsPulsesThatAreChecked) {
    Home home;
    // The owner switched visible movement off, so the engine keeps the Mac awake by pulses.
    writeSettingsPastTheFirstRun(home, "\"cursorMovement\": false");
    App app(home, {"--test-timing=5:10"});
    // The owner of the simulated Mac never touches it: a pulse after 5 s idle, then one every 10 s.
    ASSERT_TRUE(waitFor([&] { return home.countStartingWith("INFO Pulse 2: ") == 1; }, pulseLimit))
        << readFile(home.log());
    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
    for (const auto& line : home.messages()) {
        if (line.starts_with("INFO Pulse ")) {
            EXPECT_NE(line.find("): confirmed; cursor "), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(home.logs("INFO State: waitingForIdle -> active."));
}

TEST(EndToEnd, WithTheDefaultSettingsTheIdleOwnerGetsVisibleMovementThatIsChecked) {
    Home home;
    writeSettingsPastTheFirstRun(home);
    App app(home, {"--test-timing=5:10"});
    ASSERT_TRUE(waitFor([&] { return home.countStartingWith("INFO Visible movement check: confirmed") >= 1; },
                        pulseLimit))
        << readFile(home.log());
    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
    EXPECT_EQ(home.countStartingWith("INFO Visible movement started at "), 1u);
    EXPECT_EQ(home.messages().back(), "INFO Quorvel quit.");
}

TEST(EndToEnd, ABareExecutableHasNoBundleSoItNeverHandsOverAndChecksNoUpdates) {
    Home home;
    writeSettingsPastTheFirstRun(home);
    const fs::path bare = home.path() / "Quorvel";
    fs::copy_file(QUORVEL_APP, bare);
    App first(home, {}, "first", bare.string());
    ASSERT_TRUE(
        waitFor([&] { return home.countStartingWith("INFO Update checks are off: ") == 1; }, startLimit))
        << readFile(home.log());
    App second(home, {}, "second", bare.string());
    ASSERT_TRUE(
        waitFor([&] { return home.countStartingWith("INFO Update checks are off: ") == 2; }, startLimit))
        << readFile(home.log());

    EXPECT_EQ(home.countStartingWith("INFO Quorvel 0.0.0 started on macOS "), 2u);
    EXPECT_TRUE(home.logs("INFO Update checks are off: not running from an app bundle."));
    EXPECT_EQ(home.countStartingWith("INFO Quorvel is already running"), 0u);
    first.terminate();
    second.terminate();
    EXPECT_EQ(first.exitStatus(), 0);
    EXPECT_EQ(second.exitStatus(), 0);
    EXPECT_EQ(home.countStartingWith("INFO Quorvel quit."), 2u);
}

TEST(EndToEnd, TheOwnersConsoleKeepsTheOwnerAtTheMacAndLocksItsScreen) {
    Home home;
    writeSettingsPastTheFirstRun(home, "\"cursorMovement\": false");
    App app(home, {"--test-timing=5:10"});
    ASSERT_TRUE(waitFor([&] { return home.logs(startLine); }, startLimit)) << readFile(home.log());

    const auto active = mac(home, {"owner", "active"});
    EXPECT_EQ(active.status, 0) << active.err;
    EXPECT_EQ(active.out, "The owner uses the Mac, moving the pointer, until \"owner idle\".\n");
    // Twice the idle time and more: an owner at the Mac gets no pulse. (On a loaded machine the idle
    // time may pass before the command arrives; only what follows it counts.)
    const std::size_t pulsesBefore = home.countStartingWith("INFO Pulse ");
    std::this_thread::sleep_for(std::chrono::seconds(12));
    EXPECT_EQ(home.countStartingWith("INFO Pulse "), pulsesBefore) << readFile(home.log());

    const auto idle = mac(home, {"owner", "idle"});
    EXPECT_EQ(idle.status, 0) << idle.err;
    EXPECT_TRUE(
        waitFor([&] { return home.countStartingWith("INFO Pulse ") == pulsesBefore + 1; }, pulseLimit))
        << readFile(home.log());

    const auto locked = mac(home, {"lock"});
    EXPECT_EQ(locked.status, 0) << locked.err;
    EXPECT_EQ(locked.out, "The screen is locked.\n");
    EXPECT_TRUE(
        waitFor([&] { return home.logs("INFO Screen locked: no pulses until it is unlocked."); }, startLimit))
        << readFile(home.log());
    EXPECT_EQ(mac(home, {"unlock"}).out, "The screen is unlocked.\n");
    EXPECT_TRUE(waitFor([&] { return home.logs("INFO Screen unlocked."); }, startLimit))
        << readFile(home.log());

    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
    EXPECT_FALSE(fs::exists(home.path() / ".quorvel-sim/.macsim/console.sock"));
}

TEST(EndToEnd, TheOwnersConsoleClosesTheLidAndDrainsTheBatteryUnderLidMode) {
    Home home;
    const fs::path rule = home.path() / ".quorvel-sim/etc/sudoers.d/quorvel";
    simtest::writeFile(rule, "owner ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, /usr/bin/pmset -a "
                             "disablesleep 0\n");
    fs::permissions(rule, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
    writeSettingsPastTheFirstRun(home, "\"cursorMovement\": false, \"lidModeOn\": true");
    App app(home, {"--test-timing=5:10"});
    ASSERT_TRUE(waitFor([&] { return home.logs("INFO Lid mode on with no timer; sleeps at 20% battery."); },
                        startLimit))
        << readFile(home.log());

    // Lid mode's tick notices the closed lid; the low battery ends the mode, and the Mac then sleeps.
    EXPECT_EQ(mac(home, {"lid", "close"}).out, "Lid closed; the Mac stays awake.\n");
    EXPECT_TRUE(waitFor([&] { return home.logs("INFO Lid closed: the Mac stays awake."); }, startLimit))
        << readFile(home.log());
    EXPECT_EQ(mac(home, {"battery", "5", "battery"}).out, "Battery at 5%, on battery power.\n");
    EXPECT_TRUE(waitFor([&] { return home.logs("INFO The lid is closed, so the Mac goes to sleep now."); },
                        startLimit))
        << readFile(home.log());
    EXPECT_TRUE(home.logs("INFO Lid mode off (battery)."));
    EXPECT_EQ(mac(home, {"lid", "open"}).out, "Lid opened; the Mac wakes.\n");
    EXPECT_TRUE(waitFor([&] { return home.logs("INFO The Mac woke from sleep."); }, startLimit))
        << readFile(home.log());

    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
}

/// The settings file as JSON; an empty object while it cannot be read.
nlohmann::json savedSettings(const Home& home) {
    auto json = nlohmann::json::parse(readFile(home.settings()), nullptr, false);
    return json.is_object() ? json : nlohmann::json::object();
}

TEST(EndToEnd, TheMenuBarIconOpensThePopoverWhosePauseIsSaved) {
    Home home;
    // Past the first run, so that no window waits on the screen.
    writeSettingsPastTheFirstRun(home);
    App app(home, {});
    ASSERT_TRUE(waitFor([&] { return home.logs(launchedLine); }, startLimit)) << readFile(home.log());

    // The icon waits for the owner's idle time: the running look, left of the clock.
    const auto on = screen::icon("menubar-on"), paused = screen::icon("menubar-paused");
    auto shot = screen::waitForShot(
        home, "menu-bar", [&](const auto& image) { return screen::findIcon(image, on).has_value(); });
    ASSERT_TRUE(shot);
    const double left = *screen::findIcon(*shot, on);
    EXPECT_GT(left, screen::width / 2);
    EXPECT_FALSE(screen::popoverShown(*shot, left));

    const auto opened = mac(home, {"click-label", "Quorvel \u2014 Active"});
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out, "Pressed \u201cQuorvel \u2014 Active\u201d.\n");
    ASSERT_TRUE(screen::waitForShot(home, "popover", [&](const auto& image) {
        return screen::popoverShown(image, left);
    })) << app.printed();

    const auto pause = mac(home, {"click-label", "Pause"});
    EXPECT_EQ(pause.status, 0) << pause.err;
    EXPECT_TRUE(waitFor([&] { return savedSettings(home).value("enabled", true) == false; }, startLimit))
        << readFile(home.settings());
    // The paused look, where the running one was.
    EXPECT_TRUE(screen::waitForShot(home, "paused", [&](const auto& image) {
        auto found = screen::findIcon(image, paused);
        return found && std::abs(*found - left) < 0.01 && !screen::findIcon(image, on).has_value();
    }));

    // The icon's label follows the state; a click on it closes the popover.
    EXPECT_EQ(mac(home, {"click-label", "Quorvel \u2014 Active"}).status, 1);
    EXPECT_EQ(mac(home, {"click-label", "Quorvel \u2014 Paused"}).status, 0);
    EXPECT_TRUE(screen::waitForShot(home, "closed",
                                    [&](const auto& image) { return !screen::popoverShown(image, left); }));

    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
    EXPECT_EQ(home.messages().back(), "INFO Quorvel quit.");
}

TEST(EndToEnd, EscapeClosesThePopoverAndCommandWOrTheListedCloseButtonClosesSettings) {
    Home home;
    writeSettingsPastTheFirstRun(home);
    App app(home, {});
    ASSERT_TRUE(waitFor([&] { return home.logs(launchedLine); }, startLimit)) << readFile(home.log());
    // The listing's line of a label, empty when it lists none.
    auto listedLine = [&](const std::string& label) {
        std::istringstream text(mac(home, {"labels"}).out);
        for (std::string line; std::getline(text, line);)
            if (line.starts_with("\"" + label + "\"  "))
                return line;
        return std::string();
    };
    const std::string icon = "Quorvel \u2014 Active", settings = "Settings\u2026";

    EXPECT_EQ(mac(home, {"click-label", icon}).status, 0);
    const auto opened = screen::waitForPopover(home, "escape-open");
    ASSERT_TRUE(opened) << app.printed();
    EXPECT_EQ(mac(home, {"key", "escape"}).status, 0);
    const auto closed = screen::take(home, "escape-closed");
    ASSERT_TRUE(closed);
    EXPECT_FALSE(screen::popoverShown(*closed, opened->iconLeft));
    EXPECT_EQ(listedLine(settings), "");

    // Settings lists its close button; command-W closes it, and so does a click on that button.
    for (const std::vector<std::string>& close : {std::vector<std::string>{"key", "cmd+w"},
                                                  std::vector<std::string>{"click-label", "close button"}}) {
        SCOPED_TRACE(close.back());
        EXPECT_EQ(mac(home, {"click-label", icon}).status, 0);
        EXPECT_EQ(mac(home, {"click-label", settings}).status, 0);
        const std::string button = listedLine("close button");
        EXPECT_NE(button.find("  button "), std::string::npos) << button;
        EXPECT_NE(button.find("  window \"Settings\"  "), std::string::npos) << button;
        EXPECT_EQ(mac(home, close).status, 0);
        EXPECT_EQ(listedLine("close button"), "");
        EXPECT_EQ(listedLine("Start at login"), "");
    }

    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
}

TEST(EndToEnd, OnAFreshStartTheConsoleListsWhatCanBeClickedByLabelAndNamesTheClosest) {
    Home home;
    App app(home, {});
    ASSERT_TRUE(waitFor([&] { return home.logs(launchedLine); }, startLimit)) << readFile(home.log());

    // The lines of the listing; the one of a label is the one that begins with it quoted.
    std::vector<std::string> lines;
    auto lineOf = [&](const std::string& label) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].starts_with("\"" + label + "\"  "))
                return i;
        return std::nullopt;
    };
    ConsoleRun listed;
    waitFor(
        [&] {
            listed = mac(home, {"labels"});
            lines.clear();
            std::istringstream text(listed.out);
            for (std::string line; std::getline(text, line);)
                lines.push_back(line);
            return lineOf("Done") && lineOf("Quorvel \u2014 Active");
        },
        startLimit);
    EXPECT_EQ(listed.status, 0) << listed.err;
    const auto active = lineOf("Quorvel \u2014 Active");
    const auto done = lineOf("Done");
    ASSERT_TRUE(active && done) << listed.out;
    // The status item over the menu bar comes first, then the first-run window's button.
    EXPECT_LT(*active, *done) << listed.out;
    EXPECT_NE(lines[*active].find("  status item  menu bar  "), std::string::npos) << listed.out;
    EXPECT_NE(lines[*done].find("  button  "), std::string::npos) << listed.out;
    EXPECT_NE(lines[*done].find("  window \"Quorvel\"  "), std::string::npos) << listed.out;

    const auto missed = mac(home, {"click-label", "done"});
    EXPECT_EQ(missed.status, 1);
    EXPECT_EQ(missed.err,
              "mac: Nothing on screen carries the label \u201cdone\u201d. Did you mean \u201cDone\u201d?\n");

    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
}

/// The console's listing line of a label ("\"Pause\"  button  popover  1206,41 136×136"); empty when
/// nothing on screen carries it.
std::string listedLine(const Home& home, const std::string& label) {
    std::istringstream text(mac(home, {"labels"}).out);
    for (std::string line; std::getline(text, line);)
        if (line.starts_with("\"" + label + "\"  "))
            return line;
    return {};
}

TEST(EndToEnd, ACheckByHandShowsTheUpdateFrameworksWindowWhoseOkGivesSettingsTheKeyboardBack) {
    Home home;
    writeSettingsPastTheFirstRun(home);
    App app(home, {});
    ASSERT_TRUE(waitFor([&] { return home.logs(launchedLine); }, startLimit)) << readFile(home.log());

    EXPECT_EQ(mac(home, {"click-label", "Quorvel \u2014 Active"}).status, 0);
    EXPECT_EQ(mac(home, {"click-label", "Settings\u2026"}).status, 0);
    EXPECT_EQ(mac(home, {"click-label", "Check for Updates\u2026"}).status, 0);
    // The build's feed has nothing newer: the framework says so in a window of its own.
    const std::string ok = listedLine(home, "OK");
    EXPECT_NE(ok.find("  button "), std::string::npos) << ok;
    EXPECT_NE(ok.find("  window \"Software Update\"  "), std::string::npos) << ok;

    EXPECT_EQ(mac(home, {"click-label", "OK"}).status, 0);
    EXPECT_EQ(listedLine(home, "OK"), "");
    // Settings has the keyboard again, so command-W closes it.
    EXPECT_NE(listedLine(home, "Start at login"), "");
    EXPECT_EQ(mac(home, {"key", "cmd+w"}).status, 0);
    EXPECT_EQ(listedLine(home, "Start at login"), "");

    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
}

TEST(EndToEnd, TheOwnersClickOrKeyTakesTheCursorBackFromVisibleMovementAndReachesNothing) {
    Home home;
    App app(home, {"--test-timing=5:10"});
    ASSERT_TRUE(waitFor([&] { return home.logs(launchedLine); }, startLimit)) << readFile(home.log());
    const std::string icon = "Quorvel \u2014 Active";
    const std::string clickTookOver = "INFO A click took the cursor back and reached nothing.";
    const std::string tookOver = "INFO The owner took over: waiting for 5 s without input.";
    // Waits until visible movement has begun `runs` times: after the owner's idle time, each time.
    auto movementBegan = [&](std::size_t runs) {
        return waitFor([&] { return home.countStartingWith("INFO Visible movement started at ") >= runs; },
                       pulseLimit);
    };
    auto popoverOpen = [&] {
        return listedLine(home, "Settings\u2026").find("  popover  ") != std::string::npos;
    };

    // Done closes the first-run window, opens the popover and starts visible movement by hand.
    EXPECT_EQ(mac(home, {"click-label", "Done"}).status, 0);
    ASSERT_TRUE(movementBegan(1)) << readFile(home.log());
    EXPECT_TRUE(popoverOpen());

    // The owner's click takes the cursor back: the motion guard swallows it, so the popover, which a
    // click elsewhere closes, stays open.
    const auto click = mac(home, {"click", "700", "700"});
    EXPECT_EQ(click.out, "Clicked at 700,700; the click reached nothing.\n") << click.err;
    EXPECT_TRUE(waitFor([&] { return home.countStartingWith(tookOver) == 1; }, startLimit))
        << readFile(home.log());
    EXPECT_EQ(home.countStartingWith(clickTookOver), 1u);
    EXPECT_TRUE(popoverOpen());

    // Back after the idle time; a key takes the cursor back too.
    ASSERT_TRUE(movementBegan(2)) << readFile(home.log());
    EXPECT_EQ(mac(home, {"key", "a"}).status, 0);
    EXPECT_TRUE(waitFor([&] { return home.countStartingWith(tookOver) == 2; }, startLimit))
        << readFile(home.log());
    EXPECT_TRUE(home.logs("INFO A key took the cursor back."));

    // During movement a click on the icon takes the cursor back and opens nothing; without it, it opens
    // the popover as ever.
    EXPECT_EQ(mac(home, {"key", "escape"}).status, 0);
    EXPECT_FALSE(popoverOpen());
    ASSERT_TRUE(movementBegan(3)) << readFile(home.log());
    EXPECT_EQ(mac(home, {"click-label", icon}).out,
              "Pressed \u201cQuorvel \u2014 Active\u201d; the click reached nothing.\n");
    EXPECT_TRUE(waitFor([&] { return home.countStartingWith(tookOver) == 3; }, startLimit))
        << readFile(home.log());
    EXPECT_EQ(home.countStartingWith(clickTookOver), 2u);
    // The owner stays at the Mac for the next steps, however long they take, so movement waits.
    EXPECT_EQ(mac(home, {"owner", "active"}).status, 0);
    EXPECT_FALSE(popoverOpen());
    EXPECT_EQ(mac(home, {"click-label", icon}).out, "Pressed \u201cQuorvel \u2014 Active\u201d.\n");
    EXPECT_TRUE(popoverOpen());

    // With "Move the mouse" as the way back, the owner's hand travelling to the click ends it as well.
    EXPECT_EQ(mac(home, {"click-label", "Move the mouse"}).status, 0);
    EXPECT_TRUE(waitFor([&] { return savedSettings(home).value("cursorExit", "") == "move"; }, startLimit));
    EXPECT_EQ(mac(home, {"owner", "idle"}).status, 0);
    ASSERT_TRUE(movementBegan(4)) << readFile(home.log());
    EXPECT_EQ(mac(home, {"click", "700", "700"}).status, 0);
    EXPECT_TRUE(waitFor([&] { return home.countStartingWith(tookOver) == 4; }, startLimit))
        << readFile(home.log());
    const std::string moveTookOver = "INFO A deliberate move took the cursor back.";
    EXPECT_EQ(home.countStartingWith(clickTookOver) + home.countStartingWith(moveTookOver), 3u);

    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
}

TEST(EndToEnd, TheShortcutReachesQuorvelWhateverIsInFrontAndARightClickOpensTheMenu) {
    Home home;
    // Without cursor movement: a resume would start visible movement by hand, whose first click the
    // owner gives only takes the cursor back.
    writeSettingsPastTheFirstRun(home, "\"cursorMovement\": false");
    App app(home, {});
    ASSERT_TRUE(waitFor([&] { return home.logs(launchedLine); }, startLimit)) << readFile(home.log());
    const std::string active = "Quorvel \u2014 Active", paused = "Quorvel \u2014 Paused";
    auto enabled = [&] { return savedSettings(home).value("enabled", true); };
    auto shown = [&](const std::string& label) {
        return waitFor([&] { return !listedLine(home, label).empty(); }, startLimit);
    };

    // ⌥⇧M pauses with nothing of Quorvel in front, and resumes with its popover in front.
    EXPECT_EQ(mac(home, {"key", "opt+shift+m"}).status, 0);
    EXPECT_TRUE(waitFor([&] { return !enabled(); }, startLimit)) << readFile(home.settings());
    EXPECT_TRUE(shown(paused));
    EXPECT_EQ(mac(home, {"click-label", paused}).status, 0);
    EXPECT_TRUE(shown("Resume"));
    EXPECT_EQ(mac(home, {"key", "opt+shift+m"}).status, 0);
    EXPECT_TRUE(waitFor([&] { return enabled(); }, startLimit)) << readFile(home.settings());
    EXPECT_TRUE(shown(active));

    // The row that was pressed is not lit when the popover comes back with the pointer on the icon.
    EXPECT_EQ(mac(home, {"click-label", "Settings\u2026"}).status, 0);
    EXPECT_EQ(mac(home, {"key", "cmd+w"}).status, 0);
    EXPECT_EQ(mac(home, {"click-label", active}).status, 0);
    const std::string settingsRow = listedLine(home, "Settings\u2026");
    ASSERT_NE(settingsRow.find("  popover  "), std::string::npos) << settingsRow;
    double x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(settingsRow.substr(settingsRow.rfind("  ") + 2).c_str(), "%lf,%lf %lf\u00d7%lf", &x,
                          &y, &width, &height),
              4)
        << settingsRow;
    const auto shot = screen::take(home, "rows-after-settings");
    ASSERT_TRUE(shot);
    // The middle of the row, clear of its title and key, against the same place of the row below it.
    const auto pressedRow =
        shot->pixel(static_cast<int>((x + width / 2) * 2), static_cast<int>((y + height / 2) * 2));
    const auto rowBelow =
        shot->pixel(static_cast<int>((x + width / 2) * 2), static_cast<int>((y + height * 1.5) * 2));
    EXPECT_NEAR(screen::luminance(pressedRow), screen::luminance(rowBelow), 1.0 / 255) << settingsRow;

    // A right click and a Control-click on the icon open its menu, whose items the console lists.
    for (const char* kind : {"right", "ctrl"}) {
        SCOPED_TRACE(kind);
        const auto opened = mac(home, {"click-label", active, kind});
        EXPECT_EQ(opened.status, 0) << opened.err;
        EXPECT_NE(listedLine(home, "Open Quorvel").find("  menu item  menu  "), std::string::npos);
        EXPECT_NE(listedLine(home, "Quit Quorvel").find("  menu item  menu  "), std::string::npos);
        EXPECT_EQ(mac(home, {"key", "escape"}).status, 0);
        EXPECT_EQ(listedLine(home, "Open Quorvel"), "");
    }

    // Another shortcut chosen in Settings works and ⌥⇧M no longer does.
    EXPECT_EQ(mac(home, {"click-label", active}).status, 0);
    EXPECT_EQ(mac(home, {"click-label", "Settings\u2026"}).status, 0);
    EXPECT_EQ(mac(home, {"click-label", "Keyboard shortcut"}).status, 0);
    EXPECT_EQ(mac(home, {"click-label", "\u2303\u2325M"}).status, 0);
    EXPECT_TRUE(
        waitFor([&] { return savedSettings(home).value("shortcut", "") == "controlOptionM"; }, startLimit));
    const std::size_t pauses = home.countStartingWith("INFO Paused.");
    EXPECT_EQ(mac(home, {"key", "opt+shift+m"}).status, 0);
    EXPECT_EQ(mac(home, {"key", "ctrl+opt+m"}).status, 0);
    EXPECT_TRUE(waitFor([&] { return !enabled(); }, startLimit));
    EXPECT_EQ(home.countStartingWith("INFO Paused."), pauses + 1);

    // With the icon hidden, the shortcut opens the main window instead.
    EXPECT_EQ(mac(home, {"click-label", "Show menu bar icon"}).status, 0);
    EXPECT_EQ(mac(home, {"key", "cmd+w"}).status, 0);
    EXPECT_EQ(listedLine(home, "Resume"), "");
    EXPECT_EQ(mac(home, {"key", "ctrl+opt+m"}).status, 0);
    EXPECT_TRUE(waitFor(
        [&] { return listedLine(home, "Resume").find("  window \"Quorvel\"  ") != std::string::npos; },
        startLimit));
    EXPECT_FALSE(enabled());

    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
}

TEST(EndToEnd, UnderLidModeTheIconTakesTheLidColourAndAClosedLidIsLogged) {
    Home home;
    const fs::path rule = home.path() / ".quorvel-sim/etc/sudoers.d/quorvel";
    simtest::writeFile(rule, "owner ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, /usr/bin/pmset -a "
                             "disablesleep 0\n");
    fs::permissions(rule, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
    writeSettingsPastTheFirstRun(home, "\"lidModeOn\": true");
    App app(home, {});
    ASSERT_TRUE(waitFor([&] { return home.logs("INFO Lid mode on with no timer; sleeps at 20% battery."); },
                        startLimit))
        << readFile(home.log());

    // The disc of the icon, left of its power sign, in the lid colour of a light menu bar (#046B4A).
    const auto on = screen::icon("menubar-on");
    std::optional<double> left;
    auto shot = screen::waitForShot(home, "lid-mode", [&](const auto& image) {
        left = screen::findIcon(image, on);
        if (!left)
            return false;
        auto disc = image.pixel(static_cast<int>((*left + 3) * 2), static_cast<int>(12.5 * 2));
        return std::abs(disc.red - 0x04 / 255.0) < 0.04 && std::abs(disc.green - 0x6B / 255.0) < 0.04 &&
               std::abs(disc.blue - 0x4A / 255.0) < 0.04;
    });
    ASSERT_TRUE(shot) << readFile(home.log());

    const auto opened = mac(home, {"click-label", "Quorvel \u2014 Active\nKeep awake with lid closed: on"});
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_TRUE(screen::waitForShot(home, "lid-mode-popover",
                                    [&](const auto& image) { return screen::popoverShown(image, *left); }));

    EXPECT_EQ(mac(home, {"lid", "close"}).out, "Lid closed; the Mac stays awake.\n");
    EXPECT_TRUE(waitFor([&] { return home.logs("INFO Lid closed: the Mac stays awake."); }, startLimit))
        << readFile(home.log());

    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0) << app.printed() << readFile(home.log());
}

TEST(EndToEnd, TheSystemGoingDarkDarkensTheMenuBarAndTheOpenPopoverAndMoreContrastFlattensTheOrb) {
    Home home;
    writeSettingsPastTheFirstRun(home);
    App app(home, {});
    ASSERT_TRUE(waitFor([&] { return home.logs(launchedLine); }, startLimit)) << readFile(home.log());

    // The interface is up by the launch's last line: the popover opens under the icon.
    EXPECT_EQ(mac(home, {"click-label", "Quorvel \u2014 Active"}).status, 0);
    const auto on = screen::icon("menubar-on");
    const auto light = screen::waitForPopover(home, "light");
    ASSERT_TRUE(light) << app.printed();
    const double left = light->iconLeft;
    const auto [orbX, orbY] = screen::orbProbe(left);
    EXPECT_GT(screen::menuBarLuminance(light->image), 0.6);

    // The next picture is dark: the bar, the icon drawn light on it, the popover.
    const auto dark = mac(home, {"appearance", "dark"});
    EXPECT_EQ(dark.status, 0) << dark.err;
    EXPECT_EQ(dark.out, "The appearance is dark.\n");
    auto shot = screen::take(home, "dark");
    ASSERT_TRUE(shot);
    EXPECT_LT(screen::menuBarLuminance(*shot), 0.3);
    EXPECT_EQ(screen::findIcon(*shot, on), std::nullopt);
    EXPECT_EQ(screen::findIcon(*shot, on, true), left);
    EXPECT_LT(screen::popoverLuminance(*shot, left), 0.2);
    EXPECT_FALSE(screen::near(shot->pixel(orbX, orbY), 0x0A84FF));

    // More contrast: the breathing green ball becomes the flat disc in the accent colour.
    const auto contrast = mac(home, {"display", "contrast", "on"});
    EXPECT_EQ(contrast.status, 0) << contrast.err;
    EXPECT_EQ(contrast.out, "Increase Contrast is on.\n");
    shot = screen::take(home, "dark-contrast");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(screen::near(shot->pixel(orbX, orbY), 0x0A84FF));
    EXPECT_TRUE(screen::near(shot->pixel(orbX + 2 * 60, orbY), 0x0A84FF));

    // Kept: telling the Mac again changes nothing, and the light appearance comes back on demand.
    EXPECT_EQ(mac(home, {"display", "contrast", "on"}).out, "Increase Contrast is already on.\n");
    EXPECT_EQ(mac(home, {"appearance", "light"}).out, "The appearance is light.\n");
    shot = screen::take(home, "light-contrast");
    ASSERT_TRUE(shot);
    EXPECT_GT(screen::menuBarLuminance(*shot), 0.6);
    EXPECT_TRUE(screen::popoverShown(*shot, left));
    EXPECT_TRUE(screen::near(shot->pixel(orbX, orbY), 0x007AFF));

    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
}

TEST(EndToEnd, TheApplicationsOwnThemeKeepsItsPopoverLightWhileTheMenuBarGoesDark) {
    Home home;
    writeSettingsPastTheFirstRun(home, "\"theme\": \"light\"");
    App app(home, {});
    ASSERT_TRUE(waitFor([&] { return home.logs(launchedLine); }, startLimit)) << readFile(home.log());
    EXPECT_EQ(mac(home, {"click-label", "Quorvel \u2014 Active"}).status, 0);
    const auto on = screen::icon("menubar-on");
    const auto light = screen::waitForPopover(home, "theme-light");
    ASSERT_TRUE(light) << app.printed();
    const double left = light->iconLeft;

    EXPECT_EQ(mac(home, {"appearance", "dark"}).out, "The appearance is dark.\n");
    auto shot = screen::take(home, "theme-dark");
    ASSERT_TRUE(shot);
    EXPECT_LT(screen::menuBarLuminance(*shot), 0.3);
    EXPECT_EQ(screen::findIcon(*shot, on, true), left);
    EXPECT_GT(screen::popoverLuminance(*shot, left), 0.9);

    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
}

TEST(EndToEnd, ReduceMotionStopsTheStatusIconsSwitchAnimation) {
    Home home;
    // Without cursor movement: each Resume would start visible movement by hand, and the owner's first
    // click during it only takes the cursor back.
    writeSettingsPastTheFirstRun(home, "\"cursorMovement\": false");
    App app(home, {});
    ASSERT_TRUE(waitFor([&] { return home.logs(launchedLine); }, startLimit)) << readFile(home.log());
    EXPECT_EQ(mac(home, {"click-label", "Quorvel \u2014 Active"}).status, 0);
    const auto opened = screen::waitForPopover(home, "motion-popover");
    ASSERT_TRUE(opened) << app.printed();
    const double left = opened->iconLeft;

    const std::vector<std::string> frames{"menubar-anim-on-1", "menubar-anim-on-2", "menubar-anim-on-3",
                                          "menubar-anim-off-1", "menubar-anim-off-2"};
    std::vector<std::string> names = frames;
    names.insert(names.end(), {"menubar-on", "menubar-paused"});
    auto isFrame = [&](const std::string& name) {
        return std::find(frames.begin(), frames.end(), name) != frames.end();
    };
    // The orb pauses and resumes. Straight through the console's socket, the picture follows the press
    // within milliseconds: a script's start could take longer than the animation's quarter of a second.
    const auto stateFolder = macsim::Sandbox(home.machine()).stateFolder();
    bool paused = false;
    auto switchAndLook = [&]() -> std::string {
        const auto pressed =
            macsim::ConsoleClient::send(stateFolder, {"click-label", paused ? "Resume" : "Pause"});
        EXPECT_EQ(pressed.status, macsim::ConsoleReply::Status::ok) << pressed.text;
        paused = !paused;
        const auto picture = macsim::ConsoleClient::send(stateFolder, {"screenshot"});
        const auto shot =
            viewkit::Image::decodePNG(std::vector<std::uint8_t>(picture.data.begin(), picture.data.end()), 2);
        return shot ? screen::shownIcon(*shot, left, names) : "none";
    };

    // Before: a picture taken right after a switch catches the animation (on a busy machine perhaps
    // not every time).
    std::vector<std::string> before;
    for (int tries = 0; tries < 20 && std::none_of(before.begin(), before.end(), isFrame); ++tries)
        before.push_back(switchAndLook());
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), isFrame)) << testing::PrintToString(before);
    const std::string resting = paused ? "menubar-paused" : "menubar-on";
    EXPECT_TRUE(screen::waitForShot(home, "motion-rest", [&](const auto& image) {
        return screen::shownIcon(image, left, names) == resting;
    }));

    // After: the icon takes its new look at once, both ways.
    const auto reduce = mac(home, {"display", "reduce-motion", "on"});
    EXPECT_EQ(reduce.status, 0) << reduce.err;
    EXPECT_EQ(reduce.out, "Reduce Motion is on.\n");
    for (int round = 0; round < 2; ++round) {
        const auto shown = switchAndLook();
        EXPECT_EQ(shown, paused ? "menubar-paused" : "menubar-on") << round;
    }

    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
}

TEST(EndToEnd, TheOwnersConsoleSaysWhatItCannotDo) {
    Home home;
    const std::string sandbox = (home.path() / ".quorvel-sim").string();
    const std::string usage = "usage: mac screenshot FILE.png\n";
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string err;
    };
    auto check = [&](const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            const auto run = mac(home, c.words);
            EXPECT_EQ(run.status, c.status) << run.err;
            EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
            EXPECT_EQ(run.out, "") << run.err;
        }
    };
    // Wrong arguments are told alike whether an application runs or not.
    const std::vector<Case> wrongArguments{
        {{"battery", "150"},
         2,
         "mac: PERCENT is a whole number from 0 to 100; the power source is ac or battery.\n"
         "usage: mac battery PERCENT [ac|battery]\n"},
        {{"key"}, 2, "mac: COMBO is modifiers and one key joined by \"+\": cmd+q, tab, opt+shift+m.\n"},
        {{"lid", "sideways"}, 2, "mac: Wrong arguments for \"lid\".\nusage: mac lid open|close\n"},
        {{"screenshot"}, 2, "mac: usage: mac screenshot FILE.png\n"},
    };
    check({
        {{"lock"}, 3, "mac: There is no simulated Mac in " + sandbox + ".\nStart it with scripts/run.\n"},
        {{"fly"}, 2, "mac: Unknown command \"fly\".\n" + usage},
        {{}, 2, "mac: Which command?\n" + usage},
    });
    check(wrongArguments);
    // Alone, it lists every command, the system's appearance and display options among them.
    EXPECT_TRUE(mac(home, {}).err.ends_with("\n       mac appearance light|dark\n"
                                            "       mac display reduce-motion|contrast on|off\n"));

    writeSettingsPastTheFirstRun(home);
    App app(home, {});
    ASSERT_TRUE(waitFor([&] { return home.logs(startLine); }, startLimit)) << readFile(home.log());
    check(wrongArguments);
    check({
        {{"click-label", "Nothing here"}, 1, "mac: Nothing on screen carries the label “Nothing here”.\n"},
        {{"click", "20000", "5"}, 1, "mac: The point lies outside the display.\n"},
        {{"appearance", "sepia"},
         2,
         "mac: Wrong arguments for \"appearance\".\nusage: mac appearance light|dark\n"},
        {{"display", "contrast"},
         2,
         "mac: Wrong arguments for \"display\".\nusage: mac display reduce-motion|contrast on|off\n"},
    });
    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);

    check({{{"lock"},
            3,
            "mac: No application is running on the simulated Mac in " + sandbox +
                ".\nStart it with scripts/run.\n"}});
}

// Clients that ask for pictures and never take them, as a script gone wrong might: a cheap command is
// still answered soon, and a SIGTERM still ends the process soon.
TEST(EndToEnd, UnreadScreenshotsHoldUpNeitherTheConsoleNorTheQuit) {
    Home home;
    writeSettingsPastTheFirstRun(home);
    App app(home, {});
    ASSERT_TRUE(waitFor([&] { return home.logs(launchedLine); }, startLimit)) << readFile(home.log());

    using macsim::ConsoleProtocol;
    const auto socket = ConsoleProtocol::socketPath(macsim::Sandbox(home.machine()).stateFolder());
    const std::string request = ConsoleProtocol::encodeRequest({"screenshot"}).value();
    std::vector<macsim::UniqueFile> greedy;
    for (std::size_t i = 0; i < ConsoleProtocol::limits.connections; ++i) {
        macsim::UniqueFile client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(
            ConsoleProtocol::connectTo(client.get(), socket, std::chrono::steady_clock::now() + startLimit),
            0);
        ASSERT_EQ(::send(client.get(), request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        greedy.push_back(std::move(client));
    }

    // A request waits at most for the picture being drawn. Generous, for the sanitizers on a busy
    // machine; unmended, it waited for every picture and failed at the console's thirty seconds.
    const auto asked = std::chrono::steady_clock::now();
    const auto battery = mac(home, {"battery", "50"});
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(15));
    EXPECT_EQ(battery.status, 0) << battery.err;
    EXPECT_TRUE(battery.out.starts_with("Battery at 50%")) << battery.out;

    const auto terminated = std::chrono::steady_clock::now();
    app.terminate();
    EXPECT_EQ(app.exitStatus(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - terminated, std::chrono::seconds(15));
    EXPECT_TRUE(home.logs("INFO Received SIGTERM; quitting."));
}

} // namespace
