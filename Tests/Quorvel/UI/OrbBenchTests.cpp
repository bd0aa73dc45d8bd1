#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimApplicationObject.hpp"
#include "Quorvel/UI/OrbBench.hpp"

namespace {

using namespace quorvel;

using Arguments = std::vector<std::string>;
const std::string program = "/Applications/Quorvel.app/Contents/MacOS/Quorvel";

TEST(OrbBench, ValueIsTheTextAfterTheLastSwitchInItsExactCase) {
    struct Case {
        Arguments arguments;
        std::optional<std::string> value;
    };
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
    for (const auto& c : cases)
        EXPECT_EQ(OrbBench::value(c.arguments), c.value) << c.arguments.back();
}

TEST(OrbBench, SecondsReadTheFirstPieceAsADecimalNumberClampedToFiveToSixHundred) {
    struct Case {
        std::string argument;
        std::optional<double> seconds;
    };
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
        {"--orb-bench=abc", std::nullopt},
        {"--orb-bench=:offscreen", std::nullopt},
        {"--orb-bench=", std::nullopt},
        // The piece before the first colon is the whole number: nothing after an empty one counts.
        {"--orb-bench=:30", std::nullopt},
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
    EXPECT_EQ(OrbBench::seconds({program}), std::nullopt);
    EXPECT_EQ(OrbBench::seconds({program, "--orb-bench=10", "--orb-bench=20"}), 20);
    EXPECT_EQ(OrbBench::seconds({program, "--orb-bench=10", "--orb-bench=abc"}), std::nullopt);
}

TEST(OrbBench, RunReportsOnTheLoopAndAsksTheApplicationToTerminate) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    auto application = std::make_shared<macsim::SimApplicationObject>(loop, nullptr);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* output = open_memstream(&text, &size);
    ASSERT_NE(output, nullptr);

    OrbBench::run(30, true, loop, application, output);
    EXPECT_FALSE(application->isTerminating()); // it returns at once
    loop->runUntilIdle();
    EXPECT_TRUE(application->isTerminating());
    std::fclose(output);
    EXPECT_EQ(std::string(text, size),
              "Orb benchmark: 30-s phases off screen; this build draws no orb, so nothing is measured.\n");
    std::free(text);
}

} // namespace
