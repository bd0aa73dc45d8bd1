#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimApplicationObject.hpp"
#include "ViewKit/Views/ContentView.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace quorvel {

class OrbLayerView;

/// The orb benchmark tool mode: how much processor time the animated orb costs. The orb alone in a
/// small panel through three phases (running, paused, window closed), one line per phase with the
/// processor time and the share of one core, the layers' diagnostics after the first, then the
/// application quits.
struct OrbBench {
    static constexpr const char* flag = "--orb-bench=";
    static constexpr const char* offscreenSuffix = ":offscreen";
    static constexpr double shortestPhase = 5;
    static constexpr double longestPhase = 600;
    /// Each measurement starts after this long, so that building and first drawing are not counted.
    static constexpr double warmUp = 2;
    static constexpr int probePasses = 3;
    static constexpr double probePause = 0.7;
    static constexpr double panelSide = 160;
    /// 16 points from the right and bottom edges of the usable area.
    static constexpr double panelInset = 176;
    static constexpr double panelBottom = 16;
    static constexpr double offscreenOrigin = -20000;

    /// What the benchmark runs with.
    struct Context {
        std::shared_ptr<dispatch::RunLoop> mainLoop;
        std::shared_ptr<macsim::SimApplicationObject> application;
        std::shared_ptr<viewkit::WindowServer> windowServer;
        std::FILE* output = stdout;
    };

    /// The text after "--orb-bench=" of the last argument that begins with it (exactly, in this
    /// letter case), or none.
    static std::optional<std::string> value(const std::vector<std::string>& arguments);
    /// The seconds per phase: the value split at its colons with empty pieces dropped, the first piece
    /// read as a decimal number and clamped to 5…600; none without the switch, without a piece, or
    /// when the first piece is no number.
    static std::optional<double> seconds(const std::vector<std::string>& arguments);

    /// Starts the run and returns at once; the rest happens on the main loop, and the application is
    /// asked to terminate at the end.
    static void run(double seconds, bool offscreen, Context context);

    /// The process's user and system processor time, in seconds.
    static double cpuSeconds();
    /// "<name>: <cpu> s CPU in <wall> s = <share>% of one core (window visible: yes|no, displays
    /// asleep: yes|no, locked: yes|no)".
    static std::string phaseLine(const std::string& name, double cpu, double wall, bool windowVisible,
                                 bool displaysAsleep, bool locked);
    /// Every orb layer view in the content, in the views' order.
    static std::vector<std::shared_ptr<OrbLayerView>>
    layers(const std::shared_ptr<viewkit::ContentView>& content);
};

} // namespace quorvel
