/*
 * Runs the orb benchmark. It reads the phase length from the command line, then a BenchRun opens a
 * small panel and walks three phases on the main loop. Each phase waits out a warm-up, resets the
 * CPU and wall-clock baseline, and after the phase length prints one line of CPU share. After the
 * first phase it also prints the orb layers' probes three times. After the last phase it asks the
 * application to terminate. The BenchRun is kept alive only by its posted closures.
 */
#include "Quorvel/UI/OrbBench.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <sys/resource.h>

#include "Quorvel/UI/DisplayPresence.hpp"
#include "Quorvel/UI/OrbLayer.hpp"
#include "Quorvel/UI/OrbView.hpp"
#include "ViewKit/Views/HostingView.hpp"

namespace quorvel {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// A plain decimal number: an optional sign, digits with an optional fraction (at least one digit),
/// and an optional exponent. No blanks, no hexadecimal, no words such as "inf" or "nan".
bool isDecimalNumber(std::string_view text) {
    // Examples: "12", ".5", "5.", "-1e3" pass; "", ".", "e5", "1e", "1.5x" fail.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // The digits before and after the point are counted together, so a lone sign or point is
    // rejected.
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    // Any trailing character, such as a blank, makes the whole text fail.
    return i == text.size();
}

} // namespace

std::optional<std::string> OrbBench::value(const std::vector<std::string>& arguments) {
    const std::string_view prefix(flag);
    // Walks from the end so that a later repeat of the switch wins.
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
        if (argument->starts_with(prefix))
            return argument->substr(prefix.size());
    }
    return std::nullopt;
}

std::optional<double> OrbBench::seconds(const std::vector<std::string>& arguments) {
    const auto text = value(arguments);
    if (!text)
        return std::nullopt;
    // The first piece between colons that is not empty.
    std::string piece;
    // Example: "::30:offscreen" skips two empty pieces and takes "30". An empty value ends the
    // loop with an empty piece, which fails the number check.
    for (std::size_t begin = 0; begin <= text->size();) {
        std::size_t colon = text->find(':', begin);
        if (colon == std::string::npos)
            colon = text->size();
        if (colon > begin) {
            piece = text->substr(begin, colon - begin);
            break;
        }
        begin = colon + 1;
    }
    if (!isDecimalNumber(piece))
        return std::nullopt;
    // A number too large for a double reads as infinity and is clamped like any other.
    const double number = std::strtod(piece.c_str(), nullptr);
    // Example: "3" gives 5, "30" gives 30, and "1e999" gives 600.
    return std::clamp(number, shortestPhase, longestPhase);
}

