#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimApplicationObject.hpp"

namespace quorvel {

/// The orb benchmark tool mode: how much processor time the animated orb costs.
struct OrbBench {
    static constexpr const char* flag = "--orb-bench=";
    static constexpr const char* offscreenSuffix = ":offscreen";
    static constexpr double shortestPhase = 5;
    static constexpr double longestPhase = 600;

    /// The text after "--orb-bench=" of the last argument that begins with it (exactly, in this
    /// letter case), or none.
    static std::optional<std::string> value(const std::vector<std::string>& arguments);
    /// The seconds per phase: the value cut at its first colon, read as a decimal number and clamped
    /// to 5…600; none without the switch, or when that piece is empty or no number.
    static std::optional<double> seconds(const std::vector<std::string>& arguments);

    /// Starts the run and returns at once; the rest happens on the main loop, and the application is
    /// asked to terminate at the end. This build has no orb to draw, so the run says so on `output`
    /// and ends on the loop's next turn.
    static void run(double seconds, bool offscreen, const std::shared_ptr<dispatch::RunLoop>& mainLoop,
                    const std::shared_ptr<macsim::SimApplicationObject>& application,
                    std::FILE* output = stdout);
};

} // namespace quorvel
