/*
 * Tests the orb benchmark switch and the run that uses it. OrbBench::value picks out the text of
 * the last --orb-bench switch, seconds turns that text into a clamped duration, and phaseLine
 * formats one report line. run drives a whole session. Its tests use the OrbBenchRun fixture,
 * which sets up a virtual run loop, a simulated laptop, a window server and an application object,
 * and sends the report to a memory stream. They then advance virtual time and check the panel
 * window, the compositor, termination and each printed line against regular expressions.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimApplicationObject.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/UI/DisplayPresence.hpp"
#include "Quorvel/UI/OrbBench.hpp"
#include "Quorvel/UI/OrbView.hpp"
#include "ViewKit/Windows/Compositor.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace {

using namespace quorvel;

using Arguments = std::vector<std::string>;
// Used as the first argument of every case, as a process receives it.
const std::string program = "/Applications/Quorvel.app/Contents/MacOS/Quorvel";

TEST(OrbBench, ValueIsTheTextAfterTheLastSwitchInItsExactCase) {
    struct Case {
        Arguments arguments;
        std::optional<std::string> value;
    };
    // With two switches the later one wins. An empty value after '=' gives an empty string, not
    // nullopt. A different case, a missing '=' or a leading space means the argument does not
    // count.
    const std::vector<Case> cases{
        {{program}, std::nullopt},
        {{program, "--orb-bench=30"}, "30"},
        {{program, "--orb-bench=1000:offscreen"}, "1000:offscreen"},
        {{program, "--orb-bench="}, ""},
        {{program, "--orb-bench=10", "--orb-bench=20"}, "20"},
        {{program, "--orb-bench=10", "--snapshots=/tmp/x"}, "10"},
        // Only the exact prefix counts.
        {{program, "--Orb-Bench=10"}, std::nullopt},
        {{program, "--orb-bench"}, std::nullopt},
        {{program, " --orb-bench=10"}, std::nullopt},
    };
    // Each case is identified in a failure by its last argument.
    for (const auto& c : cases)
        EXPECT_EQ(OrbBench::value(c.arguments), c.value) << c.arguments.back();
}

TEST(OrbBench, SecondsReadTheFirstPieceBetweenColonsAsADecimalNumberClampedToFiveToSixHundred) {
    struct Case {
        std::string argument;
        std::optional<double> seconds;
    };
    // Values below 5 rise to 5 and values above 600 fall to 600, which covers -3 and the
    // out-of-range 1e999. Only a piece that parses completely as a decimal counts, so units,
    // spaces, nan, inf, hex and a bare '.' or 1e give nullopt.
    const std::vector<Case> cases{
        {"--orb-bench=30", 30},
        {"--orb-bench=2", 5},
        {"--orb-bench=1000:offscreen", 600},
        {"--orb-bench=30:fast", 30},
        {"--orb-bench=7.5", 7.5},
        {"--orb-bench=5", 5},
        {"--orb-bench=600", 600},
        {"--orb-bench=-3", 5},
        {"--orb-bench=1e2", 100},
        {"--orb-bench=1e999", 600},
        // Empty pieces are dropped: the first number may follow colons.
        {"--orb-bench=:30", 30},
        {"--orb-bench=::45:offscreen", 45},
        {"--orb-bench=abc", std::nullopt},
        {"--orb-bench=:offscreen", std::nullopt},
        {"--orb-bench=", std::nullopt},
        {"--orb-bench=:::", std::nullopt},
        {"--orb-bench=30s", std::nullopt},
        {"--orb-bench= 30", std::nullopt},
        {"--orb-bench=nan", std::nullopt},
        {"--orb-bench=inf", std::nullopt},
        {"--orb-bench=0x10", std::nullopt},
        {"--orb-bench=.", std::nullopt},
        {"--orb-bench=1e", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrbBench::seconds({program, c.argument}), c.seconds) << c.argument;
    // Only the last switch is read, so a bad last value hides a good earlier one.
    EXPECT_EQ(OrbBench::seconds({program}), std::nullopt);
    EXPECT_EQ(OrbBench::seconds({program, "--orb-bench=10", "--orb-bench=20"}), 20);
    EXPECT_EQ(OrbBench::seconds({program, "--orb-bench=10", "--orb-bench=abc"}), std::nullopt);
}

TEST(OrbBench, PhaseLinesFollowTheirFormat) {
    // CPU time and the percentage have two decimals and the elapsed time is a whole number: 0.314
    // / 30.0004 ≈ 1.05 %, and 30.0004 prints as 30. The three flags fill window visible, displays
    // asleep and locked, in that order.
    EXPECT_EQ(
        OrbBench::phaseLine("orb running", 0.314, 30.0004, true, false, false),
        "orb running: 0.31 s CPU in 30 s = 1.05% of one core (window visible: yes, displays asleep: no, "
        "locked: no)");
    EXPECT_EQ(
        OrbBench::phaseLine("window closed", 0, 5, false, true, true),
        "window closed: 0.00 s CPU in 5 s = 0.00% of one core (window visible: no, displays asleep: yes, "
        "locked: yes)");
}

/// The benchmark on virtual time over the simulated laptop, printing into memory.
class OrbBenchRun : public ::testing::Test {
protected:
    // Fails at once if open_memstream could not open the stream.
    void SetUp() override { ASSERT_NE(output, nullptr); }
    // run changes global state, so OrbView::benchMotion and the shared DisplayPresence are reset
    // before the next test. The stream is closed before its buffer is freed, because the stream
    // owns the buffer until it is closed.
    void TearDown() override {
        OrbView::benchMotion = false;
        DisplayPresence::setShared(nullptr);
        std::fclose(output);
        std::free(text);
    }
    // fflush updates text and size, so the string holds everything printed so far.
    std::string printed() {
        std::fflush(output);
        return std::string(text, size);
    }
    // Splits on '\n'. A final newline adds no empty line, because the loop stops at the end of the
    // text, and a last line with no newline is kept. For example, "a\nb\n" gives "a" and "b".
    std::vector<std::string> lines() {
        std::vector<std::string> split;
        std::string all = printed();
        for (std::size_t start = 0; start < all.size();) {
            std::size_t end = all.find('\n', start);
            split.push_back(all.substr(start, end - start));
            start = end == std::string::npos ? all.size() : end + 1;
        }
        return split;
    }

    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    macsim::SimEngineWorld world = macsim::SimEngineWorld::laptop();
    std::shared_ptr<viewkit::WindowServer> server =
        std::make_shared<viewkit::WindowServer>(loop, world.displays, world.workspaceNotifications);
    std::shared_ptr<macsim::SimApplicationObject> application =
        std::make_shared<macsim::SimApplicationObject>(loop, nullptr);
    char* text = nullptr;
    std::size_t size = 0;
    // Declared after text and size, so their nullptr and 0 initialisers run before open_memstream
    // writes to them rather than overwriting its values.
    std::FILE* output = open_memstream(&text, &size);
};

TEST_F(OrbBenchRun, ThreePhasesWithTheLayersProbedAfterTheFirstThenTheApplicationQuits) {
    // Shares a DisplayPresence built from the simulated laptop; TearDown clears it.
    DisplayPresence::setShared(DisplayPresence::make(world));
    // Five seconds per phase, with the panel on screen.
    OrbBench::run(5, false, {loop, application, server, output});
    ASSERT_EQ(server->orderedWindows().size(), 1u);
    auto panel = server->orderedWindows().front();
    // 16 points from the right and bottom edges of the usable area (the Dock is 70 points high).
    EXPECT_EQ(panel->frame(), (viewkit::Rect{1440 - 176, 70 + 16, 160, 160}));
    EXPECT_EQ(panel->styleMask(), viewkit::StyleMask::borderless | viewkit::StyleMask::nonactivatingPanel);
    EXPECT_FALSE(server->isActive());
    // Two seconds in, the panel is visible and breathing.
    loop->advance(2);
    // Seen, running: the orb breathes, and the render server composites it.
    EXPECT_TRUE(server->compositor().isAnimating());
    // After 7 seconds the first phase has reported: its phase line and twelve layer lines.
    loop->advance(5);
    EXPECT_EQ(lines().size(), 1u + 12u);
    loop->advance(2.1 + 7 + 7);
    EXPECT_TRUE(application->isTerminating());

    const auto all = lines();
    // The two later phases add one line each and no layer lines: 15 lines in all.
    ASSERT_EQ(all.size(), 3u + 12u) << printed();
    const std::regex phase(
        R"(^(orb running|orb paused|window closed): \d+\.\d\d s CPU in (\d+) s = \d+\.\d\d% of one )"
        R"(core \(window visible: (yes|no), displays asleep: no, locked: no\)$)");
    // Captures the part, its lit pixel count, the presentation opacity and the curve's opacity,
    // then the same pair for scale.
    const std::regex layer(R"(^  (ambient|halo|glow|wave) 220×220 pt, (\d+) lit px: opacity (-?\d\.\d{3}) )"
                           R"(\(curve (\d\.\d{3})\), scale (-?\d\.\d{3}) \(curve (\d\.\d{3})\)$)");
    const std::vector<std::string> parts{"ambient", "halo", "glow", "wave"};
    std::smatch match;
    ASSERT_TRUE(std::regex_match(all[0], match, phase)) << all[0];
    EXPECT_EQ(match[1], "orb running");
    EXPECT_EQ(match[2], "5");
    EXPECT_EQ(match[3], "yes");
    for (std::size_t index = 1; index <= 12; ++index) {
        ASSERT_TRUE(std::regex_match(all[index], match, layer)) << all[index];
        // The parts come in the order ambient, halo, glow, wave, so the twelve lines are three
        // rounds of four.
        EXPECT_EQ(match[1], parts[(index - 1) % 4]);
        EXPECT_GT(std::stol(match[2]), 1000);
        // On screen the presentation is what the curve says at the same moment.
        EXPECT_EQ(match[3], match[4]) << all[index];
        EXPECT_EQ(match[5], match[6]) << all[index];
    }
    // The paused phase still has the window visible; the closed phase does not.
    ASSERT_TRUE(std::regex_match(all[13], match, phase)) << all[13];
    EXPECT_EQ(match[1], "orb paused");
    EXPECT_EQ(match[3], "yes");
    ASSERT_TRUE(std::regex_match(all[14], match, phase)) << all[14];
    EXPECT_EQ(match[1], "window closed");
    EXPECT_EQ(match[3], "no");
    // After the run the panel is hidden, its content view removed and the compositor idle.
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->contentView(), nullptr);
    EXPECT_FALSE(server->compositor().isAnimating());
}

TEST_F(OrbBenchRun, OffScreenTheOrbBreathesWhereNobodySeesItAndNothingIsComposited) {
    OrbBench::run(5, true, {loop, application, server, output});
    auto panel = server->orderedWindows().front();
    EXPECT_EQ(panel->frame().origin(), (viewkit::Point{-20000, -20000}));
    loop->advance(7);
    EXPECT_FALSE(server->compositor().isAnimating());
    loop->advance(2.2 + 7 + 7);
    EXPECT_TRUE(application->isTerminating());
    EXPECT_EQ(server->compositor().frameCount(), 0u);
    const auto all = lines();
    ASSERT_EQ(all.size(), 3u + 12u) << printed();
    EXPECT_TRUE(all[0].starts_with("orb running: ")) << all[0];
    EXPECT_TRUE(all[0].ends_with("(window visible: no, displays asleep: no, locked: no)")) << all[0];
    EXPECT_TRUE(all[4].starts_with("  wave 220×220 pt, ")) << all[4];
}

} // namespace