double OrbBench::cpuSeconds() {
    rusage usage{};
    // A failed call counts as zero time.
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string OrbBench::phaseLine(const std::string& name, double cpu, double wall, bool windowVisible,
                                bool displaysAsleep, bool locked) {
    auto answer = [](bool yes) { return yes ? "yes" : "no"; };
    // Example: 0.3 s of CPU in 30 s of wall time is 1%. A zero wall time gives a share of 0
    // instead of dividing by zero.
    const double share = wall > 0 ? cpu * 100 / wall : 0;
    char line[512];
    std::snprintf(
        line, sizeof line,
        "%s: %.2f s CPU in %.0f s = %.2f%% of one core (window visible: %s, displays asleep: %s, locked: %s)",
        name.c_str(), cpu, wall, share, answer(windowVisible), answer(displaysAsleep), answer(locked));
    return line;
}

std::vector<std::shared_ptr<OrbLayerView>>
OrbBench::layers(const std::shared_ptr<viewkit::ContentView>& content) {
    std::vector<std::shared_ptr<OrbLayerView>> found;
    // Content that is not a hosting view yields an empty list.
    auto host = std::dynamic_pointer_cast<viewkit::HostingView>(content);
    if (!host)
        return found;
    for (const auto& object : host->platformObjects()) {
        if (auto layer = std::dynamic_pointer_cast<OrbLayerView>(object))
            found.push_back(layer);
    }
    return found;
}

namespace {

/// One run: the panel, the phases, the next phase's index and the baseline of the measurement.
class BenchRun : public std::enable_shared_from_this<BenchRun> {
public:
    struct Phase {
        std::string name;
        std::function<void(BenchRun&)> action;
    };

    BenchRun(OrbBench::Context context, double seconds) : context(std::move(context)), seconds(seconds) {}

    void start(bool offscreen) {
        // The offscreen flag is handed to OrbView before any orb view is built.
        OrbView::benchMotion = offscreen;
        auto& server = *context.windowServer;
        panel = server.makeWindow({0, 0, OrbBench::panelSide, OrbBench::panelSide},
                                  viewkit::StyleMask::borderless | viewkit::StyleMask::nonactivatingPanel);
        if (offscreen) {
            panel->setFrameOrigin({OrbBench::offscreenOrigin, OrbBench::offscreenOrigin});
        } else if (auto screen = server.mainScreen()) {
            const auto& usable = screen->visibleFrame;
            // The right edge minus 176 leaves 16 points beside the 160-point panel.
            panel->setFrameOrigin({usable.maxX() - OrbBench::panelInset, usable.y + OrbBench::panelBottom});
        }
        phases = {
            {"orb running",
             [](BenchRun& run) {
                 run.show(OrbView::Look::running);
                 run.panel->orderFrontRegardless();
             }},
            {"orb paused", [](BenchRun& run) { run.show(OrbView::Look::paused); }},
            {"window closed",
             [](BenchRun& run) {
                 // The last phase removes the content as well as hiding the panel, so no orb view
                 // is left running.
                 run.panel->orderOut();
                 run.panel->setContentView(nullptr);
             }},
        };
        // The first baseline is replaced after the warm-up, so it only covers startup.
        setBaseline();
        next();
    }

private:
    void show(OrbView::Look look) {
        viewkit::Environment environment;
        environment.textSystem = context.windowServer->textSystem();
        panel->setContentView(std::make_shared<viewkit::HostingView>(
            context.mainLoop, [look] { return OrbView(look, "12:34").body().padding(12); }, environment));
    }

    void setBaseline() {
        baselineSeconds = OrbBench::cpuSeconds();
        baselineDate = context.mainLoop->wallNow();
    }

    void print(const std::string& line) {
        std::fprintf(context.output, "%s\n", line.c_str());
        std::fflush(context.output);
    }

    // Called once at start with index 0, then after each phase. Each call first reports the phase
    // just finished, then starts the next one.
    void next() {
        if (index > 0) {
            const double cpu = OrbBench::cpuSeconds() - baselineSeconds;
            const double wall = context.mainLoop->wallNow().secondsSince(baselineDate);
            const auto& presence = DisplayPresence::shared();
            print(OrbBench::phaseLine(phases[index - 1].name, cpu, wall, panel->occlusionVisible(),
                                      presence && presence->displaysAsleep.get(),
                                      presence && presence->locked.get()));
        }
        // Index 1 means the running phase has just been reported, so the probes show the layers
        // while they animate.
        if (index == 1) {
            for (int pass = 0; pass < OrbBench::probePasses; ++pass) {
                for (const auto& layer : OrbBench::layers(panel->contentView()))
                    print("  " + layer->probe());
                // The loop runs between passes so that the presented values move on.
                context.mainLoop->runFor(OrbBench::probePause);
            }
        }
        // With all three phases reported, the run ends and posts nothing more, so the BenchRun is
        // released.
        if (index == phases.size()) {
            if (context.application)
                context.application->terminate();
            return;
        }
        phases[index].action(*this);
        ++index;
        // The closures hold the run, which keeps it alive after OrbBench::run returns.
        auto self = shared_from_this();
        // The baseline is reset only after warm-up, so building and first drawing fall outside the
        // measurement.
        context.mainLoop->postAfter(OrbBench::warmUp, [self] {
            self->setBaseline();
            self->context.mainLoop->postAfter(self->seconds, [self] { self->next(); });
        });
    }

    OrbBench::Context context;
    double seconds;
    std::shared_ptr<viewkit::Window> panel;
    std::vector<Phase> phases;
    std::size_t index = 0;
    double baselineSeconds = 0;
    Date baselineDate;
};

} // namespace

void OrbBench::run(double seconds, bool offscreen, Context context) {
    context.mainLoop->assertMainThread();
    // Shared ownership is required because next() calls shared_from_this.
    auto run = std::make_shared<BenchRun>(std::move(context), seconds);
    run->start(offscreen);
}

} // namespace quorvel
